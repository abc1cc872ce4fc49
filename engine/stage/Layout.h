#pragma once

#include <string>

#include "engine/core/Geometry.h"

namespace brainlure {

// How the 640 x 1136 content area maps onto a screen of any shape.
//
// A screen whose shape lies between the tall phone (640 x 1136) and the tablet (3:4) is
// covered: the content area is scaled by the width so that it fills the whole screen, its
// top-left corner on the screen's, and what overflows at the bottom is cut off. The visible
// area, the part of the content area that shows, is then 640 units wide and between 853 and
// 1136 units high, and the short-screen variants follow its height.
//
// Any other shape (a landscape window, a square one, one taller than the phone) is letterboxed:
// the largest 640 x 1136-shaped area fits the screen, centred, and shows the whole content area
// exactly as on the tall phone; the bars around it are not part of the game.
//
// Every layout is given as fractions of the visible area.
class Layout {
public:
    static constexpr float kContentWidth = 640;
    static constexpr float kContentHeight = 1136;
    // The widest shape that is laid out whole, width over height.
    static constexpr float kWidestCoveredShape = 3.0f / 4.0f;

    Layout() : Layout(640, 1136, "") {}
    Layout(int screenWidth, int screenHeight, std::string deviceModel);

    // Screen pixels per content unit.
    float scale() const { return scale_; }
    float visibleWidth() const { return visibleWidth_; }
    float visibleHeight() const { return visibleHeight_; }
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }

    // Where the content area's top-left corner sits on the screen, in pixels: (0, 0) unless
    // the screen is letterboxed.
    Vec2 origin() const { return origin_; }
    bool isLetterboxed() const { return origin_.x > 0 || origin_.y > 0; }
    // The part of the screen that shows the game, in pixels.
    Rect screenArea() const { return {origin_.x, origin_.y, visibleWidth_ * scale_, visibleHeight_ * scale_}; }
    // A point of the screen, in pixels, in content units (outside the visible area for a point
    // on the bars), and back.
    Vec2 toContent(Vec2 pixel) const { return (pixel - origin_) * (1.0f / scale_); }
    Vec2 toScreen(Vec2 content) const { return content * scale_ + origin_; }

    // A fraction of the visible width or height, in content units.
    float x(float fraction) const { return fraction * visibleWidth_; }
    float y(float fraction) const { return fraction * visibleHeight_; }

    // Tablets take the tablet layouts: the device model is exactly "iPad" or "iPad Simulator";
    // no other model, and no size, makes a tablet.
    bool isTablet() const { return tablet_; }
    // Compact variants: a visible height of at most 960.
    bool isShort() const { return visibleHeight_ <= 960; }
    // Variants for screens that show less than the full content height.
    bool isBelowFullHeight() const { return visibleHeight_ < kContentHeight; }

    const std::string& deviceModel() const { return deviceModel_; }

private:
    int screenWidth_;
    int screenHeight_;
    std::string deviceModel_;
    float scale_;
    float visibleWidth_;
    float visibleHeight_;
    Vec2 origin_;
    bool tablet_;
};

}  // namespace brainlure
