/*
 * Checks timers and frame callbacks against a simulated time that moves only when a test calls
 * advanceTo. Callbacks record the scheduler's own time, which shows when a timer was due and not
 * merely when the advance reached it. Frame callbacks are separate and run only through
 * runFrameCallbacks. A handle's lifetime is part of the contract: a timer runs only while its
 * handle, or a scope keeping it, is alive.
 */
#include "engine/time/Scheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace brainlure {
namespace {

TEST(Scheduler, RepeatingTimerTicksOncePerPeriodUntilItsTicksRunOut) {
    Scheduler scheduler;
    std::vector<TimeMs> ticks;
    TimerHandle countdown = scheduler.repeat(1000, 61, [&] { ticks.push_back(scheduler.now()); });

    // Frame by frame, the way the game advances it.
    for (TimeMs t = 0; t <= 70000; t += 16) scheduler.advanceTo(t);

    ASSERT_EQ(ticks.size(), 61u);
    EXPECT_EQ(ticks.front(), 1000);
    EXPECT_EQ(ticks.back(), 61000);
    // Ticks keep to exact multiples of the period even though frames do not land on them: the
    // first is due at 1000, but the frame that fires it advances to 1008.
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], 1000 * TimeMs(i + 1));
    EXPECT_FALSE(countdown.isActive());
}

TEST(Scheduler, PauseFreezesTheTimeToTheNextTick) {
    Scheduler scheduler;
    std::vector<TimeMs> ticks;
    TimerHandle timer = scheduler.repeat(1000, 3, [&] { ticks.push_back(scheduler.now()); });

    scheduler.advanceTo(1300);  // ticked at 1000; 700 ms left to the next
    timer.pause();
    EXPECT_TRUE(timer.isPaused());
    scheduler.advanceTo(9000);
    EXPECT_EQ(ticks.size(), 1u);
    EXPECT_EQ(timer.timeToNextTick(), 700);

    timer.resume();
    scheduler.advanceTo(12000);
    // The 700 ms left at the pause run from the resume at 9000, giving 9700, and the full period
    // follows.
    EXPECT_EQ(ticks, (std::vector<TimeMs>{1000, 9700, 10700}));
}

TEST(Scheduler, CancelledTimersNeverFireAgain) {
    Scheduler scheduler;
    int explicitTicks = 0;
    int droppedTicks = 0;
    int selfCancelled = 0;
    TimerHandle explicitCancel = scheduler.repeat(100, 10, [&] { ++explicitTicks; });
    { TimerHandle dropped = scheduler.repeat(100, 10, [&] { ++droppedTicks; }); }
    // Declared before the timer starts so that the callback can capture it by reference and cancel
    // through it.
    TimerHandle self;
    self = scheduler.repeat(100, 10, [&] {
        ++selfCancelled;
        self.cancel();  // from inside its own callback
    });

    scheduler.advanceTo(250);
    explicitCancel.cancel();
    scheduler.advanceTo(5000);

    // Ticks at 100 and 200 come before the cancel at 250.
    EXPECT_EQ(explicitTicks, 2);
    EXPECT_EQ(droppedTicks, 0);
    EXPECT_EQ(selfCancelled, 1);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(Scheduler, TimersDueInOneAdvanceFireInOrderAtTheirOwnTimes) {
    Scheduler scheduler;
    std::vector<std::pair<char, TimeMs>> fired;
    auto a = scheduler.after(300, [&] { fired.emplace_back('a', scheduler.now()); });
    auto b = scheduler.after(100, [&] { fired.emplace_back('b', scheduler.now()); });
    auto c = scheduler.after(100, [&] { fired.emplace_back('c', scheduler.now()); });
    TimerHandle chained;
    auto d = scheduler.after(150, [&] {
        // A timer started from a callback counts from that callback's time.
        chained = scheduler.after(50, [&] { fired.emplace_back('e', scheduler.now()); });
    });

    scheduler.advanceTo(1000);
    // Equal due times fire in the order they were started. The chained timer is due at 150 + 50 =
    // 200, so it still fires within this advance and ahead of 'a'.
    EXPECT_EQ(fired, (std::vector<std::pair<char, TimeMs>>{
                         {'b', 100}, {'c', 100}, {'e', 200}, {'a', 300}}));
    EXPECT_EQ(scheduler.now(), 1000);
}

TEST(Scheduler, FrameCallbacksRunEachFrameUntilTheirHandleGoes) {
    Scheduler scheduler;
    int first = 0;
    int second = 0;
    Handle one = scheduler.everyFrame([&] { ++first; });
    Handle two;
    Handle adder = scheduler.everyFrame([&] {
        // Added during a frame: starts with the next one.
        if (!two.isActive()) two = scheduler.everyFrame([&] { ++second; });
    });

    scheduler.runFrameCallbacks();
    scheduler.runFrameCallbacks();
    one.cancel();
    scheduler.runFrameCallbacks();

    EXPECT_EQ(first, 2);
    // Added during the first frame, it runs in the second and third.
    EXPECT_EQ(second, 2);
}

TEST(Scope, ClearingAScopeStopsEverythingItKeeps) {
    Scheduler scheduler;
    int fired = 0;
    Scope scope;
    scope.keep(scheduler.after(10, [&] { ++fired; }));
    scope.keep(scheduler.repeat(10, 5, [&] { ++fired; }));
    scope.keep(scheduler.everyFrame([&] { ++fired; }));
    scope.clear();

    // Advancing time and running a frame gives both kinds of callback a chance to fire.
    scheduler.advanceTo(1000);
    scheduler.runFrameCallbacks();
    EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace brainlure
