// Colours, points and paints (solid fills and gradients) in the generator's design units.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace assetgen {

// A colour with straight (not premultiplied) alpha; every channel runs from 0 to 1.
struct Color {
    double r = 0, g = 0, b = 0, a = 1;

    static Color rgb(int red, int green, int blue, double alpha = 1.0);
    // "#RRGGBB" or "#RRGGBBAA".
    static std::optional<Color> parse(std::string_view hex);

    Color withAlpha(double alpha) const;
    Color fade(double factor) const;  // alpha multiplied by factor
};

Color mix(Color from, Color to, double t);
Color darker(Color c, double amount);   // towards black by amount (0..1)
Color lighter(Color c, double amount);  // towards white by amount (0..1)
double luminance(Color c);

struct Point {
    double x = 0, y = 0;
};

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;

    double right() const { return x + w; }
    double bottom() const { return y + h; }
    Point centre() const { return {x + w / 2, y + h / 2}; }
    Rect inset(double d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
    Rect inset(double dx, double dy) const { return {x + dx, y + dy, w - 2 * dx, h - 2 * dy}; }
    Rect moved(double dx, double dy) const { return {x + dx, y + dy, w, h}; }
    Rect scaledAboutCentre(double f) const;
    // Maps unit coordinates (0..1 across the rectangle) to a point in it.
    Point at(double u, double v) const { return {x + u * w, y + v * h}; }
    // The largest square centred in the rectangle.
    Rect centredSquare() const;
};

struct Stop {
    double at;
    Color color;
};

// What fills a shape: one colour, or a gradient evaluated per pixel.
class Paint {
public:
    Paint(Color c) : kind_(Kind::Solid), stops_{{0, c}} {}  // NOLINT: a colour is a paint

    static Paint linear(Point from, Point to, std::vector<Stop> stops);
    static Paint vertical(const Rect& r, Color top, Color bottom);
    static Paint horizontal(const Rect& r, Color left, Color right);
    static Paint radial(Point centre, double radius, std::vector<Stop> stops);
    // Sweeps clockwise from startDegrees (0 = pointing right) round the centre.
    static Paint conic(Point centre, double startDegrees, std::vector<Stop> stops);

    Color at(Point p) const;
    bool isSolid() const { return kind_ == Kind::Solid; }

private:
    enum class Kind { Solid, Linear, Radial, Conic };
    Paint(Kind kind, Point a, Point b, std::vector<Stop> stops)
        : kind_(kind), a_(a), b_(b), stops_(std::move(stops)) {}
    Color sample(double t) const;

    Kind kind_;
    Point a_, b_;
    std::vector<Stop> stops_;
};

}  // namespace assetgen
