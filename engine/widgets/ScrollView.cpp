/*
 * Scrolls a content group behind a clipped viewport by keeping one offset and placing the content
 * at its negative. Touches reach the same begin, follow and end steps whether the view owns them
 * or merely observes them, and a released drag leaves a speed behind. On every tick a drag comes
 * before a timed glide, and a glide before momentum and spring-back. Changes of the offset go
 * through setOffset(), which notes the time of motion for the bars and checks the ends; the bars
 * are placed last, from the new offset.
 */
#include "engine/widgets/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"

namespace brainlure {
namespace {

// Momentum: the speed falls to about a third every 325 ms, as on phones.
constexpr float kDecelerationMs = 325;
// Past an end: speed outwards dies within a few frames, and the overshoot springs back.
constexpr float kOverscrollBrakeMs = 24;
constexpr float kSpringBackMs = 70;
constexpr float kRestingSpeed = 0.01f;  // units per ms below which gliding stops
constexpr float kMaxSpeed = 6;          // units per ms
constexpr float kRubberStiffness = 0.55f;
constexpr float kAtEnd = 0.5f;  // how close to an end counts as at it

constexpr float kBarThickness = 6;
constexpr float kBarInset = 3;
constexpr float kBarMinimumLength = 36;
constexpr TimeMs kBarFadeInMs = 120;
constexpr TimeMs kBarHoldMs = 500;  // after the content rests, before the bar fades out
constexpr TimeMs kBarFadeMs = 300;

// How far the content follows a finger `beyond` units past an end.
float band(float beyond, float dimension) {
    // The farther the pull, the less it yields, and the result stays below `dimension`: 100 units
    // past the end of a 400 unit view show as about 48.
    if (dimension <= 0) return 0;
    return (1 - 1 / (beyond * kRubberStiffness / dimension + 1)) * dimension;
}

// The inverse of band(): about 48 shown units in a 400 unit view give back 100. The cap keeps the
// divisor above zero, as a shown distance equal to `dimension` has no inverse.
float unband(float shown, float dimension) {
    if (dimension <= 0) return 0;
    shown = std::min(shown, dimension * 0.999f);
    return (1 / (1 - shown / dimension) - 1) * dimension / kRubberStiffness;
}

// Turns the offset the finger asks for into the one shown; inside the range the two are the same.
float rubber(float raw, float max, float dimension) {
    if (raw < 0) return -band(-raw, dimension);
    if (raw > max) return max + band(raw - max, dimension);
    return raw;
}

float unrubber(float shown, float max, float dimension) {
    if (shown < 0) return -unband(-shown, dimension);
    if (shown > max) return max + unband(shown - max, dimension);
    return shown;
}

// One axis of gliding: momentum inside the range, brake and spring past its ends.
void glideAxis(float& offset, float& speed, float max, float elapsed) {
    const float limit = std::clamp(offset, 0.0f, max);
    // Equal exactly when the offset lies in the range, ends included. A step may carry it past an
    // end; the next tick then takes the branch below.
    if (offset == limit) {
        offset += speed * elapsed;
        // In 16 ms a speed of 2 moves the content 32 units and falls to about 1.9.
        speed *= std::exp(-elapsed / kDecelerationMs);
        if (std::fabs(speed) < kRestingSpeed) speed = 0;
        return;
    }
    const float outwards = offset < limit ? -1.0f : 1.0f;
    // Positive while the content still moves away from the range, at either end.
    if (speed * outwards > 0) {
        offset += speed * elapsed;
        speed *= std::exp(-elapsed / kOverscrollBrakeMs);
    } else {
        // Speed back towards the range is dropped, so the spring alone brings the content home and
        // cannot throw it across.
        speed = 0;
    }
    // In 16 ms an overshoot of 40 units shrinks to about 32.
    offset = limit + (offset - limit) * std::exp(-elapsed / kSpringBackMs);
    if (std::fabs(offset - limit) < kAtEnd && std::fabs(speed) < kRestingSpeed) {
        // Landing exactly on the end matters: the range test above compares for equality, and
        // isScrolling() stays true while the offset is beyond.
        offset = limit;
        speed = 0;
    }
}

}  // namespace

ScrollView::ScrollView(Size viewport, ScrollAxes axes) : axes_(axes) {
    background_ = &Group::add<Box>();
    background_->anchor = {0, 0};
    background_->visible = false;
    content_ = &Group::add<Group>();
    content_->anchor = {0, 0};
    verticalBar_ = &Group::add<Box>();
    horizontalBar_ = &Group::add<Box>();
    for (Box* bar : {verticalBar_, horizontalBar_}) {
        bar->anchor = {0, 0};
        // The bars start unseen; fadeScrollBars() raises them once the content has moved.
        bar->opacity = 0;
        bar->fill = Color::rgb(0xFFFFFF, 150);
        bar->cornerRadius = kBarThickness / 2;
    }
    // Comes last because it lays out the boxes created above.
    setViewport(viewport);
}

void ScrollView::setViewport(Size viewport) {
    groupSize = viewport;
    clip = Rect{0, 0, viewport.width, viewport.height};
    layOut();
}

void ScrollView::layOut() {
    background_->boxSize = groupSize;
    placeContent();
    placeScrollBars();
}

void ScrollView::setBackground(std::optional<Color> fill, float cornerRadius) {
    background_->visible = fill.has_value();
    if (fill) background_->fill = *fill;
    background_->cornerRadius = cornerRadius;
}

// Unless a size was set, the children are measured anew on each call, so growth is noticed without
// being announced. Parts left of or above the origin add nothing. The result is at least the
// viewport, which keeps maxScrollOffset() from going negative and the clamps on it valid.
Size ScrollView::contentSize() const {
    Size size;
    if (contentSize_) {
        size = *contentSize_;
    } else {
        for (const auto& child : content_->children()) {
            const Rect bounds = subtreeBounds(*child);
            if (bounds.empty()) continue;
            size.width = std::max(size.width, bounds.right());
            size.height = std::max(size.height, bounds.bottom());
        }
    }
    return {std::max(size.width, groupSize.width), std::max(size.height, groupSize.height)};
}

void ScrollView::setContentSize(std::optional<Size> size) {
    contentSize_ = size;
    // Ends that come to be reached by resizing are noted without a report. The offset itself
    // stays; if it now lies beyond the end, the following ticks spring it back.
    updateLimits(false);
    placeScrollBars();
}

Vec2 ScrollView::maxScrollOffset() const {
    const Size size = contentSize();
    return {axes_ == ScrollAxes::Both ? size.width - groupSize.width : 0,
            size.height - groupSize.height};
}

bool ScrollView::scrollsX() const {
    return maxScrollOffset().x > 0;
}
bool ScrollView::scrollsY() const {
    return maxScrollOffset().y > 0;
}

void ScrollView::scrollTo(Vec2 offset, TimeMs duration) {
    const Vec2 max = maxScrollOffset();
    const Vec2 target{std::clamp(offset.x, 0.0f, max.x), std::clamp(offset.y, 0.0f, max.y)};
    // Momentum and any earlier glide end here, or they would go on moving the content after the
    // jump.
    velocity_ = {};
    glide_.active = false;
    if (duration <= 0) {
        setOffset(target, true);
        return;
    }
    glide_ = {true, offset_, target, now(), duration};
}

bool ScrollView::isScrolling() const {
    const Vec2 max = maxScrollOffset();
    // Beyond an end the content is still springing back, even at speed zero.
    const bool beyond = offset_.x < 0 || offset_.y < 0 || offset_.x > max.x || offset_.y > max.y;
    return drag_.dragging || glide_.active || velocity_.x != 0 || velocity_.y != 0 || beyond;
}

void ScrollView::setScrollBarColor(Color color) {
    verticalBar_->fill = color;
    horizontalBar_->fill = color;
}

float ScrollView::scrollBarOpacity() const {
    return verticalBar_->opacity;
}

void ScrollView::setOffset(Vec2 offset, bool reportLimits) {
    // step() calls this on every tick, also at rest. Leaving early keeps `lastMotion_` old, so the
    // bars can fade out.
    if (offset == offset_) return;
    offset_ = offset;
    lastMotion_ = now();
    placeContent();
    updateLimits(reportLimits);
}

void ScrollView::placeContent() {
    content_->position = {-offset_.x, -offset_.y};
}

void ScrollView::updateLimits(bool report) {
    const Vec2 max = maxScrollOffset();
    struct End {
        bool& state;
        bool now;
        ScrollLimit limit;
    };
    // The flags are held by reference, so the loop writes the new states back. With a maximum of
    // 500, an offset of 499.6 already counts as the bottom; content that fits is at the top and
    // the bottom at once.
    End ends[] = {
        {atTop_, offset_.y <= kAtEnd, ScrollLimit::Top},
        {atBottom_, offset_.y >= max.y - kAtEnd, ScrollLimit::Bottom},
        {atLeft_, offset_.x <= kAtEnd, ScrollLimit::Left},
        {atRight_, offset_.x >= max.x - kAtEnd, ScrollLimit::Right},
    };
    // The first call only learns where the content stands, so a view that starts at the top does
    // not report reaching it.
    const bool known = limitsKnown_;
    limitsKnown_ = true;
    for (End& end : ends) {
        const bool reached = end.now && !end.state;
        end.state = end.now;
        // Reported on the change from away to there, so resting at an end does not repeat it.
        if (reached && report && known && onLimitReached) onLimitReached(end.limit);
    }
}

// --- touches

void ScrollView::beginTouch(const TouchEvent& event, bool owned) {
    const Vec2 local = toLocal(event.position);
    drag_.id = event.id;
    drag_.active = true;
    drag_.dragging = false;
    // Decides at the release whether the touch may count as a tap.
    drag_.owned = owned;
    drag_.startPoint = local;
    drag_.velocity.reset(now(), local);
    // A finger on gliding content catches it.
    velocity_ = {};
    glide_.active = false;
    report(ScrollPhase::Began);
}

// True just for the move that turns the touch into a drag; later moves scroll and return false.
// That first move sets the starting points and does not scroll yet.
bool ScrollView::followMove(const TouchEvent& event) {
    const Vec2 local = toLocal(event.position);
    drag_.velocity.add(now(), local);
    if (drag_.dragging) {
        applyDrag(local);
        return false;
    }
    const Vec2 travel = local - drag_.startPoint;
    const float dx = std::fabs(travel.x);
    const float dy = std::fabs(travel.y);
    // A view that scrolls only up and down wants a mostly vertical move, so a sideways swipe does
    // not start it; with both axes the direction does not matter.
    const bool vertical =
        scrollsY() && dy >= style::kDragThreshold && (axes_ == ScrollAxes::Both || dy >= dx);
    const bool horizontal = scrollsX() && dx >= style::kDragThreshold;
    if (!vertical && !horizontal) return false;
    // The drag starts from here, so the content does not jump by the threshold.
    const Vec2 max = maxScrollOffset();
    drag_.dragging = true;
    drag_.startPoint = local;
    // Content caught past an end is shown with the rubber already applied. Undoing it here lets
    // applyDrag() apply it again and arrive at the same place, without a jump.
    drag_.startOffset = {unrubber(offset_.x, max.x, groupSize.width),
                         unrubber(offset_.y, max.y, groupSize.height)};
    return true;
}

void ScrollView::applyDrag(Vec2 local) {
    const Vec2 max = maxScrollOffset();
    // The offset runs against the finger: from y 300 to y 250 adds 50.
    const Vec2 raw = drag_.startOffset + (drag_.startPoint - local);
    Vec2 shown = offset_;
    if (scrollsX()) shown.x = rubber(raw.x, max.x, groupSize.width);
    if (scrollsY()) shown.y = rubber(raw.y, max.y, groupSize.height);
    setOffset(shown, true);
}

void ScrollView::endTouch(const TouchEvent& event, bool cancelled) {
    // Comes before the state is cleared, so `drag_` still describes the touch during the report.
    report(ScrollPhase::Ended);
    const bool wasDragging = drag_.dragging;
    const bool owned = drag_.owned;
    drag_.active = false;
    drag_.dragging = false;
    if (wasDragging) {
        drag_.velocity.add(now(), toLocal(event.position));
        const Vec2 finger = drag_.velocity.velocity();
        // The sign turns for the same reason as in a drag: a finger moving up raises the offset.
        // An axis with nothing to scroll gets no speed.
        velocity_ = {scrollsX() ? std::clamp(-finger.x, -kMaxSpeed, kMaxSpeed) : 0,
                     scrollsY() ? std::clamp(-finger.y, -kMaxSpeed, kMaxSpeed) : 0};
        return;
    }
    // What is left is a tap: an owned touch that did not drag, was not cancelled and ended on the
    // content. It is passed on in the content's own coordinates.
    if (owned && !cancelled && contentBounds().contains(event.position)) {
        tapped(content_->toLocal(event.position));
    }
}

bool ScrollView::onTouch(const TouchEvent& event) {
    if (event.phase == TouchEvent::Phase::Began) {
        beginTouch(event, true);
        return true;
    }
    // A new finger takes over `drag_` when it begins; what the earlier one does after that is
    // taken but ignored.
    if (!drag_.active || event.id != drag_.id) return true;
    switch (event.phase) {
        case TouchEvent::Phase::Moved:
            // Reported before the move is applied, so the offset is still the previous one.
            report(ScrollPhase::Moved);
            followMove(event);
            break;
        case TouchEvent::Phase::Ended:
        case TouchEvent::Phase::Cancelled:
            endTouch(event, event.phase == TouchEvent::Phase::Cancelled);
            break;
        case TouchEvent::Phase::Began:
            break;
    }
    return true;
}

bool ScrollView::observeTouch(const TouchEvent& event) {
    if (event.phase == TouchEvent::Phase::Began) {
        beginTouch(event, false);
        return false;
    }
    if (!drag_.active || event.id != drag_.id) return false;
    switch (event.phase) {
        case TouchEvent::Phase::Moved:
            report(ScrollPhase::Moved);
            // The one place where an observed touch returns true, at the moment it becomes a drag.
            return followMove(event);
        case TouchEvent::Phase::Ended:
        case TouchEvent::Phase::Cancelled:
            endTouch(event, event.phase == TouchEvent::Phase::Cancelled);
            return false;
        case TouchEvent::Phase::Began:
            break;
    }
    return false;
}

bool ScrollView::onWheel(const WheelEvent& event) {
    const Vec2 max = maxScrollOffset();
    Vec2 target = offset_;
    // The wheel stops at the ends: there is no rubber here, and content past an end is brought
    // back into the range.
    if (scrollsX()) target.x = std::clamp(offset_.x + event.delta.x, 0.0f, max.x);
    if (scrollsY()) target.y = std::clamp(offset_.y + event.delta.y, 0.0f, max.y);
    if (target == offset_) return false;  // at the end: an outer area may scroll instead
    velocity_ = {};
    glide_.active = false;
    setOffset(target, true);
    return true;
}

// --- the frame

void ScrollView::step(TimeMs elapsed) {
    // While a finger drags, it alone places the content; spring-back would pull against it.
    if (drag_.dragging) return;
    if (glide_.active) {
        const float t = glide_.duration <= 0 ? 1.0f
                                             : static_cast<float>(now() - glide_.start) /
                                                   static_cast<float>(glide_.duration);
        const float k = ease(Easing::OutQuad, t);
        setOffset(glide_.from + (glide_.to - glide_.from) * k, true);
        if (t >= 1) glide_.active = false;
        return;
    }
    const Vec2 max = maxScrollOffset();
    Vec2 offset = offset_;
    const auto dt = static_cast<float>(elapsed);
    glideAxis(offset.x, velocity_.x, max.x, dt);
    glideAxis(offset.y, velocity_.y, max.y, dt);
    setOffset(offset, true);
}

void ScrollView::tick(TimeMs now) {
    // The first tick counts as 0 ms and a long gap as 100 ms, so content does not leap after a
    // pause.
    const TimeMs elapsed = lastTick_ < 0 ? 0 : std::clamp<TimeMs>(now - lastTick_, 0, 100);
    lastTick_ = now;
    // Moves first, so the limits, the fading and the bars below work from this frame's offset.
    step(elapsed);
    updateLimits(false);  // the content may have grown or shrunk
    fadeScrollBars(elapsed);
    placeScrollBars();
    Widget::tick(now);
}

void ScrollView::fadeScrollBars(TimeMs elapsed) {
    float shown = 0;
    if (lastMotion_ >= 0) {
        // Full for 500 ms of rest, then down to nothing over 300: after 650 ms idle the bar stands
        // at 0.5.
        const TimeMs idle = isScrolling() ? 0 : now() - lastMotion_;
        shown = idle <= kBarHoldMs ? 1.0f
                                   : std::max(0.0f, 1.0f - static_cast<float>(idle - kBarHoldMs) /
                                                               static_cast<float>(kBarFadeMs));
    }
    // Only the rise is slowed, by about 0.13 in 16 ms; a fall follows `shown` directly, which
    // already is a ramp.
    if (shown > barOpacity_) {
        barOpacity_ = std::min(
            shown, barOpacity_ + static_cast<float>(elapsed) / static_cast<float>(kBarFadeInMs));
    } else {
        barOpacity_ = shown;
    }
}

void ScrollView::placeScrollBars() {
    const Size content = contentSize();
    const Vec2 max = maxScrollOffset();
    // One axis: the bar's length and where it starts along a track of `track` units.
    auto place = [](float viewport, float contentLength, float offset, float maxOffset,
                    float track) {
        // A 400 unit view of 1600 units has a track of 394 and a bar of 98.5; halfway, at offset
        // 600 of 1200, the bar starts at 147.75.
        float length = std::max(kBarMinimumLength, track * viewport / contentLength);
        float start =
            maxOffset > 0 ? (track - length) * std::clamp(offset / maxOffset, 0.0f, 1.0f) : 0;
        // Past an end the bar shortens against that end.
        if (offset < 0) length = std::max(kBarThickness, length + offset);
        if (offset > maxOffset) {
            const float shortened = std::max(kBarThickness, length - (offset - maxOffset));
            // Moving the start by what the length lost keeps the far end of the bar on the end of
            // the track.
            start += length - shortened;
            length = shortened;
        }
        return std::pair{start, length};
    };
    const bool both = axes_ == ScrollAxes::Both;
    // With both axes the vertical track gives up one bar's thickness, so the bars do not meet in
    // the corner.
    const float trackV = groupSize.height - 2 * kBarInset - (both ? kBarThickness : 0);
    const auto [vStart, vLength] =
        place(groupSize.height, content.height, offset_.y, max.y, trackV);
    verticalBar_->boxSize = {kBarThickness, vLength};
    verticalBar_->moveTo(groupSize.width - kBarThickness - kBarInset, kBarInset + vStart);
    // Hidden when there is nothing to scroll, whatever its opacity.
    verticalBar_->visible = scrollBarShown_ && max.y > 0;
    verticalBar_->opacity = barOpacity_;

    const float trackH = groupSize.width - 2 * kBarInset - kBarThickness;
    const auto [hStart, hLength] = place(groupSize.width, content.width, offset_.x, max.x, trackH);
    horizontalBar_->boxSize = {hLength, kBarThickness};
    horizontalBar_->moveTo(kBarInset + hStart, groupSize.height - kBarThickness - kBarInset);
    horizontalBar_->visible = scrollBarShown_ && both && max.x > 0;
    horizontalBar_->opacity = barOpacity_;
}

}  // namespace brainlure
