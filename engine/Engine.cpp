/*
 * Builds the stage on the engine's own scheduler and animator, and moves the clock first in a
 * frame so that callbacks and tweens read the same `now`.
 */
#include "engine/Engine.h"

namespace brainlure {

Engine::Engine(Resources& resources, Layout layout)
    : resources_(resources),
      animator_(scheduler_),
      stage_(UiContext{.scheduler = &scheduler_, .animator = &animator_, .resources = &resources},
             std::move(layout)) {}

void Engine::frame(TimeMs now) {
    scheduler_.advanceTo(now);
    scheduler_.runFrameCallbacks();
    animator_.step();
    stage_.update();
    tasks_.drain();
    stage_.endFrame();
    ++frames_;
}

}  // namespace brainlure
