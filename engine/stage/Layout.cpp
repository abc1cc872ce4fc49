#include "engine/stage/Layout.h"

#include <algorithm>
#include <cmath>

namespace brainlure {
namespace {

// Sizes are whole content units once scaled back; rounding keeps a 640 x 960 screen at exactly
// 960 rather than 959.9999.
float roundedUnits(float value) { return std::round(value * 1000.0f) / 1000.0f; }

}  // namespace

Layout::Layout(int screenWidth, int screenHeight, std::string deviceModel)
    : screenWidth_(std::max(screenWidth, 1)),
      screenHeight_(std::max(screenHeight, 1)),
      deviceModel_(std::move(deviceModel)) {
    const auto width = static_cast<float>(screenWidth_);
    const auto height = static_cast<float>(screenHeight_);
    // Compared as products, so that a screen of exactly 3:4 or of exactly 640 x 1136's shape
    // is covered, not letterboxed by a rounding error.
    const bool widerThanPhone = width * kContentHeight >= height * kContentWidth;
    const bool narrowerThanTablet = width * 4 <= height * 3;
    if (widerThanPhone && narrowerThanTablet) {
        scale_ = width / kContentWidth;
        visibleWidth_ = kContentWidth;
        visibleHeight_ = std::min(kContentHeight, roundedUnits(height / scale_));
    } else {
        scale_ = std::min(width / kContentWidth, height / kContentHeight);
        visibleWidth_ = kContentWidth;
        visibleHeight_ = kContentHeight;
        // Whole pixels, so that the game's edges stay sharp.
        origin_ = {std::floor((width - kContentWidth * scale_) / 2),
                   std::floor((height - kContentHeight * scale_) / 2)};
    }
    tablet_ = deviceModel_ == "iPad" || deviceModel_ == "iPad Simulator";
}

}  // namespace brainlure
