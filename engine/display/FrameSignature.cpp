/*
 * Folds the draw calls it receives into a running 64-bit hash and draws nothing. Each call mixes a
 * tag for its kind and then its arguments in a fixed order, so the order of calls counts as well
 * as their values. No method resets the hash, so each frame to be compared needs a new object.
 */
#include "engine/display/FrameSignature.h"

#include <bit>

namespace brainlure {
namespace {

enum class Call : std::uint64_t { Image = 1, Fill, Stroke, Circle, Text, PushClip, PopClip };

}  // namespace

// FNV-1a over 64-bit words: a change in any drawn value changes the sum.
void FrameSignature::mix(std::uint64_t word) {
    hash_ ^= word;
    // The multiplier is odd, so two different states stay different after mixing the same word.
    hash_ *= 0x100000001b3ull;
}

void FrameSignature::mix(float value) {
    // The bit pattern is hashed, so 0.0 and -0.0 count as different values.
    mix(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(value)));
}

void FrameSignature::mix(std::string_view bytes) {
    // The length goes first to mark where the string ends and the next argument begins.
    mix(static_cast<std::uint64_t>(bytes.size()));
    // Going through unsigned char stops sign extension: byte 0xE9 mixes as 233 on every platform.
    for (const char c : bytes) mix(static_cast<std::uint64_t>(static_cast<unsigned char>(c)));
}

void FrameSignature::mix(const Rect& rect) {
    mix(rect.x);
    mix(rect.y);
    mix(rect.width);
    mix(rect.height);
}

void FrameSignature::mix(Color color) {
    mix(static_cast<std::uint64_t>(color.r) << 24 | static_cast<std::uint64_t>(color.g) << 16 |
        static_cast<std::uint64_t>(color.b) << 8 | color.a);
}

void FrameSignature::drawImage(const ImageDraw& image) {
    mix(static_cast<std::uint64_t>(Call::Image));
    mix(image.file);
    mix(image.destination);
    mix(image.rotation);
    mix(image.opacity);
    // Both flags share one word: flipX alone gives 2, flipY alone 1, both 3.
    mix(static_cast<std::uint64_t>(image.flipX) << 1 | static_cast<std::uint64_t>(image.flipY));
}

void FrameSignature::fillRect(const Rect& rect, Color color, float cornerRadius) {
    mix(static_cast<std::uint64_t>(Call::Fill));
    mix(rect);
    mix(color);
    mix(cornerRadius);
}

void FrameSignature::strokeRect(const Rect& rect, Color color, float cornerRadius, float width) {
    mix(static_cast<std::uint64_t>(Call::Stroke));
    mix(rect);
    mix(color);
    mix(cornerRadius);
    mix(width);
}

void FrameSignature::fillCircle(Vec2 centre, float radius, Color color) {
    mix(static_cast<std::uint64_t>(Call::Circle));
    mix(centre.x);
    mix(centre.y);
    mix(radius);
    mix(color);
}

void FrameSignature::drawText(std::string_view utf8, const FontSpec& font, Color color, Vec2 origin,
                              float opacity) {
    mix(static_cast<std::uint64_t>(Call::Text));
    mix(utf8);
    mix(font.size);
    mix(static_cast<std::uint64_t>(font.bold));
    mix(color);
    mix(origin.x);
    mix(origin.y);
    mix(opacity);
}

void FrameSignature::pushClip(const Rect& rect) {
    mix(static_cast<std::uint64_t>(Call::PushClip));
    mix(rect);
}

void FrameSignature::popClip() {
    mix(static_cast<std::uint64_t>(Call::PopClip));
}

}  // namespace brainlure
