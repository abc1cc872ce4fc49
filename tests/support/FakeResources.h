#pragma once

#include <map>
#include <string>

#include "engine/core/Utf8.h"
#include "engine/display/Painter.h"

namespace brainlure::testing {

// Predictable sizes for scene tests: every character is half the font size wide, a line is
// 1.25 font sizes high, and images are 100 x 100 unless a test says otherwise.
class FakeResources final : public Resources {
public:
    Size imageSize(std::string_view file) override {
        const auto it = images.find(std::string(file));
        return it == images.end() ? Size{100, 100} : it->second;
    }
    float textWidth(std::string_view utf8, const FontSpec& font) override {
        return static_cast<float>(utf8::length(utf8)) * font.size * 0.5f;
    }
    float lineHeight(const FontSpec& font) override { return font.size * 1.25f; }

    std::map<std::string, Size> images;
};

}  // namespace brainlure::testing
