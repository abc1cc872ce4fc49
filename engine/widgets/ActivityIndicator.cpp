/*
 * Turns elapsed time into the position of a bright head on a ring of dots: tick moves the head
 * while spinning, and drawSelf derives each dot's size and opacity from it.
 */
#include "engine/widgets/ActivityIndicator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/display/Box.h"

namespace brainlure {

void ActivityIndicator::start() {
    if (spinning_) return;
    spinning_ = true;
    visible = true;
    startedAt_ = -1;
}

void ActivityIndicator::stop() {
    spinning_ = false;
    visible = false;
}

void ActivityIndicator::tick(TimeMs now) {
    if (!spinning_) return;
    // Back-dating the start by the head's steps lets a restarted ring go on from the dot where it
    // stopped: head 5 at 1000 gives a start of 600, and 400 / 80 is 5 again.
    if (startedAt_ < 0) startedAt_ = now - static_cast<TimeMs>(head_) * kStepMs;
    head_ = static_cast<int>(((now - startedAt_) / kStepMs) % kDots);
}

void ActivityIndicator::drawSelf(Painter& painter, const Rect& box, float opacity) const {
    const float extent = std::min(box.width, box.height);
    const float ring = extent * 0.36f;
    const float dot = extent * 0.075f;
    const Vec2 centre = box.centre();
    for (int i = 0; i < kDots; ++i) {
        // Dots trail the head, fading the further behind they are.
        const int behind = (head_ - i + kDots) % kDots;
        // The head gets 1, the next dot 0.9, and from nine behind the floor of 0.18 holds.
        const float fade = std::max(0.18f, 1.0f - static_cast<float>(behind) * 0.1f);
        const float angle =
            2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(kDots) -
            std::numbers::pi_v<float> / 2;
        const Vec2 at{centre.x + ring * std::cos(angle), centre.y + ring * std::sin(angle)};
        painter.fillCircle(at, dot * (0.75f + 0.25f * fade), withOpacity(color, opacity * fade));
    }
}

}  // namespace brainlure
