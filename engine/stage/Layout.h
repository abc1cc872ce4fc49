#pragma once

#include <string>

namespace brainlure {

// How the 640 x 1136 content area maps onto a screen. The content area is scaled uniformly by
// the larger of the two ratios so that it covers the whole screen, and its top-left corner sits
// on the screen's: what overflows is cut off at the right and bottom. The visible area is the
// part of the content area that shows; every layout is given as fractions of it.
class Layout {
public:
    static constexpr float kContentWidth = 640;
    static constexpr float kContentHeight = 1136;

    Layout() : Layout(640, 1136, "") {}
    Layout(int screenWidth, int screenHeight, std::string deviceModel);

    // Screen pixels per content unit.
    float scale() const { return scale_; }
    float visibleWidth() const { return visibleWidth_; }
    float visibleHeight() const { return visibleHeight_; }
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }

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
    bool tablet_;
};

}  // namespace brainlure
