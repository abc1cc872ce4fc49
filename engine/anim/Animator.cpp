/*
 * Interpolates node properties from the values they had when a tween began to its targets, along
 * an easing curve. Starting a tween records the values and the clock's time and puts it in a
 * shared list; each step turns elapsed time into a fraction, writes the nodes, and drops what has
 * finished. Cancelling sets a flag that the next step acts on.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

namespace brainlure {

float ease(Easing easing, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (easing) {
        case Easing::Linear:
            return t;
        case Easing::InQuad:
            return t * t;
        case Easing::OutQuad:
            return t * (2 - t);
        case Easing::InOutQuad:
            return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        // Overshoots and settles back: at t = 0.5, u is -0.5 and the result about 1.09, so the
        // node is some 9% past its target halfway through.
        case Easing::OutBack: {
            constexpr float c1 = 1.70158f;
            constexpr float c3 = c1 + 1;
            const float u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

struct Animator::Tween final : Cancellable {
    struct Track {
        float Node::*property = nullptr;
        float from = 0;
        float to = 0;
    };

    // Not owned. The node must outlive the tween, or the tween be cancelled before the node goes,
    // since each step writes through this pointer.
    Node* node = nullptr;
    Track x, y;  // position has no member pointer of its own; kept apart
    std::vector<Track> tracks;
    bool movesX = false;
    bool movesY = false;
    TimeMs start = 0;
    TimeMs duration = 0;
    Easing easing = Easing::OutQuad;
    std::function<void()> onComplete;
    bool done = false;

    // Leaves the tween in the animator's list, so that a completion callback can cancel another
    // tween while the list is being stepped.
    void cancel() override { done = true; }
    bool finished() const override { return done; }

    void apply(float t) {
        const float k = ease(easing, t);
        for (const Track& track : tracks) {
            node->*(track.property) = track.from + (track.to - track.from) * k;
        }
        if (movesX) node->position.x = x.from + (x.to - x.from) * k;
        if (movesY) node->position.y = y.from + (y.to - y.from) * k;
    }
};

Handle Animator::to(Node& node, TweenTarget target, TimeMs duration, Easing easing,
                    std::function<void()> onComplete) {
    auto tween = std::make_shared<Tween>();
    tween->node = &node;
    tween->start = clock_.now();
    tween->duration = std::max<TimeMs>(duration, 0);
    tween->easing = easing;
    tween->onComplete = std::move(onComplete);
    auto track = [&](std::optional<float> value, float Node::*property) {
        if (value) tween->tracks.push_back({property, node.*property, *value});
    };
    track(target.xScale, &Node::xScale);
    track(target.yScale, &Node::yScale);
    track(target.rotation, &Node::rotation);
    track(target.opacity, &Node::opacity);
    if (target.x) tween->movesX = true, tween->x = {nullptr, node.position.x, *target.x};
    if (target.y) tween->movesY = true, tween->y = {nullptr, node.position.y, *target.y};
    tweens_.push_back(tween);
    return Handle(std::move(tween));
}

void Animator::step() {
    const TimeMs now = clock_.now();
    // Tweens started by a completion callback take their first step in the next frame.
    const auto running = tweens_;
    // Looping over the copy keeps the iteration valid when a callback calls `to`, which appends to
    // `tweens_`.
    for (const auto& tween : running) {
        if (tween->done) continue;
        // A zero duration jumps to the end, which avoids dividing by zero.
        const float t = tween->duration == 0
                            ? 1.0f
                            : static_cast<float>(now - tween->start) /
                                  static_cast<float>(tween->duration);
        tween->apply(std::min(t, 1.0f));
        if (t >= 1.0f) {
            // Marked before the callback runs, so that code called from it already sees this tween
            // as finished.
            tween->done = true;
            if (tween->onComplete) tween->onComplete();
        }
    }
    std::erase_if(tweens_, [](const auto& tween) { return tween->done; });
}

std::size_t Animator::activeCount() const {
    return static_cast<std::size_t>(std::count_if(
        tweens_.begin(), tweens_.end(), [](const auto& tween) { return !tween->done; }));
}

}  // namespace brainlure
