/*
 * Drives a switch, an activity indicator and a page strip through simulated touches and passing
 * time, then checks their state, callbacks and drawing. Each test puts its widget on the fixture's
 * empty root, works it by touch or by direct calls and, where something animates, lets time pass
 * with wait before reading the result. The waits are measured against the widgets' own durations,
 * so a changed duration can move a check from mid-slide to the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/widgets/ActivityIndicator.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/PageStrip.h"
#include "engine/widgets/Switch.h"
#include "tests/engine/widgets/WidgetFixture.h"

namespace brainlure {
namespace {

using Phase = TouchEvent::Phase;
using testing::Step;
using testing::WidgetFixture;

// A switch of 102 x 62 centred on (500, 300): x 449..551.
struct SwitchTest : WidgetFixture {
    // The callback is hooked up after construction and before any touch, so reports holds changes
    // only and not the starting state.
    Switch& make(bool on) {
        auto& s = root().add<Switch>(on);
        s.moveTo(500, 300);
        s.onChanged = [this](bool state) { reports.push_back(state); };
        return s;
    }
    // States passed to onChanged, oldest first. It outlives the switches of the case loop, so the
    // loop has to clear it.
    std::vector<bool> reports;
};

// The reports and the end state are checked apart, because a gesture can end in the on state
// without changing anything: the drag from 480 to 540 starts on, ends on and reports nothing.
struct FlipCase {
    const char* name;
    bool startsOn;
    std::vector<Step> steps;
    std::vector<bool> reports;
    bool endsOn;
};

TEST_F(SwitchTest, PlayerFlipsItByTapOrDrag) {
    // The centre at x = 500 splits the drags. From 470 to 530 the finger crosses it and the switch
    // flips, while from 470 to 485 it stays on the left and the knob goes back. The release at y =
    // 500 is well below the lower edge at 331.
    const std::vector<FlipCase> cases = {
        {"tap turns it on",
         false,
         {{Phase::Began, {500, 300}}, {Phase::Ended, {500, 300}}},
         {true},
         true},
        {"tap turns it off",
         true,
         {{Phase::Began, {500, 300}}, {Phase::Ended, {500, 300}}},
         {false},
         false},
        {"drag across to the right",
         false,
         {{Phase::Began, {470, 300}},
          {Phase::Moved, {500, 300}},
          {Phase::Moved, {530, 300}},
          {Phase::Ended, {530, 300}}},
         {true},
         true},
        {"short drag slides back",
         false,
         {{Phase::Began, {470, 300}}, {Phase::Moved, {485, 300}}, {Phase::Ended, {485, 300}}},
         {},
         false},
        {"drag to where it already is",
         true,
         {{Phase::Began, {480, 300}}, {Phase::Moved, {540, 300}}, {Phase::Ended, {540, 300}}},
         {},
         true},
        {"released outside after no drag",
         false,
         {{Phase::Began, {500, 300}}, {Phase::Ended, {500, 500}}},
         {},
         false},
        {"cancelled",
         false,
         {{Phase::Began, {500, 300}}, {Phase::Cancelled, {500, 300}}},
         {},
         false},
    };
    for (const FlipCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same spot, so the last switch has to go before the next is made.
        // Clearing reports after the wait keeps leftovers out of the new case.
        root().removeAll();
        wait(16);
        reports.clear();
        auto& s = make(c.startsOn);
        play(c.steps);
        // Outlasts the slide by 20 ms, so the knob can be compared with exactly 0 or 1.
        wait(Switch::kFlipMs + 20);
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(s.isOn(), c.endsOn);
        EXPECT_EQ(s.controlText(), c.endsOn ? "on" : "off");
        EXPECT_FLOAT_EQ(s.knobPosition(), c.endsOn ? 1.0f : 0.0f);
    }
}

TEST_F(SwitchTest, StateSetFromCodeIsNotReportedAndMayAnimate) {
    auto& s = make(false);
    s.setOn(true);
    EXPECT_TRUE(s.isOn());
    EXPECT_FLOAT_EQ(s.knobPosition(), 1.0f);
    s.setOn(false, true);
    // One frame plus a third of the flip leaves the knob strictly between its ends. The full
    // kFlipMs that follows takes the total past the end of the slide.
    wait(16);
    wait(Switch::kFlipMs / 3);
    EXPECT_GT(s.knobPosition(), 0.0f);
    EXPECT_LT(s.knobPosition(), 1.0f);
    wait(Switch::kFlipMs);
    EXPECT_FLOAT_EQ(s.knobPosition(), 0.0f);
    EXPECT_TRUE(reports.empty());
}

using ActivityIndicatorTest = WidgetFixture;

TEST_F(ActivityIndicatorTest, SpinsWhileStartedAndIsHiddenWhenStopped) {
    auto& spinner = root().add<ActivityIndicator>();
    spinner.moveTo(320, 568);
    EXPECT_EQ(spinner.size(), (Size{100, 100}));
    EXPECT_FALSE(spinner.visible);
    EXPECT_EQ(drawn().circles, 0);

    spinner.start();
    wait(16);
    // Read after a first frame, so the test needs no fixed starting dot. Three steps later the
    // head is three dots on, and the modulo covers a run that passes the last dot.
    const int first = spinner.headDot();
    wait(ActivityIndicator::kStepMs * 3);
    EXPECT_EQ(spinner.headDot(), (first + 3) % ActivityIndicator::kDots);
    EXPECT_EQ(drawn().circles, ActivityIndicator::kDots);

    spinner.stop();
    const int stopped = spinner.headDot();
    wait(500);
    EXPECT_FALSE(spinner.visible);
    EXPECT_EQ(spinner.headDot(), stopped);
    EXPECT_EQ(drawn().circles, 0);
}

using PageStripTest = WidgetFixture;

TEST_F(PageStripTest, SaysWhetherItRestsWhileSliding) {
    // The home screen's strip: the second page lies 1.5625 widths to the right.
    auto& strip = root().add<PageStrip>(Size{640, 1136}, 2, 640 * 1.5625f);
    strip.anchor = {0, 0};
    EXPECT_TRUE(strip.isResting());
    // 640 * 1.5625 is exactly 1000 in a float, so plain equality is enough here and for the
    // offsets below.
    EXPECT_EQ(strip.page(1).contentBounds().x, 1000);

    int arrived = 0;
    strip.slideTo(1, 200, [&] { ++arrived; });
    EXPECT_FALSE(strip.isResting());
    // Half of the 200 ms slide. The later 120 ms bring the total to 220, just past arrival.
    wait(100);
    EXPECT_FALSE(strip.isResting());
    EXPECT_LT(strip.offset(), 0);
    EXPECT_GT(strip.offset(), -1000);
    EXPECT_EQ(arrived, 0);
    wait(120);
    EXPECT_TRUE(strip.isResting());
    EXPECT_EQ(strip.offset(), -1000);
    EXPECT_EQ(strip.currentPage(), 1);
    EXPECT_EQ(strip.page(1).contentBounds().x, 0);
    EXPECT_EQ(arrived, 1);

    // One spacing back to the right, cut short by setting the strip at once.
    strip.slideToOffset(strip.offset() + strip.spacing(), 200, [&] { ++arrived; });
    wait(50);
    // The slide was heading for -1000 + 1000 = 0. Setting the page stops it and drops its
    // callback, so arrived stays at 1 even after a wait longer than the 150 ms that were left.
    strip.setPage(1);
    EXPECT_TRUE(strip.isResting());
    wait(300);
    EXPECT_EQ(strip.offset(), -1000);
    EXPECT_EQ(arrived, 1);
}

TEST_F(PageStripTest, ControlsOnAPageInViewWork) {
    auto& strip = root().add<PageStrip>(Size{640, 1136}, 5);
    strip.anchor = {0, 0};
    int taps = 0;
    // Pages count from 0. The button's place is relative to its page, which matches the screen
    // once that page is in view, so the same tap misses first and hits later.
    auto& next = strip.page(3).add<Button>(ButtonLabel{.text = "Next", .size = {200, 80}});
    next.moveTo(320, 100);
    next.onRelease = [&] { ++taps; };
    tapAt({320, 100});
    EXPECT_EQ(taps, 0);  // its page is not in view
    strip.setPage(3);
    tapAt({320, 100});
    EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace brainlure
