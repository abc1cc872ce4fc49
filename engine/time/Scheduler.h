#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/time/Handle.h"

namespace brainlure {

// Virtual milliseconds since the app started. The desktop platform advances them with the
// wall clock; the headless platform only when a script says so.
using TimeMs = std::int64_t;

inline constexpr int kFramesPerSecond = 60;

namespace detail {
struct Timer;
struct FrameCallback;
}  // namespace detail

// A one-shot delay or a repeating timer. Pausing freezes the time left to the next tick;
// resuming continues from there. Destroying the handle cancels the timer.
class TimerHandle : public Handle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<detail::Timer> timer);

    void pause();
    void resume();
    bool isPaused() const;
    // Ticks still to run (1 for a pending one-shot delay, 0 once finished).
    int ticksLeft() const;
    // Time from now to the next tick; frozen while paused.
    TimeMs timeToNextTick() const;
};

// The clock and the timers of the game. Everything runs on the event thread.
class Scheduler {
public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    TimeMs now() const { return now_; }

    // Runs `action` once, `delay` ms from now.
    [[nodiscard]] TimerHandle after(TimeMs delay, std::function<void()> action);

    // Runs `tick` every `period` ms, `ticks` times; the first tick comes one period from now.
    [[nodiscard]] TimerHandle repeat(TimeMs period, int ticks, std::function<void()> tick);

    // Runs `callback` once per frame, in the order of registration, from the next frame on.
    [[nodiscard]] Handle everyFrame(std::function<void()> callback);

    // Moves the clock forward to `time`, firing every timer that comes due on the way, each at
    // its own due time (now() reads that time inside the callback), in order of due time and,
    // for equal times, of creation.
    void advanceTo(TimeMs time);

    // Runs the per-frame callbacks once.
    void runFrameCallbacks();

    // The time from now to the next timer that will fire (paused ones do not), or nothing when
    // none is running; a platform that sleeps while the game is idle wakes up by then.
    std::optional<TimeMs> timeToNextTimer() const;
    // How many timers are waiting to fire (paused ones included); for tests and diagnostics.
    std::size_t pendingTimers() const;

private:
    friend class TimerHandle;
    std::uint64_t nextSequence() { return sequence_++; }

    TimeMs now_ = 0;
    std::uint64_t sequence_ = 0;
    std::vector<std::shared_ptr<detail::Timer>> timers_;
    std::vector<std::shared_ptr<detail::FrameCallback>> frameCallbacks_;
};

}  // namespace brainlure
