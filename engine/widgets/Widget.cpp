/*
 * Holds the colour mixing, finger speed and bounds calculations that widgets share. The tracker
 * keeps a short queue of timed points, oldest first, and derives a speed from it only when asked.
 * Bounds are gathered by walking the node tree, carrying the transform down and uniting the boxes
 * on the way up.
 */
#include "engine/widgets/Widget.h"

#include <algorithm>

#include "engine/widgets/Style.h"

namespace brainlure {

namespace style {

Color mix(Color from, Color to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // Adding 0.5 before the cast rounds to nearest: 0 to 255 at t = 0.5 gives 128.
    auto channel = [t](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(
            static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t + 0.5f);
    };
    return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b),
            channel(from.a, to.a)};
}

Color darker(Color color, float amount) {
    Color black = colors::black;
    // Black takes the colour's own alpha, so darkening leaves transparency unchanged.
    black.a = color.a;
    return mix(color, black, amount);
}

}  // namespace style

void VelocityTracker::reset(TimeMs time, Vec2 point) {
    samples_.clear();
    samples_.push_back({time, point});
}

void VelocityTracker::add(TimeMs time, Vec2 point) {
    samples_.push_back({time, point});
    // The two newest points stay even when old; velocity() checks their age itself.
    while (samples_.size() > 2 && samples_.front().time < time - style::kVelocityWindowMs) {
        samples_.pop_front();
    }
}

Vec2 VelocityTracker::velocity() const {
    if (samples_.size() < 2) return {};
    const Sample& last = samples_.back();
    // The oldest point still inside the window; a finger that rested longer than the window
    // before letting go has no speed left.
    const Sample* first = nullptr;
    for (const Sample& sample : samples_) {
        if (sample.time >= last.time - style::kVelocityWindowMs) {
            first = &sample;
            break;
        }
    }
    // Equal times would divide by zero below.
    if (!first || first == &last || last.time <= first->time) return {};
    const auto elapsed = static_cast<float>(last.time - first->time);
    return (last.point - first->point) * (1.0f / elapsed);
}

namespace {

// Empty boxes are skipped, or a hidden child's zero rectangle would stretch the union to the
// origin.
Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    return {left, top, std::max(a.right(), b.right()) - left,
            std::max(a.bottom(), b.bottom()) - top};
}

Rect boundsUnder(const Node& node, const Transform& parent) {
    if (!node.visible) return {};
    const Transform own = parent.then(node.position, node.xScale, node.yScale);
    Rect bounds = own.apply(node.localBox());
    if (const auto* group = dynamic_cast<const Group*>(&node)) {
        // Children are placed from the group's childOrigin(), so that offset joins the transform
        // before descending.
        const Transform inner = own.then(group->childOrigin(), 1, 1);
        for (const auto& child : group->children()) {
            bounds = unite(bounds, boundsUnder(*child, inner));
        }
    }
    return bounds;
}

}  // namespace

Rect subtreeBounds(const Node& node) {
    return boundsUnder(node, Transform{});
}

}  // namespace brainlure
