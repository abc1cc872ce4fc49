/*
 * Checks tweens on a clock that the tests move by hand, so no real time passes. Each fixture test
 * starts a tween on the shared box, steps to chosen times and compares the box's fields with
 * values worked out from the easing. The last test checks the end points of the easing curves
 * without a tween.
 */
#include "engine/anim/Animator.h"

#include <gtest/gtest.h>

#include "engine/display/Box.h"

namespace brainlure {
namespace {

struct AnimatorTest : ::testing::Test {
    Scheduler clock;
    Animator animator{clock};
    Box box{Size{10, 10}, colors::white};

    // The clock must move first, because the animator's step takes no time of its own.
    void stepTo(TimeMs t) {
        clock.advanceTo(t);
        animator.step();
    }
};

TEST_F(AnimatorTest, TweenReachesItsTargetAndCompletesOnce) {
    int completions = 0;
    box.position = {0, 100};
    Handle slide = animator.to(box, {.x = 200, .opacity = 0.5f}, 300, Easing::Linear,
                               [&] { ++completions; });

    // Half of 300 ms, so the linear slide is at 200 * 150 / 300 = 100.
    stepTo(150);
    EXPECT_FLOAT_EQ(box.position.x, 100);
    EXPECT_FLOAT_EQ(box.position.y, 100);  // untouched
    EXPECT_EQ(completions, 0);

    // Overshoots the end: unclamped, x would be about 210.7.
    stepTo(316);
    stepTo(333);
    stepTo(1000);
    EXPECT_FLOAT_EQ(box.position.x, 200);
    EXPECT_FLOAT_EQ(box.opacity, 0.5f);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(slide.isActive());
}

TEST_F(AnimatorTest, CancelledTweenStopsWhereItIsWithoutCompleting) {
    bool completed = false;
    Handle grow = animator.to(box, {.xScale = 3, .yScale = 3}, 100, Easing::Linear,
                              [&] { completed = true; });
    stepTo(50);
    grow.cancel();
    stepTo(500);
    // Halfway from 1 to 3.
    EXPECT_FLOAT_EQ(box.xScale, 2);
    EXPECT_FALSE(completed);
}

TEST_F(AnimatorTest, ZeroDurationLandsAtTheNextStep) {
    int completions = 0;
    Handle jump = animator.to(box, {.rotation = 90}, 0, Easing::OutQuad, [&] { ++completions; });
    stepTo(0);
    EXPECT_FLOAT_EQ(box.rotation, 90);
    EXPECT_EQ(completions, 1);
}

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOne) {
    for (Easing e : {Easing::Linear, Easing::InQuad, Easing::OutQuad, Easing::InOutQuad,
                     Easing::OutBack}) {
        EXPECT_FLOAT_EQ(ease(e, 0), 0);
        EXPECT_FLOAT_EQ(ease(e, 1), 1);
    }
}

}  // namespace
}  // namespace brainlure
