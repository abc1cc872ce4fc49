#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace brainlure {

// Hands work from background threads (downloads, backend calls) to the event thread: workers
// post, and the frame loop drains once per frame, running each task on the event thread.
class TaskQueue {
public:
    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        if (wakeUp_) wakeUp_();
    }

    // Called on the posting thread after every post, so that a frame loop asleep while the
    // game is idle wakes up to drain. Set it before any worker posts; it must be thread-safe.
    void setWakeUp(std::function<void()> wakeUp) { wakeUp_ = std::move(wakeUp); }

    // Runs the tasks posted so far, in order; tasks they post run at the next drain.
    std::size_t drain() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
        return tasks.size();
    }

    bool empty() const {
        std::lock_guard lock(mutex_);
        return tasks_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    std::function<void()> wakeUp_;
};

}  // namespace brainlure
