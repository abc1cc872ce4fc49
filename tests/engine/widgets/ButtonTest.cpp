/*
 * Puts buttons on a small screen, sends them touches and checks what they report, how they are
 * drawn and how big they are. Most tests build the picture button with the shared helper, whose
 * callbacks count presses and releases in the fixture, then send touches at points chosen from its
 * known box. What shows is read from a fresh drawing taken after each step, so a test has to touch
 * first and draw after. Tables of cases cover the touch sequences and the placement arithmetic.
 */
#include "engine/widgets/Button.h"

#include <gtest/gtest.h>

#include "tests/engine/widgets/WidgetFixture.h"

namespace brainlure {
namespace {

using Phase = TouchEvent::Phase;
using testing::Step;
using testing::WidgetFixture;

struct ButtonTest : WidgetFixture {
    Button& imageButton() {
        auto& button = root().add<Button>(ButtonImages{"play.png", "play_over.png"});
        button.moveTo(320, 500);  // 100 x 100 around its centre: x 270..370, y 450..550
        button.onRelease = [this] { ++releases; };
        button.onPress = [this] { ++presses; };
        return button;
    }
    int releases = 0;
    int presses = 0;
};

// One touch sequence and the releases it must give. The expected presses are not stored, because
// they follow from where the first step lands.
struct TouchCase {
    const char* name;
    std::vector<Step> steps;
    int releases;
};

TEST_F(ButtonTest, ActsOnReleaseInsideOnly) {
    const Vec2 inside{320, 500};
    const Vec2 nearEdge{365, 545};
    const Vec2 outside{320, 700};
    const std::vector<TouchCase> cases = {
        {"tap", {{Phase::Began, inside}, {Phase::Ended, inside}}, 1},
        {"release near the edge", {{Phase::Began, inside}, {Phase::Ended, nearEdge}}, 1},
        {"held, not released", {{Phase::Began, inside}}, 0},
        {"leaves and lets go outside",
         {{Phase::Began, inside}, {Phase::Moved, outside}, {Phase::Ended, outside}},
         0},
        {"leaves and comes back",
         {{Phase::Began, inside},
          {Phase::Moved, outside},
          {Phase::Moved, inside},
          {Phase::Ended, inside}},
         1},
        {"cancelled", {{Phase::Began, inside}, {Phase::Cancelled, inside}}, 0},
        {"began elsewhere, ends on it", {{Phase::Began, outside}, {Phase::Ended, inside}}, 0},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's button has to go before a new one is added, since both would count into
        // the same two counters.
        root().removeAll();
        wait(16);
        releases = presses = 0;
        imageButton();
        play(c.steps);
        EXPECT_EQ(releases, c.releases);
        // A press counts once, when the finger first lands on the button. In "leaves and comes
        // back" the finger enters twice and the count must still be 1.
        EXPECT_EQ(presses, c.steps.front().point == inside ? 1 : 0);
        touch(Phase::Cancelled, inside);  // lets a held touch go for the next case
    }
}

TEST_F(ButtonTest, ShowsThePressedImageOnlyWhileHeldInside) {
    auto& button = imageButton();
    EXPECT_NE(drawn().image("play.png"), nullptr);
    EXPECT_EQ(drawn().image("play_over.png"), nullptr);

    touch(Phase::Began, {320, 500});
    EXPECT_TRUE(button.isPressed());
    EXPECT_EQ(drawn().image("play.png"), nullptr);
    EXPECT_NE(drawn().image("play_over.png"), nullptr);

    // y 800 is well below the button's lower edge at 550, while the 510 used further down is
    // inside again, so the pressed look has to follow the finger both ways within one touch.
    touch(Phase::Moved, {320, 800});
    EXPECT_FALSE(button.isPressed());
    EXPECT_NE(drawn().image("play.png"), nullptr);

    touch(Phase::Moved, {320, 510});
    EXPECT_TRUE(button.isPressed());
    touch(Phase::Ended, {320, 510});
    EXPECT_FALSE(button.isPressed());
    EXPECT_EQ(releases, 1);
}

TEST_F(ButtonTest, WithoutAPressedImageTheNormalOneDimsWhileHeld) {
    auto& button = root().add<Button>(ButtonImages{"arrow.png"});
    button.moveTo(320, 500);
    touch(Phase::Began, {320, 500});
    // Only the range is checked: dimmed, yet not gone. The exact strength of the dimming may
    // change without breaking this.
    EXPECT_GT(imageOpacity("arrow.png"), 0.0f);
    EXPECT_LT(imageOpacity("arrow.png"), 1.0f);
    touch(Phase::Ended, {320, 500});
    EXPECT_FLOAT_EQ(imageOpacity("arrow.png"), 1.0f);
}

TEST_F(ButtonTest, DisabledButtonLetsTheTouchThroughToWhatLiesBeneath) {
    int beneath = 0;
    // The larger button shares the centre (320, 500) and is added first, so the picture button
    // lies over it and takes the tap as long as it is enabled.
    auto& under = root().add<Button>(ButtonLabel{.text = "Under", .size = {300, 300}});
    under.moveTo(320, 500);
    under.onRelease = [&] { ++beneath; };
    auto& top = imageButton();
    top.dimsWhenDisabled = true;

    tapAt({320, 500});
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(beneath, 0);

    top.enabled = false;
    tapAt({320, 500});
    // Still 1 from the tap before: the disabled button took nothing, and the same tap raised the
    // count beneath from 0 to 1.
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(beneath, 1);
    EXPECT_FLOAT_EQ(imageOpacity("play.png"), 0.5f);

    top.enabled = true;
    tapAt({320, 500});
    EXPECT_EQ(releases, 2);
    EXPECT_FLOAT_EQ(imageOpacity("play.png"), 1.0f);
}

TEST_F(ButtonTest, ButtonDisabledWhileHeldDoesNotAct) {
    auto& button = imageButton();
    touch(Phase::Began, {320, 500});
    // The touch has already been taken when the button is switched off, so this checks that
    // enabled still matters at the moment of release.
    button.enabled = false;
    touch(Phase::Ended, {320, 500});
    EXPECT_EQ(releases, 0);
}

// The anchor is a fraction of the button's box that sits on the moveTo point: 0.5 puts the centre
// there, 0 the top left corner.
struct PlacementCase {
    const char* name;
    Vec2 anchor;
    float scale;
    Vec2 point;
    bool hits;
};

// The button's box, its pictures and its hit area move together with its anchor and scale.
TEST_F(ButtonTest, AnchorAndScalePlaceTheWholeButton) {
    // The picture is 100 x 100 and placed at (100, 100). Centred it covers 50..150 on both axes,
    // so x 160 misses; from the top left it covers 100..200, so y 90 misses; doubled about its
    // centre it covers 0..200, so 195 hits and 205 misses.
    const std::vector<PlacementCase> cases = {
        {"centred, inside", {0.5f, 0.5f}, 1, {120, 120}, true},
        {"centred, outside", {0.5f, 0.5f}, 1, {160, 100}, false},
        {"top-left anchor, inside", {0, 0}, 1, {190, 190}, true},
        {"top-left anchor, above", {0, 0}, 1, {150, 90}, false},
        {"doubled about its centre", {0.5f, 0.5f}, 2, {195, 195}, true},
        {"doubled, still outside", {0.5f, 0.5f}, 2, {205, 100}, false},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        root().removeAll();
        wait(16);
        releases = 0;
        auto& button = root().add<Button>(ButtonImages{"play.png"});
        button.anchor = c.anchor;
        button.setScale(c.scale);
        button.moveTo(100, 100);
        button.onRelease = [this] { ++releases; };
        tapAt(c.point);
        EXPECT_EQ(releases, c.hits ? 1 : 0);
        const Rect box = button.contentBounds();
        // The drawing is kept in a local because the image pointer taken from it is still read
        // further down.
        const auto painter = drawn();
        const auto* image = painter.image("play.png");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->destination, box);
    }
}

TEST_F(ButtonTest, TextButtonFitsItsLabelAndNamesItsControlText) {
    auto& done = root().add<Button>(ButtonLabel{.text = "Done", .font = {36, true}});
    done.moveTo(320, 100);
    // Four characters of 18 units, with room around them and a finger's height at least.
    EXPECT_GT(done.size().width, 72);
    EXPECT_GE(done.size().height, 60);
    EXPECT_EQ(done.controlText(), "Done");
    EXPECT_TRUE(drawn().drewText("Done"));

    done.setLabel("Submit");
    EXPECT_EQ(done.controlText(), "Submit");
    // Six characters of 18 units make 108, so the new label must have widened the button as well
    // as changed its text.
    EXPECT_GT(done.size().width, 6 * 18);

    auto& image = root().add<Button>(ButtonImages{"bubble_home.png", "bubble_home_over.png"});
    EXPECT_EQ(image.controlText(), "bubble_home.png");
}

TEST_F(ButtonTest, PlatedTextButtonDarkensItsPlateWhilePressed) {
    auto& button = root().add<Button>(
        ButtonLabel{.text = "Start", .plate = Color::rgb(0x2F80ED), .size = {300, 90}});
    button.moveTo(320, 500);
    // Finds the plate among the drawn rectangles by its width of 300 and full opacity. With no
    // match it gives a default colour, which is why the normal colour is checked before the
    // pressed one is compared with it.
    auto plateColour = [&] {
        for (const auto& rect : drawn().rects) {
            if (rect.rect.width == 300 && rect.color.a == 255) return rect.color;
        }
        return Color{};
    };
    const Color normal = plateColour();
    EXPECT_EQ(normal, Color::rgb(0x2F80ED));
    touch(Phase::Began, {320, 500});
    // Blue starts at 0xED, the plate's strongest channel, so a drop there is easy to see.
    EXPECT_LT(plateColour().b, normal.b);
    touch(Phase::Ended, {320, 500});
    EXPECT_EQ(plateColour(), normal);
}

}  // namespace
}  // namespace brainlure
