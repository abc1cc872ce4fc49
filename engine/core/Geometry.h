/*
 * Small value types for positions, sizes, rectangles and colours, copied freely and compared
 * member by member. The y axis grows downwards, as a rectangle's bottom is its top plus its
 * height.
 */
#pragma once

#include <algorithm>
#include <cstdint>

namespace brainlure {

// A point or a displacement in content units.
struct Vec2 {
    float x = 0;
    float y = 0;

    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2, Vec2) = default;
};

struct Size {
    float width = 0;
    float height = 0;
    friend bool operator==(Size, Size) = default;
};

// An axis-aligned rectangle in content units, by its top-left corner and size.
struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    float right() const { return x + width; }
    float bottom() const { return y + height; }
    Vec2 centre() const { return {x + width / 2, y + height / 2}; }
    // The right and bottom edges are outside, so that rectangles side by side don't both claim a
    // point on their shared edge: with x = 0 and width 10, 0 is in and 10 is out.
    bool contains(Vec2 p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
    bool empty() const { return width <= 0 || height <= 0; }

    Rect intersect(const Rect& o) const {
        const float left = std::max(x, o.x);
        const float top = std::max(y, o.y);
        const float r = std::min(right(), o.right());
        const float b = std::min(bottom(), o.bottom());
        // Without overlap the size is held at zero, so `empty()` is true: spans 0 to 10 and 20 to
        // 30 would otherwise give a width of -10.
        return {left, top, std::max(0.0f, r - left), std::max(0.0f, b - top)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// An sRGB colour with straight (not premultiplied) alpha.
struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    static constexpr Color rgb(std::uint32_t hex, std::uint8_t alpha = 255) {
        // Each cast keeps the low 8 bits: 0xFF8040 shifted by 8 is 0xFF80, which leaves 0x80 for
        // green.
        return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                static_cast<std::uint8_t>(hex), alpha};
    }
    friend bool operator==(Color, Color) = default;
};

namespace colors {
inline constexpr Color white = Color::rgb(0xFFFFFF);
inline constexpr Color black = Color::rgb(0x000000);
inline constexpr Color transparent = Color::rgb(0x000000, 0);
}  // namespace colors

}  // namespace brainlure
