#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/display/Node.h"
#include "engine/time/Handle.h"
#include "engine/time/Scheduler.h"

namespace brainlure {

enum class Easing { Linear, InQuad, OutQuad, InOutQuad, OutBack };

float ease(Easing easing, float t);

// The values a tween moves a node to; those left empty stay as they are.
struct TweenTarget {
    std::optional<float> x;
    std::optional<float> y;
    std::optional<float> xScale;
    std::optional<float> yScale;
    std::optional<float> rotation;
    std::optional<float> opacity;
};

// Moves the properties of nodes over time. Tweens step once per frame, after the timers and
// the per-frame callbacks; the last step sets the target values exactly and then calls the
// completion callback, once.
class Animator {
public:
    explicit Animator(const Scheduler& clock) : clock_(clock) {}

    // Starts from the node's values at this moment. The handle cancels the tween (leaving the
    // node where it is, with no completion) when destroyed.
    [[nodiscard]] Handle to(Node& node, TweenTarget target, TimeMs duration,
                            Easing easing = Easing::OutQuad,
                            std::function<void()> onComplete = {});

    void step();

    std::size_t activeCount() const;

private:
    struct Tween;
    const Scheduler& clock_;
    std::vector<std::shared_ptr<Tween>> tweens_;
};

}  // namespace brainlure
