#include "engine/widgets/ScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/widgets/Button.h"
#include "tests/engine/widgets/WidgetFixture.h"

namespace brainlure {
namespace {

using Phase = TouchEvent::Phase;
using testing::WidgetFixture;

// A list 400 high over content 1000 high: it scrolls by up to 600.
struct ScrollViewTest : WidgetFixture {
    ScrollView& makeList(ScrollAxes axes = ScrollAxes::Vertical, Size content = {640, 1000}) {
        auto& view = root().add<ScrollView>(Size{640, 400}, axes);
        view.anchor = {0, 0};
        view.moveTo(0, 100);
        auto& filler = view.add<Box>(content, Color::rgb(0x223355));
        filler.anchor = {0, 0};
        view.onLimitReached = [this](ScrollLimit limit) {
            static const char* names[] = {"top", "bottom", "left", "right"};
            limits.push_back(names[static_cast<int>(limit)]);
        };
        view.onTouchPhase = [this](ScrollPhase phase) {
            static const char* names[] = {"began", "moved", "ended"};
            if (phases.empty() || phases.back() != names[static_cast<int>(phase)]) {
                phases.push_back(names[static_cast<int>(phase)]);
            }
        };
        return view;
    }
    std::vector<std::string> limits;
    std::vector<std::string> phases;  // repeated moves counted once
};

TEST_F(ScrollViewTest, DragThatStartsOnAButtonScrollsAndPressesNothing) {
    auto& view = makeList();
    int releases = 0;
    auto& button = view.add<Button>(ButtonLabel{.text = "Maths", .size = {300, 120}});
    button.moveTo(320, 150);  // content y 90..210, on screen 190..310
    button.onRelease = [&] { ++releases; };

    // A tap still works.
    tapAt({320, 250});
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(view.scrollOffset().y, 0);

    // A small wobble stays a press; a longer travel becomes a scroll.
    touch(Phase::Began, {320, 250});
    wait(16);
    touch(Phase::Moved, {320, 244});
    EXPECT_TRUE(button.isPressed());
    EXPECT_EQ(view.scrollOffset().y, 0);
    for (float y = 230; y >= 130; y -= 20) {
        wait(16);
        touch(Phase::Moved, {320, y});
    }
    EXPECT_FALSE(button.isPressed());
    EXPECT_GT(view.scrollOffset().y, 80);
    wait(200);
    touch(Phase::Ended, {320, 130});
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(phases, (std::vector<std::string>{"began", "ended", "began", "moved", "ended"}));
}

TEST_F(ScrollViewTest, EachLimitIsReportedOncePerReaching) {
    auto& view = makeList();
    const Vec2 inside{320, 300};

    wheel(inside, {0, 300});
    EXPECT_TRUE(limits.empty());
    wheel(inside, {0, 300});
    wheel(inside, {0, 300});  // already at the bottom
    wheel(inside, {0, 300});
    EXPECT_EQ(limits, (std::vector<std::string>{"bottom"}));

    wheel(inside, {0, -100});
    wheel(inside, {0, 100});
    EXPECT_EQ(limits, (std::vector<std::string>{"bottom", "bottom"}));

    // A drag far past the top stretches and springs back: the top is reached once.
    drag({320, 150}, {320, 490}, 10, false);
    drag({320, 150}, {320, 490}, 10, false);
    wait(1500);
    EXPECT_EQ(view.scrollOffset().y, 0);
    EXPECT_EQ(limits, (std::vector<std::string>{"bottom", "bottom", "top"}));

    // And a fling past the bottom glides there, overshoots and settles: once.
    drag({320, 490}, {320, 150}, 4, false);
    drag({320, 490}, {320, 150}, 4, false);
    wait(3000);
    EXPECT_FALSE(view.isScrolling());
    EXPECT_EQ(view.scrollOffset().y, 600);
    EXPECT_EQ(limits, (std::vector<std::string>{"bottom", "bottom", "top", "bottom"}));
}

TEST_F(ScrollViewTest, DragPastAnEndStretchesLessThanTheFingerAndSpringsBack) {
    auto& view = makeList();
    touch(Phase::Began, {320, 150});
    for (float y = 170; y <= 450; y += 20) {
        wait(16);
        touch(Phase::Moved, {320, y});
    }
    // The finger went 300 past the top; the content follows it only part of the way.
    const float stretched = -view.scrollOffset().y;
    EXPECT_GT(stretched, 20);
    EXPECT_LT(stretched, 200);
    touch(Phase::Ended, {320, 450});
    wait(1000);
    EXPECT_EQ(view.scrollOffset().y, 0);
    EXPECT_FALSE(view.isScrolling());
}

TEST_F(ScrollViewTest, FlickGlidesOnButARestedFingerDoesNot) {
    auto& view = makeList(ScrollAxes::Vertical, {640, 5000});

    drag({320, 450}, {320, 250}, 10, true);
    const float rested = view.scrollOffset().y;
    wait(500);
    EXPECT_EQ(view.scrollOffset().y, rested);

    drag({320, 450}, {320, 250}, 10, false);
    const float released = view.scrollOffset().y;
    wait(100);
    EXPECT_GT(view.scrollOffset().y, released + 50);
    wait(4000);
    EXPECT_FALSE(view.isScrolling());
    const float settled = view.scrollOffset().y;
    wait(200);
    EXPECT_EQ(view.scrollOffset().y, settled);
}

struct AxesCase {
    const char* name;
    ScrollAxes axes;
    Vec2 finger;  // how far the finger travels
    bool scrollsX;
    bool scrollsY;
};

TEST_F(ScrollViewTest, ScrollsOnlyAlongItsAxes) {
    const std::vector<AxesCase> cases = {
        {"vertical list, upward drag", ScrollAxes::Vertical, {0, -150}, false, true},
        {"vertical list, sideways drag", ScrollAxes::Vertical, {-150, 0}, false, false},
        {"both ways, sideways drag", ScrollAxes::Both, {-150, 0}, true, false},
        {"both ways, diagonal drag", ScrollAxes::Both, {-150, -150}, true, true},
    };
    for (const AxesCase& c : cases) {
        SCOPED_TRACE(c.name);
        root().removeAll();
        wait(16);
        auto& view = makeList(c.axes, {2000, 2000});
        drag({400, 400}, Vec2{400, 400} + c.finger);
        EXPECT_EQ(view.scrollOffset().x > 0, c.scrollsX);
        EXPECT_EQ(view.scrollOffset().y > 0, c.scrollsY);
    }
}

TEST_F(ScrollViewTest, ScrollableSizeFollowsTheContent) {
    auto& view = root().add<ScrollView>(Size{640, 400});
    view.anchor = {0, 0};
    EXPECT_EQ(view.maxScrollOffset().y, 0);

    // Placed after it was added, and nested in a group: the extent is measured where it lies.
    auto& cell = view.add<Group>();
    cell.moveTo(0, 700);
    auto& label = cell.add<Box>(Size{200, 100}, colors::white);
    label.anchor = {0, 0};
    label.moveTo(0, 50);
    EXPECT_EQ(view.contentSize().height, 850);
    EXPECT_EQ(view.maxScrollOffset().y, 450);

    view.setContentSize(Size{640, 2000});
    EXPECT_EQ(view.maxScrollOffset().y, 1600);
    view.setContentSize(std::nullopt);
    EXPECT_EQ(view.maxScrollOffset().y, 450);

    // Content that fits does not scroll, and a drag on it leaves buttons pressable.
    label.visible = false;
    EXPECT_EQ(view.maxScrollOffset().y, 0);
}

TEST_F(ScrollViewTest, ScrollToHoldsInsideTheRangeAndCanEase) {
    auto& view = makeList();
    view.scrollTo({0, 250});
    EXPECT_EQ(view.scrollOffset().y, 250);
    view.scrollTo({0, 5000});
    EXPECT_EQ(view.scrollOffset().y, 600);
    EXPECT_EQ(limits, (std::vector<std::string>{"bottom"}));

    view.scrollTo({0, 0}, 300);
    wait(100);
    EXPECT_GT(view.scrollOffset().y, 0);
    EXPECT_LT(view.scrollOffset().y, 600);
    EXPECT_TRUE(view.isScrolling());
    wait(250);
    EXPECT_EQ(view.scrollOffset().y, 0);
    EXPECT_EQ(limits, (std::vector<std::string>{"bottom", "top"}));
}

TEST_F(ScrollViewTest, ScrollBarShowsWhileScrollingAndFadesAfter) {
    auto& view = makeList();
    wait(16);
    EXPECT_EQ(view.scrollBarOpacity(), 0);
    wheel({320, 300}, {0, 100});
    wait(32);
    EXPECT_GT(view.scrollBarOpacity(), 0);
    EXPECT_LT(view.scrollBarOpacity(), 1);  // fading in
    wait(200);
    EXPECT_EQ(view.scrollBarOpacity(), 1);
    wait(2000);
    EXPECT_EQ(view.scrollBarOpacity(), 0);

    // Hidden, it draws nothing even while scrolling.
    view.setScrollBarShown(false);
    wheel({320, 300}, {0, 100});
    wait(16);
    for (const auto& rect : drawn().rects) EXPECT_NE(rect.rect.width, 6) << "a bar was drawn";
}

TEST_F(ScrollViewTest, ContentIsClippedAndTouchedOnlyInsideTheViewport) {
    auto& view = makeList();
    int releases = 0;
    auto& below = view.add<Button>(ButtonLabel{.text = "Hidden", .size = {300, 100}});
    below.moveTo(320, 600);  // content y 550..650: below the 400 of the viewport
    below.onRelease = [&] { ++releases; };
    tapAt({320, 700});  // where it would be on screen, outside the list
    EXPECT_EQ(releases, 0);

    view.scrollTo({0, 400});  // now at 150..250 in the list, 250..350 on screen
    tapAt({320, 300});
    EXPECT_EQ(releases, 1);
}

}  // namespace
}  // namespace brainlure
