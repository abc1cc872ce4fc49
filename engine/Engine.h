#pragma once

#include "engine/anim/Animator.h"
#include "engine/core/TaskQueue.h"
#include "engine/display/Painter.h"
#include "engine/stage/Layout.h"
#include "engine/stage/Stage.h"
#include "engine/time/Scheduler.h"

namespace brainlure {

// The scene engine: the clock, the tweens, the stage, and the queue through which background
// work reports back. The platform feeds it input and calls frame() and draw() once a frame.
class Engine {
public:
    Engine(Resources& resources, Layout layout);

    Scheduler& scheduler() { return scheduler_; }
    Animator& animator() { return animator_; }
    Stage& stage() { return stage_; }
    TaskQueue& tasks() { return tasks_; }
    Resources& resources() { return resources_; }

    // One frame, with the input of the frame already dispatched: the clock moves to `now`
    // (firing the timers that come due on the way), the per-frame callbacks run, tweens step,
    // transitions and widgets move, the results handed back by background threads are
    // delivered, and what was removed during the frame is freed.
    void frame(TimeMs now);
    void draw(Painter& painter) { stage_.draw(painter); }

    std::uint64_t frameCount() const { return frames_; }

private:
    Resources& resources_;
    Scheduler scheduler_;
    Animator animator_;
    Stage stage_;
    TaskQueue tasks_;
    std::uint64_t frames_ = 0;
};

}  // namespace brainlure
