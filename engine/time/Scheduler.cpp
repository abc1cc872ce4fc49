/*
 * Keeps a virtual clock and runs timers and per-frame callbacks. The scheduler's lists and the
 * handles given out share ownership of each entry, so cancelling only marks an entry finished and
 * a later pass over the list erases it. Timers fire inside advanceTo, which moves the clock from
 * one due time to the next; frame callbacks run apart from the clock, once for each call of
 * runFrameCallbacks.
 */
#include "engine/time/Scheduler.h"

#include <algorithm>
#include <cassert>

namespace brainlure {
namespace detail {

struct Timer final : Cancellable {
    Scheduler* scheduler = nullptr;
    std::function<void()> action;
    TimeMs due = 0;
    TimeMs period = 0;
    int ticksLeft = 0;
    bool paused = false;
    TimeMs remainingWhenPaused = 0;
    std::uint64_t sequence = 0;

    void cancel() override { ticksLeft = 0; }
    bool finished() const override { return ticksLeft <= 0; }
};

struct FrameCallback final : Cancellable {
    std::function<void()> callback;
    bool cancelled = false;

    void cancel() override { cancelled = true; }
    bool finished() const override { return cancelled; }
};

}  // namespace detail

TimerHandle::TimerHandle(std::shared_ptr<detail::Timer> timer) : Handle(std::move(timer)) {}

void TimerHandle::pause() {
    auto* timer = target<detail::Timer>();
    if (!timer || timer->finished() || timer->paused) return;
    timer->paused = true;
    // Due at 500 and paused at 300, the timer keeps 200; resumed at 1000, it is due at 1200.
    timer->remainingWhenPaused = timer->due - timer->scheduler->now();
}

void TimerHandle::resume() {
    auto* timer = target<detail::Timer>();
    if (!timer || timer->finished() || !timer->paused) return;
    timer->paused = false;
    timer->due = timer->scheduler->now() + timer->remainingWhenPaused;
    // A resumed timer queues behind those already waiting for the same millisecond.
    timer->sequence = timer->scheduler->nextSequence();
}

bool TimerHandle::isPaused() const {
    auto* timer = target<detail::Timer>();
    return timer && !timer->finished() && timer->paused;
}

int TimerHandle::ticksLeft() const {
    auto* timer = target<detail::Timer>();
    return timer ? std::max(timer->ticksLeft, 0) : 0;
}

TimeMs TimerHandle::timeToNextTick() const {
    auto* timer = target<detail::Timer>();
    if (!timer || timer->finished()) return 0;
    return timer->paused ? timer->remainingWhenPaused : timer->due - timer->scheduler->now();
}

TimerHandle Scheduler::after(TimeMs delay, std::function<void()> action) {
    return repeat(delay, 1, std::move(action));
}

TimerHandle Scheduler::repeat(TimeMs period, int ticks, std::function<void()> tick) {
    auto timer = std::make_shared<detail::Timer>();
    timer->scheduler = this;
    timer->action = std::move(tick);
    timer->period = std::max<TimeMs>(period, 0);
    timer->due = now_ + timer->period;
    // Zero or fewer ticks give a timer that is finished from the start and never fires.
    timer->ticksLeft = ticks;
    timer->sequence = nextSequence();
    timers_.push_back(timer);
    return TimerHandle(std::move(timer));
}

Handle Scheduler::everyFrame(std::function<void()> callback) {
    auto entry = std::make_shared<detail::FrameCallback>();
    entry->callback = std::move(callback);
    frameCallbacks_.push_back(entry);
    return Handle(std::move(entry));
}

void Scheduler::advanceTo(TimeMs time) {
    // Each round searches the list afresh, because the callback just run may have added, cancelled
    // or paused timers; one added with a due time up to `time` still fires in this call.
    for (;;) {
        std::shared_ptr<detail::Timer> next;
        for (const auto& timer : timers_) {
            if (timer->finished() || timer->paused || timer->due > time) continue;
            if (!next || timer->due < next->due ||
                (timer->due == next->due && timer->sequence < next->sequence)) {
                next = timer;
            }
        }
        if (!next) break;

        now_ = std::max(now_, next->due);
        --next->ticksLeft;
        if (!next->finished()) {
            // The next due time is set before the callback runs, so pausing from inside it freezes
            // the right remainder. It counts from the old due time, so ticks do not drift: with
            // period 100, advanceTo(250) from 0 fires at 100 and 200 and leaves 300 as the next.
            // The minimum of 1 spreads the ticks of a zero period over successive milliseconds.
            next->due += std::max<TimeMs>(next->period, 1);
            next->sequence = nextSequence();
        }
        // `next` keeps the timer, and with it the callback, alive while it runs, even if the
        // callback cancels its own timer or drops its handle.
        next->action();
    }
    now_ = std::max(now_, time);
    std::erase_if(timers_, [](const auto& timer) { return timer->finished(); });
}

void Scheduler::runFrameCallbacks() {
    // Callbacks added while this frame runs start with the next frame.
    const std::size_t count = frameCallbacks_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The index and the copied pointer stay valid when a callback registers another and the
        // vector reallocates.
        auto entry = frameCallbacks_[i];
        if (!entry->cancelled) entry->callback();
    }
    std::erase_if(frameCallbacks_, [](const auto& entry) { return entry->cancelled; });
}

std::optional<TimeMs> Scheduler::timeToNextTimer() const {
    std::optional<TimeMs> soonest;
    for (const auto& timer : timers_) {
        if (timer->finished() || timer->paused) continue;
        const TimeMs left = std::max<TimeMs>(timer->due - now_, 0);
        if (!soonest || left < *soonest) soonest = left;
    }
    return soonest;
}

std::size_t Scheduler::pendingTimers() const {
    // Cancelled timers stay in the list until advanceTo erases them, so its size could count too
    // many.
    return static_cast<std::size_t>(std::count_if(
        timers_.begin(), timers_.end(), [](const auto& timer) { return !timer->finished(); }));
}

}  // namespace brainlure
