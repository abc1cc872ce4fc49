#pragma once

#include <cstdint>
#include <string_view>

#include "engine/display/Painter.h"

namespace brainlure {

// A painter that draws nothing and sums up every draw call into one number, so that a platform
// can tell whether a frame would look exactly like the one on screen and skip drawing it.
class FrameSignature final : public Painter {
public:
    std::uint64_t value() const { return hash_; }

    void drawImage(const ImageDraw& image) override;
    void fillRect(const Rect& rect, Color color, float cornerRadius) override;
    void strokeRect(const Rect& rect, Color color, float cornerRadius, float width) override;
    void fillCircle(Vec2 centre, float radius, Color color) override;
    void drawText(std::string_view utf8, const FontSpec& font, Color color, Vec2 origin,
                  float opacity) override;
    void pushClip(const Rect& rect) override;
    void popClip() override;

private:
    void mix(std::uint64_t word);
    void mix(float value);
    void mix(std::string_view bytes);
    void mix(const Rect& rect);
    void mix(Color color);

    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace brainlure
