/*
 * Does the colour arithmetic and works out what colour a paint has at a given point. The gradient
 * factories store their geometry in two points and a list of stops; at() reduces a position to one
 * number t according to the kind of gradient, and sample() turns t into a colour by mixing the two
 * stops around it. Stops must be given in ascending order and there must be at least one.
 */
#include "Paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assetgen {

Color Color::rgb(int red, int green, int blue, double alpha) {
    return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

// Pairs of digits start at index 1, so pair i / 2 fills one channel; alpha stays 255 when the
// string has seven characters. "#FF8000" gives 255, 128, 0 and an alpha of 1.
std::optional<Color> Color::parse(std::string_view hex) {
    if (hex.size() != 7 && hex.size() != 9) return std::nullopt;
    if (hex[0] != '#') return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    int values[4] = {0, 0, 0, 255};
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = nibble(hex[i + 1]);
        const int lo = nibble(hex[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        values[i / 2] = hi * 16 + lo;
    }
    return Color::rgb(values[0], values[1], values[2], values[3] / 255.0);
}

Color Color::withAlpha(double alpha) const {
    return {r, g, b, alpha};
}
Color Color::fade(double factor) const {
    return {r, g, b, a * factor};
}

Color mix(Color from, Color to, double t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
            from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
}

Color darker(Color c, double amount) {
    return {c.r * (1 - amount), c.g * (1 - amount), c.b * (1 - amount), c.a};
}

Color lighter(Color c, double amount) {
    return {c.r + (1 - c.r) * amount, c.g + (1 - c.g) * amount, c.b + (1 - c.b) * amount, c.a};
}

// The weights add up to 1, so white gives 1 and black 0; alpha plays no part.
double luminance(Color c) {
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

Rect Rect::scaledAboutCentre(double f) const {
    const Point c = centre();
    return {c.x - w * f / 2, c.y - h * f / 2, w * f, h * f};
}

// A 100 by 60 rectangle at the origin gives a square of side 60 at x = 20, y = 0.
Rect Rect::centredSquare() const {
    const double side = std::min(w, h);
    return {x + (w - side) / 2, y + (h - side) / 2, side, side};
}

Paint Paint::linear(Point from, Point to, std::vector<Stop> stops) {
    return Paint(Kind::Linear, from, to, std::move(stops));
}

Paint Paint::vertical(const Rect& r, Color top, Color bottom) {
    return linear({r.x, r.y}, {r.x, r.bottom()}, {{0, top}, {1, bottom}});
}

Paint Paint::horizontal(const Rect& r, Color left, Color right) {
    return linear({r.x, r.y}, {r.right(), r.y}, {{0, left}, {1, right}});
}

// The radius travels in the x of the second point, as the start angle does for conic; at() reads
// it back from b_.x.
Paint Paint::radial(Point centre, double radius, std::vector<Stop> stops) {
    return Paint(Kind::Radial, centre, {radius, 0}, std::move(stops));
}

Paint Paint::conic(Point centre, double startDegrees, std::vector<Stop> stops) {
    return Paint(Kind::Conic, centre, {startDegrees, 0}, std::move(stops));
}

// Positions outside the stops take the nearest end colour. Two stops at the same position make a
// hard edge, and the span test keeps them from causing a division by zero.
Color Paint::sample(double t) const {
    if (t <= stops_.front().at) return stops_.front().color;
    if (t >= stops_.back().at) return stops_.back().color;
    for (size_t i = 1; i < stops_.size(); ++i) {
        if (t <= stops_[i].at) {
            const Stop& lo = stops_[i - 1];
            const Stop& hi = stops_[i];
            const double span = hi.at - lo.at;
            return mix(lo.color, hi.color, span > 0 ? (t - lo.at) / span : 1.0);
        }
    }
    return stops_.back().color;
}

Color Paint::at(Point p) const {
    switch (kind_) {
        case Kind::Solid:
            return stops_.front().color;
        case Kind::Linear: {
            const double dx = b_.x - a_.x, dy = b_.y - a_.y;
            const double length2 = dx * dx + dy * dy;
            // Projects the point onto the gradient line: from (0,0) to (10,0), the point (5,7)
            // gives 0.5. A line of no length would divide by zero, so it samples at 0.
            const double t = length2 > 0 ? ((p.x - a_.x) * dx + (p.y - a_.y) * dy) / length2 : 0;
            return sample(t);
        }
        case Kind::Radial: {
            const double d = std::hypot(p.x - a_.x, p.y - a_.y);
            return sample(b_.x > 0 ? d / b_.x : 0);
        }
        case Kind::Conic: {
            // With y growing downwards, a rising atan2 angle turns clockwise on screen. fmod keeps
            // the sign, so negative results are lifted by 360: starting at 90, a point due right
            // gives -90, then 270, and samples at 0.75.
            double degrees = std::atan2(p.y - a_.y, p.x - a_.x) * 180 / std::numbers::pi - b_.x;
            degrees = std::fmod(degrees, 360.0);
            if (degrees < 0) degrees += 360;
            return sample(degrees / 360);
        }
    }
    return stops_.front().color;
}

}  // namespace assetgen
