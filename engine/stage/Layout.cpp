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
    scale_ = std::max(static_cast<float>(screenWidth_) / kContentWidth,
                      static_cast<float>(screenHeight_) / kContentHeight);
    visibleWidth_ = std::min(kContentWidth, roundedUnits(screenWidth_ / scale_));
    visibleHeight_ = std::min(kContentHeight, roundedUnits(screenHeight_ / scale_));
    tablet_ = deviceModel_ == "iPad" || deviceModel_ == "iPad Simulator";
}

}  // namespace brainlure
