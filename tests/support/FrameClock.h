#pragma once

#include <algorithm>

#include "engine/Engine.h"

namespace brainlure::testing {

// The virtual clock of a test: frames at 60 a second, 16 or 17 ms each, as a display gives them.
class FrameClock {
public:
    // Advances the engine's clock by `ms`, frame by frame.
    void advance(Engine& engine, TimeMs ms) {
        const TimeMs end = engine.scheduler().now() + ms;
        while (engine.scheduler().now() < end) {
            remainder_ += 1000;
            const TimeMs step = remainder_ / kFramesPerSecond;
            remainder_ %= kFramesPerSecond;
            engine.frame(std::min(end, engine.scheduler().now() + step));
        }
    }

private:
    TimeMs remainder_ = 0;
};

}  // namespace brainlure::testing
