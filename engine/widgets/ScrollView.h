#pragma once

#include <functional>
#include <optional>

#include "engine/display/Box.h"
#include "engine/widgets/Style.h"
#include "engine/widgets/Widget.h"

namespace brainlure {

enum class ScrollAxes { Vertical, Both };

// The phases of a touch as the scroll view reports them.
enum class ScrollPhase { Began, Moved, Ended };

// The ends of the scrollable range.
enum class ScrollLimit { Top, Bottom, Left, Right };

// An area of a given viewport size that shows part of a larger content and scrolls it.
//
// Content goes into content() (or through add<T>, which puts it there), in coordinates from
// the top-left corner of the scrollable area. The scrollable size follows the content: the
// extent of everything in it, measured afresh each frame and whenever it is asked for, unless
// a size is set with setContentSize. An axis scrolls only when the content is larger than the
// viewport along it; horizontal scrolling is off unless the axes are Both.
//
// Dragging scrolls with the finger and keeps the finger's speed after it lets go, slowing down
// by itself. At the ends the content stretches like a rubber band (it follows the finger less
// and less past the end) and springs back when let go; the wheel and scrollTo stop at the ends.
//
// Controls inside keep working with a tap: a touch that begins on one of them goes to it, and
// the view takes it over (the control gets Cancelled) once the finger has travelled more than
// style::kDragThreshold along an axis that scrolls.
//
// Reports: onTouchPhase for every touch that begins inside the view (on it or on a control in
// it), moves, and ends (Ended also for a cancelled touch); onLimitReached once each time the
// offset comes to an end of the range from inside it. An end counts as reached while the
// offset is at it or beyond it; it is reached again only after the offset has left it.
class ScrollView : public Widget {
public:
    explicit ScrollView(Size viewport, ScrollAxes axes = ScrollAxes::Vertical);

    std::function<void(ScrollPhase)> onTouchPhase;
    std::function<void(ScrollLimit)> onLimitReached;

    Group& content() { return *content_; }
    const Group& content() const { return *content_; }
    template <typename T, typename... Args>
    T& add(Args&&... args) {
        return content_->add<T>(std::forward<Args>(args)...);
    }

    Size viewport() const { return groupSize; }
    void setViewport(Size viewport);
    ScrollAxes axes() const { return axes_; }

    // The scrollable size: the one set, or the content's extent (never less than the viewport).
    Size contentSize() const;
    void setContentSize(std::optional<Size> size);

    // How far the content is scrolled: (0, 0) shows its top-left corner; positive values show
    // parts further down and to the right.
    Vec2 scrollOffset() const { return offset_; }
    Vec2 maxScrollOffset() const;
    // Scrolls to an offset (held inside the range), at once or eased over `duration`.
    void scrollTo(Vec2 offset, TimeMs duration = 0);
    // Whether the content moves: dragged, gliding, springing back or scrolled by scrollTo.
    bool isScrolling() const;

    // The scroll bar along the right edge (and the bottom one for Both) fades in while the
    // content scrolls and fades out a moment after it rests.
    void setScrollBarShown(bool shown) { scrollBarShown_ = shown; }
    bool isScrollBarShown() const { return scrollBarShown_; }
    void setScrollBarColor(Color color);
    // How visible the vertical bar is at the moment, 0 to 1 (for tests).
    float scrollBarOpacity() const;

    // A rounded background behind the content; none by default.
    void setBackground(std::optional<Color> fill, float cornerRadius = 0);

    bool acceptsTouches() const override { return true; }
    bool onTouch(const TouchEvent& event) override;
    bool observesTouches() const override { return true; }
    bool observeTouch(const TouchEvent& event) override;
    bool onWheel(const WheelEvent& event) override;
    void tick(TimeMs now) override;

protected:
    void layOut() override;
    // A touch that began on the view itself (not on a control in it) ended without dragging;
    // the point is in content coordinates (those of content()).
    virtual void tapped(Vec2 /*contentPoint*/) {}
    // Moves the offset by code, with the ends reported; for subclasses that keep a caret in view.
    void setOffset(Vec2 offset, bool reportLimits);

private:
    struct Drag {
        int id = 0;
        bool active = false;
        bool dragging = false;
        bool owned = false;  // began on the view itself
        Vec2 startPoint;     // in the view's own coordinates
        Vec2 startOffset;    // raw offset (before the rubber band) when dragging began
        VelocityTracker velocity;
    };
    struct Glide {
        bool active = false;
        Vec2 from;
        Vec2 to;
        TimeMs start = 0;
        TimeMs duration = 0;
    };

    bool scrollsX() const;
    bool scrollsY() const;
    void beginTouch(const TouchEvent& event, bool owned);
    // Returns true when this move starts a drag.
    bool followMove(const TouchEvent& event);
    void endTouch(const TouchEvent& event, bool cancelled);
    void applyDrag(Vec2 local);
    void step(TimeMs elapsed);
    void updateLimits(bool report);
    void placeContent();
    void fadeScrollBars(TimeMs elapsed);
    void placeScrollBars();
    void report(ScrollPhase phase) {
        if (onTouchPhase) onTouchPhase(phase);
    }

    ScrollAxes axes_;
    Group* content_ = nullptr;
    Box* background_ = nullptr;
    Box* verticalBar_ = nullptr;
    Box* horizontalBar_ = nullptr;
    std::optional<Size> contentSize_;
    Vec2 offset_;
    Vec2 velocity_;  // units per millisecond while gliding
    Drag drag_;
    Glide glide_;
    bool scrollBarShown_ = true;
    TimeMs lastTick_ = -1;
    TimeMs lastMotion_ = -1;  // when the content last moved, for the scroll bar's fade
    float barOpacity_ = 0;
    bool atTop_ = true, atBottom_ = true, atLeft_ = true, atRight_ = true;
    bool limitsKnown_ = false;
};

}  // namespace brainlure
