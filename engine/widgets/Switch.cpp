/*
 * Turns touches into on/off flips and draws the track and knob. onTouch moves the knob with a
 * dragging finger and ends in flipTo, which calls the handler; setOn bypasses it. The knob's place
 * is kept apart from the state: tick slides it towards on_ unless a drag holds it, and drawSelf
 * takes position and track colour from it.
 */
#include "engine/widgets/Switch.h"

#include <algorithm>
#include <cmath>

#include "engine/display/Box.h"

namespace brainlure {
namespace {

constexpr float kKnobInset = 4;

}  // namespace

void Switch::setOn(bool on, bool animated) {
    on_ = on;
    dragging_ = false;
    if (!animated) knob_ = on ? 1.0f : 0.0f;
}

float Switch::knobTravel() const {
    return kSize.width - kSize.height;
}

void Switch::flipTo(bool on) {
    // A drag let go on the side it came from stays silent. The state is stored before the call, so
    // isOn() gives the new value inside the handler.
    const bool changed = on != on_;
    on_ = on;
    if (changed && onChanged) onChanged(on_);
}

bool Switch::onTouch(const TouchEvent& event) {
    const Vec2 local = toLocal(event.position);
    switch (event.phase) {
        case TouchEvent::Phase::Began:
            tracking_ = true;
            dragging_ = false;
            touchStartX_ = local.x;
            knobAtStart_ = knob_;
            return true;
        case TouchEvent::Phase::Moved:
            if (!tracking_) return true;
            if (!dragging_ && std::fabs(local.x - touchStartX_) >= style::kDragThreshold) {
                dragging_ = true;
            }
            if (dragging_) {
                // The travel is 102 - 62 = 40, so 14 units to the right put an off knob at 0.35,
                // and 20 units reach 0.5, where letting go turns it on.
                knob_ =
                    std::clamp(knobAtStart_ + (local.x - touchStartX_) / knobTravel(), 0.0f, 1.0f);
            }
            return true;
        case TouchEvent::Phase::Ended:
            if (!tracking_) return true;
            tracking_ = false;
            if (dragging_) {
                dragging_ = false;
                flipTo(knob_ >= 0.5f);
            } else if (contentBounds().contains(event.position)) {
                flipTo(!on_);
            }
            return true;
        case TouchEvent::Phase::Cancelled:
            tracking_ = false;
            dragging_ = false;  // the knob slides back to the state it has
            return true;
    }
    return true;
}

void Switch::tick(TimeMs now) {
    const TimeMs elapsed = lastTick_ < 0 ? 0 : now - lastTick_;
    // Updated during a drag too; otherwise the first frame after it would count the whole drag as
    // elapsed time and the knob would jump.
    lastTick_ = now;
    if (dragging_) return;
    const float target = on_ ? 1.0f : 0.0f;
    const float step = static_cast<float>(elapsed) / static_cast<float>(kFlipMs);
    // A 16 ms frame moves the knob by 0.1; min and max stop it at the target.
    knob_ = knob_ < target ? std::min(target, knob_ + step) : std::max(target, knob_ - step);
}

void Switch::drawSelf(Painter& painter, const Rect& box, float opacity) const {
    const float scale = box.height / kSize.height;
    const float radius = box.height / 2;
    const Color offTrack = style::kTrackOff;
    painter.fillRect(box, withOpacity(style::mix(offTrack, accent, knob_), opacity), radius);

    const float inset = kKnobInset * scale;
    const float knobRadius = radius - inset;
    const float travel = knobTravel() * scale;
    const Vec2 centre{box.x + radius + travel * knob_, box.y + radius};
    painter.fillCircle(centre + Vec2{0, 2 * scale}, knobRadius + scale,
                       withOpacity(style::kShadow, opacity));
    painter.fillCircle(centre, knobRadius, withOpacity(colors::white, opacity));
}

}  // namespace brainlure
