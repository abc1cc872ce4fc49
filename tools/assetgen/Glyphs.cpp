/*
 * Turns a glyph name and a box into a Shape by looking the name up in a table of builder
 * functions. A builder wraps its proportions, given as fractions of the box, in drawing lambdas
 * that run later, when the shape is rasterised with a Pen. The lambdas therefore capture what they
 * need by value. Adds and cuts take effect in the order they are queued, and many glyphs rely on
 * this to leave gaps between overlapping parts. The star and brain geometry is also available
 * outside the table, as plain points, shapes and widths.
 */
#include "Glyphs.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>

namespace assetgen {

namespace {

constexpr double kPi = std::numbers::pi;

// Unit coordinates inside a glyph's box: u(0.5, 0.5) is its centre, u.s(0.1) a tenth of its side.
struct Unit {
    Rect box;
    Point operator()(double x, double y) const { return box.at(x, y); }
    // Lengths scale by the width alone: in a 100 x 50 box s(0.1) is 10 in both directions, whereas
    // r() stretches each axis by its own side. Glyphs keep their proportions in a square box.
    double s(double v) const { return v * box.w; }
    Rect r(double x, double y, double w, double h) const {
        return {box.x + x * box.w, box.y + y * box.h, w * box.w, h * box.h};
    }
    std::vector<Point> pts(std::initializer_list<std::pair<double, double>> list) const {
        std::vector<Point> out;
        for (const auto& [x, y] : list) out.push_back((*this)(x, y));
        return out;
    }
};

// Positive angles turn clockwise on screen because y points down: 90 degrees takes a point right
// of the centre to one below it.
Point rotate(Point p, Point about, double degrees) {
    const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    const double dx = p.x - about.x, dy = p.y - about.y;
    return {about.x + dx * c - dy * s, about.y + dx * s + dy * c};
}

// The first point is not repeated at the end, so the caller has to close the outline. With 90
// steps the points are 4 degrees of parameter apart, and the tilt is applied about the ellipse's
// own centre.
std::vector<Point> ellipsePoints(Point centre, double rx, double ry, double degrees,
                                 int steps = 90) {
    std::vector<Point> out;
    for (int i = 0; i < steps; ++i) {
        const double t = 2 * kPi * i / steps;
        out.push_back(
            rotate({centre.x + rx * std::cos(t), centre.y + ry * std::sin(t)}, centre, degrees));
    }
    return out;
}

// Samples a cubic Bézier curve from a to d, pulled towards b and c. Both ends are included, so 24
// steps give 25 points; at t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8.
std::vector<Point> cubic(Point a, Point b, Point c, Point d, int steps = 24) {
    std::vector<Point> out;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps, m = 1 - t;
        out.push_back(
            {m * m * m * a.x + 3 * m * m * t * b.x + 3 * m * t * t * c.x + t * t * t * d.x,
             m * m * m * a.y + 3 * m * m * t * b.y + 3 * m * t * t * c.y + t * t * t * d.y});
    }
    return out;
}

using Builder = std::function<Shape(const Unit&)>;

Shape mathsSigns(const Unit& u) {
    const double w = u.s(0.085);
    return Shape([u, w](Pen& p) {
        p.stroke(u.pts({{0.12, 0.27}, {0.42, 0.27}}), w);
        p.stroke(u.pts({{0.27, 0.12}, {0.27, 0.42}}), w);
        p.stroke(u.pts({{0.58, 0.27}, {0.88, 0.27}}), w);
        // The diagonals span 0.21 on each axis, a length of about 0.297, so this sign looks as
        // large as the plus with its 0.3 strokes.
        p.stroke(u.pts({{0.165, 0.625}, {0.375, 0.835}}), w);
        p.stroke(u.pts({{0.375, 0.625}, {0.165, 0.835}}), w);
        p.stroke(u.pts({{0.58, 0.73}, {0.88, 0.73}}), w);
        p.circle(u(0.73, 0.595), u.s(0.052));
        p.circle(u(0.73, 0.865), u.s(0.052));
    });
}

Shape latinCross(const Unit& u) {
    return Shape([u](Pen& p) {
        p.roundRect(u.r(0.41, 0.05, 0.18, 0.9), u.s(0.045));
        p.roundRect(u.r(0.17, 0.25, 0.66, 0.18), u.s(0.045));
    });
}

Shape atom(const Unit& u) {
    const Point c = u(0.5, 0.5);
    Shape s([u, c](Pen& p) {
        for (double angle : {0.0, 60.0, 120.0}) {
            p.stroke(ellipsePoints(c, u.s(0.46), u.s(0.165), angle), u.s(0.055), true);
        }
        p.circle(c, u.s(0.1));
    });
    // Electrons sit on the orbits, each with a small gap around it.
    const double electron[3][2] = {{0, 35}, {60, 200}, {120, 300}};
    // Each row holds the tilt of an orbit and the position along it, both in degrees.
    for (const auto& e : electron) {
        const double t = e[1] * kPi / 180;
        // Has to use the same radii and tilt as the orbit strokes above, or the dot leaves its
        // line. For the first row the offset from the centre is about (0.377, 0.095) of the side.
        const Point at =
            rotate({c.x + u.s(0.46) * std::cos(t), c.y + u.s(0.165) * std::sin(t)}, c, e[0]);
        // The cut has to come before the add, as it would otherwise wipe out the dot. Radii 0.085
        // and 0.058 leave a ring of 0.027.
        s.cut([at, u](Pen& p) { p.circle(at, u.s(0.085)); });
        s.add([at, u](Pen& p) { p.circle(at, u.s(0.058)); });
    }
    return s;
}

Shape malteseCross(const Unit& u) {
    return Shape([u](Pen& p) {
        const Point c = u(0.5, 0.5);
        for (int arm = 0; arm < 4; ++arm) {
            std::vector<Point> points;
            // One arm pointing up, relative to the centre, with a notch 0.16 deep in its outer
            // edge. The inner point lies 0.05 beyond the centre, so the four rotated arms overlap
            // instead of meeting at a single point.
            for (const auto& [x, y] :
                 {std::pair{0.0, 0.05}, {-0.2, -0.47}, {0.0, -0.31}, {0.2, -0.47}}) {
                points.push_back(rotate({c.x + u.s(x), c.y + u.s(y)}, c, arm * 90.0));
            }
            p.polygon(points);
        }
    });
}

Shape leaf(const Unit& u) {
    const Point base = u(0.2, 0.8), tip = u(0.86, 0.14);
    const double ax = tip.x - base.x, ay = tip.y - base.y;
    const double length = std::hypot(ax, ay);
    const double nx = -ay / length, ny = ax / length;
    // Maps a position on the leaf's axis to the canvas: t runs from 0 at the base to 1 at the tip,
    // and side is a distance in design units at right angles to the axis.
    auto along = [=](double t, double side) {
        return Point{base.x + ax * t + nx * side, base.y + ay * t + ny * side};
    };
    const double widest = u.s(0.25);
    // Zero at both ends and widest at t = 0.5. The exponent below 1 fills out the ends: at t =
    // 0.25 the factor is about 0.745 instead of 0.707. Keep t within 0..1, since a negative sine
    // raised to a fractional power is not a number.
    auto halfWidth = [widest](double t) { return widest * std::pow(std::sin(kPi * t), 0.85); };
    Shape s([=](Pen& p) {
        std::vector<Point> outline;
        // Goes up one side and back down the other, so the points form a single closed outline.
        for (int i = 0; i <= 40; ++i) outline.push_back(along(i / 40.0, halfWidth(i / 40.0)));
        for (int i = 40; i >= 0; --i) outline.push_back(along(i / 40.0, -halfWidth(i / 40.0)));
        p.polygon(outline);
        p.stroke({base, along(-0.2, u.s(-0.02))}, u.s(0.06));
    });
    s.cut([=](Pen& p) {
        p.stroke({along(0.06, 0), along(0.86, 0)}, u.s(0.038));
        for (double t : {0.3, 0.5, 0.7}) {
            // A side vein ends at 62% of the half-width found where it leaves the rib: 0.155 of
            // the side for t = 0.5.
            const double w = halfWidth(t) * 0.62;
            p.stroke({along(t, 0), along(t + 0.13, w)}, u.s(0.03));
            p.stroke({along(t, 0), along(t + 0.13, -w)}, u.s(0.03));
        }
    });
    return s;
}

Shape ledger(const Unit& u) {
    const Point coin = u(0.68, 0.7);
    Shape s([u](Pen& p) { p.roundRect(u.r(0.1, 0.06, 0.58, 0.74), u.s(0.07)); });
    s.cut([u](Pen& p) {
        for (double y : {0.22, 0.34, 0.46, 0.58})
            p.stroke(u.pts({{0.21, y}, {0.57, y}}), u.s(0.045));
    });
    // Clears a disc out of the page before the smaller coin is added, leaving a ring of 0.055
    // between them. The ruled lines are cut earlier still, because the lowest one would otherwise
    // run across the coin.
    s.cut([=](Pen& p) { p.circle(coin, u.s(0.29)); });
    s.add([=](Pen& p) { p.circle(coin, u.s(0.235)); });
    s.cut([=](Pen& p) {
        p.textInBox("€", true, {coin.x - u.s(0.14), coin.y - u.s(0.12), u.s(0.28), u.s(0.24)});
    });
    return s;
}

Shape column(const Unit& u) {
    Shape s([u](Pen& p) {
        p.roundRect(u.r(0.14, 0.08, 0.72, 0.09), u.s(0.02));
        p.roundRect(u.r(0.22, 0.17, 0.56, 0.08), u.s(0.02));
        p.circle(u(0.23, 0.225), u.s(0.06));
        p.circle(u(0.77, 0.225), u.s(0.06));
        p.rect(u.r(0.29, 0.25, 0.42, 0.53));
        p.roundRect(u.r(0.23, 0.77, 0.54, 0.07), u.s(0.02));
        p.roundRect(u.r(0.14, 0.84, 0.72, 0.09), u.s(0.02));
    });
    s.cut([u](Pen& p) {
        // The four grooves are spaced evenly, about 0.083 apart, and lie symmetrically about 0.5.
        for (double x : {0.375, 0.4583, 0.5417, 0.625})
            p.stroke(u.pts({{x, 0.31}, {x, 0.72}}), u.s(0.034));
    });
    return s;
}

Shape pencil(const Unit& u) {
    const Point tip = u(0.12, 0.88), end = u(0.84, 0.16);
    const double ax = end.x - tip.x, ay = end.y - tip.y;
    const double length = std::hypot(ax, ay);
    const double nx = -ay / length, ny = ax / length;
    const double half = u.s(0.105);
    // As in the leaf, t follows the axis and side is measured across it; here t = 0 is the sharp
    // point.
    auto at = [=](double t, double side) {
        return Point{tip.x + ax * t + nx * side, tip.y + ay * t + ny * side};
    };
    Shape s([=](Pen& p) {
        p.polygon({at(0, 0), at(0.24, half), at(0.24, -half)});
        p.polygon({at(0.24, half), at(0.8, half), at(0.8, -half), at(0.24, -half)});
        p.polygon({at(0.84, half), at(0.96, half), at(0.96, -half), at(0.84, -half)});
        p.circle(at(0.96, 0), half);
    });
    s.cut([=](Pen& p) {
        // Flat caps, with ends 1.3 half-widths out, make the band cross the whole body and leave
        // straight edges.
        p.stroke({at(0.235, half * 1.3), at(0.235, -half * 1.3)}, u.s(0.035), false, false);
        p.stroke({at(0.82, half * 1.3), at(0.82, -half * 1.3)}, u.s(0.035), false, false);
        p.stroke({at(0.36, 0), at(0.74, 0)}, u.s(0.03));
    });
    s.add([=](Pen& p) { p.polygon({at(0, 0), at(0.09, half * 0.37), at(0.09, -half * 0.37)}); });
    // Both stars have to stay clear of the body. This one is centred about 0.33 of the side from
    // the axis, more than the half-width of 0.105 plus its radius of 0.17.
    s.add([u](Pen& p) { p.polygon(starPoints(u(0.27, 0.26), u.s(0.17), u.s(0.045), 4)); });
    s.add([u](Pen& p) { p.polygon(starPoints(u(0.68, 0.7), u.s(0.09), u.s(0.025), 4)); });
    return s;
}

Shape shareNodes(const Unit& u) {
    return Shape([u](Pen& p) {
        // The links run from centre to centre; the wider discs cover their ends.
        p.stroke(u.pts({{0.26, 0.5}, {0.74, 0.2}}), u.s(0.075));
        p.stroke(u.pts({{0.26, 0.5}, {0.74, 0.8}}), u.s(0.075));
        p.circle(u(0.74, 0.2), u.s(0.14));
        p.circle(u(0.26, 0.5), u.s(0.14));
        p.circle(u(0.74, 0.8), u.s(0.14));
    });
}

Shape podium(const Unit& u) {
    Shape s([u](Pen& p) {
        // The three blocks share a bottom edge at 0.92 and stand 0.015 apart, so a change to a
        // block's top needs the opposite change to its height.
        p.roundRect(u.r(0.05, 0.54, 0.29, 0.38), u.s(0.035));
        p.roundRect(u.r(0.355, 0.4, 0.29, 0.52), u.s(0.035));
        p.roundRect(u.r(0.66, 0.63, 0.29, 0.29), u.s(0.035));
        p.polygon(starPoints(u(0.5, 0.2), u.s(0.16), u.s(0.07), 5));
    });
    s.cut([u](Pen& p) { p.textInBox("1", true, u.r(0.43, 0.5, 0.14, 0.2)); });
    return s;
}

Shape house(const Unit& u) {
    Shape s([u](Pen& p) {
        p.rect(u.r(0.66, 0.14, 0.11, 0.24));
        p.stroke(u.pts({{0.1, 0.49}, {0.5, 0.13}, {0.9, 0.49}}), u.s(0.1));
        p.polygon(u.pts({{0.5, 0.13}, {0.86, 0.46}, {0.14, 0.46}}));
        p.roundRect(u.r(0.2, 0.42, 0.6, 0.48), u.s(0.05));
    });
    // The door reaches down to 0.96, past the wall's bottom at 0.9, so its lower rounded corners
    // fall outside the wall and the opening meets the ground squarely.
    s.cut([u](Pen& p) { p.roundRect(u.r(0.415, 0.6, 0.17, 0.36), u.s(0.05)); });
    return s;
}

Shape pauseBars(const Unit& u) {
    return Shape([u](Pen& p) {
        p.roundRect(u.r(0.24, 0.18, 0.18, 0.64), u.s(0.06));
        p.roundRect(u.r(0.58, 0.18, 0.18, 0.64), u.s(0.06));
    });
}

Shape friends(const Unit& u) {
    Shape s([u](Pen& p) {
        p.circle(u(0.67, 0.32), u.s(0.13));
        // From 180 to 360 degrees the pie passes through the top, because angles run clockwise, so
        // this is the upper half of a disc.
        p.pie(u(0.67, 0.84), u.s(0.25), 180, 360);
    });
    // The front figure enlarged by 0.05 is cut from the one behind, then drawn at its real size,
    // which leaves an even gap where they overlap. Adding it before the cut would erase it.
    s.cut([u](Pen& p) {
        p.circle(u(0.38, 0.4), u.s(0.2));
        p.pie(u(0.38, 0.9), u.s(0.35), 180, 360);
    });
    s.add([u](Pen& p) {
        p.circle(u(0.38, 0.4), u.s(0.15));
        p.pie(u(0.38, 0.9), u.s(0.3), 180, 360);
    });
    return s;
}

Shape gear(const Unit& u) {
    Shape s([u](Pen& p) {
        const Point c = u(0.5, 0.5);
        p.circle(c, u.s(0.31));
        for (int i = 0; i < 8; ++i) {
            std::vector<Point> tooth;
            // One tooth pointing up, narrowing outwards. Its inner corners are about 0.264 from
            // the centre, inside the disc of 0.31, so no gap opens at the root.
            for (const auto& [x, y] :
                 {std::pair{-0.085, -0.25}, {0.085, -0.25}, {0.065, -0.45}, {-0.065, -0.45}}) {
                tooth.push_back(rotate({c.x + u.s(x), c.y + u.s(y)}, c, i * 45.0));
            }
            p.polygon(tooth);
        }
    });
    s.cut([u](Pen& p) { p.circle(u(0.5, 0.5), u.s(0.12)); });
    return s;
}

Shape gamepad(const Unit& u) {
    Shape s([u](Pen& p) {
        // The radius is half the height of 0.36, which makes the ends full semicircles.
        p.roundRect(u.r(0.06, 0.28, 0.88, 0.36), u.s(0.18));
        p.circle(u(0.25, 0.6), u.s(0.18));
        p.circle(u(0.75, 0.6), u.s(0.18));
    });
    s.cut([u](Pen& p) {
        p.stroke(u.pts({{0.19, 0.47}, {0.37, 0.47}}), u.s(0.065), false, false);
        p.stroke(u.pts({{0.28, 0.38}, {0.28, 0.56}}), u.s(0.065), false, false);
        p.circle(u(0.68, 0.41), u.s(0.048));
        p.circle(u(0.79, 0.52), u.s(0.048));
    });
    return s;
}

Shape bell(const Unit& u) {
    Shape s([u](Pen& p) {
        p.circle(u(0.5, 0.13), u.s(0.065));
        // The circle spans 0.25 to 0.75, exactly the width of the rectangle below, so the dome
        // runs into the sides without a step.
        p.circle(u(0.5, 0.42), u.s(0.25));
        p.rect(u.r(0.25, 0.42, 0.5, 0.2));
        p.polygon(u.pts({{0.25, 0.6}, {0.75, 0.6}, {0.88, 0.73}, {0.12, 0.73}}));
        p.roundRect(u.r(0.1, 0.69, 0.8, 0.08), u.s(0.04));
    });
    s.add([u](Pen& p) { p.circle(u(0.5, 0.85), u.s(0.085)); });
    return s;
}

Shape speaker(const Unit& u) {
    return Shape([u](Pen& p) {
        p.polygon(u.pts(
            {{0.08, 0.37}, {0.26, 0.37}, {0.48, 0.17}, {0.48, 0.83}, {0.26, 0.63}, {0.08, 0.63}}));
        // Both arcs share a centre, and their radii differ by 0.15, twice the stroke width, so the
        // gap between the bands equals a band.
        p.arc(u(0.5, 0.5), u.s(0.2), -50, 50, u.s(0.075));
        p.arc(u(0.5, 0.5), u.s(0.35), -50, 50, u.s(0.075));
    });
}

Shape musicNote(const Unit& u) {
    return Shape([u](Pen& p) {
        p.ellipse(u(0.29, 0.76), u.s(0.14), u.s(0.105));
        p.ellipse(u(0.73, 0.68), u.s(0.14), u.s(0.105));
        // The stems end flush with the right edge of their ellipses: 0.355 + 0.075 and 0.29 + 0.14
        // are both 0.43. The beam's corners use the outer edges of the two stems, so these numbers
        // have to move together.
        p.rect(u.r(0.355, 0.2, 0.075, 0.56));
        p.rect(u.r(0.795, 0.12, 0.075, 0.56));
        p.polygon(u.pts({{0.355, 0.2}, {0.87, 0.1}, {0.87, 0.25}, {0.355, 0.35}}));
    });
}

Shape megaphone(const Unit& u) {
    return Shape([u](Pen& p) {
        p.polygon(u.pts({{0.22, 0.37}, {0.74, 0.14}, {0.74, 0.86}, {0.22, 0.63}}));
        p.roundRect(u.r(0.7, 0.1, 0.11, 0.8), u.s(0.055));
        p.roundRect(u.r(0.08, 0.35, 0.17, 0.3), u.s(0.045));
        p.polygon(u.pts({{0.3, 0.6}, {0.43, 0.62}, {0.38, 0.88}, {0.27, 0.86}}));
    });
}

Shape listLines(const Unit& u) {
    return Shape([u](Pen& p) {
        for (double y : {0.26, 0.5, 0.74}) {
            p.circle(u(0.16, y), u.s(0.075));
            // Subtracting half the height of 0.11 centres the bar on its dot.
            p.roundRect(u.r(0.3, y - 0.055, 0.6, 0.11), u.s(0.055));
        }
    });
}

Shape calendar(const Unit& u) {
    Shape s([u](Pen& p) { p.roundRect(u.r(0.08, 0.14, 0.84, 0.76), u.s(0.1)); });
    s.cut([u](Pen& p) { p.roundRect(u.r(0.16, 0.38, 0.68, 0.44), u.s(0.05)); });
    s.add([u](Pen& p) {
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 3; ++i)
                p.roundRect(u.r(0.22 + i * 0.2, 0.45 + j * 0.18, 0.16, 0.12), u.s(0.025));
        }
    });
    // These slots go through the frame and are wider than the tabs added next, leaving 0.035 clear
    // on each side. They have to come after the frame and before the tabs.
    s.cut([u](Pen& p) {
        p.roundRect(u.r(0.24, 0.02, 0.16, 0.28), u.s(0.08));
        p.roundRect(u.r(0.6, 0.02, 0.16, 0.28), u.s(0.08));
    });
    s.add([u](Pen& p) {
        p.roundRect(u.r(0.275, 0.05, 0.09, 0.22), u.s(0.045));
        p.roundRect(u.r(0.635, 0.05, 0.09, 0.22), u.s(0.045));
    });
    return s;
}

Shape playTriangle(const Unit& u) {
    return Shape([u](Pen& p) {
        const auto corners = u.pts({{0.36, 0.24}, {0.78, 0.5}, {0.36, 0.76}});
        p.polygon(corners);
        // The closed stroke with its round joins rounds the corners and grows the triangle by 0.06
        // all round, so its point ends at 0.84 rather than 0.78.
        p.stroke(corners, u.s(0.12), true);
    });
}

// Draws several open polylines as one shape. Both the points and the width are fractions of the
// box, and the width is scaled at drawing time, so callers must not pass it through u.s() first.
Shape simpleStrokes(const Unit& u, std::vector<std::vector<std::pair<double, double>>> lines,
                    double width) {
    return Shape([u, lines, width](Pen& p) {
        for (const auto& line : lines) {
            std::vector<Point> points;
            for (const auto& [x, y] : line) points.push_back(u(x, y));
            p.stroke(points, u.s(width));
        }
    });
}

Shape brainIcon(const Unit& u) {
    // The height of 0.77 nearly matches the brain's 130 x 100 grid, which keeps its round parts in
    // proportion, and the offset of 0.115 centres it.
    const Rect box = u.r(0.0, 0.115, 1.0, 0.77);
    Shape s = brainSilhouette(box);
    s.cut([box](Pen& p) {
        // The folds are cut a quarter wider than the standard width, about 0.04 of the side.
        for (const auto& fold : brainFolds(box)) p.stroke(fold, brainFoldWidth(box) * 1.25);
    });
    return s;
}

const std::map<std::string, Builder>& builders() {
    // Built on the first call and shared afterwards. The map keeps its keys sorted, and they are
    // the exact names that glyph() accepts.
    static const std::map<std::string, Builder> table = {
        {"maths", mathsSigns},
        {"english",
         [](const Unit& u) {
             return Shape([u](Pen& p) { p.textInBox("Aa", true, u.r(0.04, 0.2, 0.92, 0.6)); });
         }},
        {"religion", latinCross},
        {"physics", atom},
        {"maltese", malteseCross},
        {"biology", leaf},
        {"accounts", ledger},
        {"history", column},
        {"custom", pencil},
        {"share", shareNodes},
        {"podium", podium},
        {"question",
         [](const Unit& u) {
             return Shape([u](Pen& p) { p.textInBox("?", true, u.r(0.2, 0.12, 0.6, 0.76)); });
         }},
        {"home", house},
        {"pause", pauseBars},
        {"friends", friends},
        {"gear", gear},
        {"gamepad", gamepad},
        {"bell", bell},
        {"speaker", speaker},
        {"music", musicNote},
        {"megaphone", megaphone},
        {"list", listLines},
        {"calendar", calendar},
        {"play", playTriangle},
        {"brain", brainIcon},
        {"tick",
         [](const Unit& u) {
             return simpleStrokes(u, {{{0.2, 0.52}, {0.41, 0.73}, {0.8, 0.31}}}, 0.15);
         }},
        {"cross",
         [](const Unit& u) {
             return simpleStrokes(u, {{{0.27, 0.27}, {0.73, 0.73}}, {{0.73, 0.27}, {0.27, 0.73}}},
                                  0.15);
         }},
        {"plus",
         [](const Unit& u) {
             return simpleStrokes(u, {{{0.2, 0.5}, {0.8, 0.5}}, {{0.5, 0.2}, {0.5, 0.8}}}, 0.16);
         }},
        {"chevron_right",
         [](const Unit& u) {
             return simpleStrokes(u, {{{0.38, 0.18}, {0.69, 0.5}, {0.38, 0.82}}}, 0.14);
         }},
        {"arrow_left",
         [](const Unit& u) {
             return simpleStrokes(
                 u, {{{0.2, 0.5}, {0.8, 0.5}}, {{0.46, 0.22}, {0.2, 0.5}, {0.46, 0.78}}}, 0.085);
         }},
        {"star",
         [](const Unit& u) {
             // Centred below the middle because a five-pointed star reaches 0.48 up but its lower
             // points reach only about 0.39 down.
             return Shape(
                 [u](Pen& p) { p.polygon(starPoints(u(0.5, 0.53), u.s(0.48), u.s(0.2), 5)); });
         }},
        {"sparkle",
         [](const Unit& u) {
             return Shape(
                 [u](Pen& p) { p.polygon(starPoints(u(0.5, 0.5), u.s(0.5), u.s(0.13), 4)); });
         }},
    };
    return table;
}

}  // namespace

// Alternates outer and inner corners, starting with an outer one straight up, and returns points *
// 2 of them without repeating the first. With 5 points the corners are 36 degrees apart.
std::vector<Point> starPoints(Point centre, double outer, double inner, int points) {
    std::vector<Point> out;
    for (int i = 0; i < points * 2; ++i) {
        const double a = -kPi / 2 + kPi * i / points;
        const double r = (i % 2 == 0) ? outer : inner;
        out.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    return out;
}

Shape glyph(const std::string& name, const Rect& box) {
    auto it = builders().find(name);
    // An unknown name throws here, before any shape exists.
    if (it == builders().end()) throw std::runtime_error("no glyph named " + name);
    return it->second(Unit{box});
}

std::vector<std::string> glyphNames() {
    std::vector<std::string> names;
    // Follows the map's order, so the names come out sorted.
    for (const auto& [name, builder] : builders()) names.push_back(name);
    return names;
}

// The brain is laid out on a 130 x 100 grid and stretched to the box.
namespace {
Point brainAt(const Rect& box, double x, double y) {
    return {box.x + x / 130 * box.w, box.y + y / 100 * box.h};
}
// Radii and widths take their scale from the height alone, while positions stretch with both
// sides. The two agree when the box is 1.3 times as wide as it is high.
double brainUnit(const Rect& box) {
    return box.h / 100;
}
}  // namespace

Shape brainSilhouette(const Rect& box) {
    return Shape([box](Pen& p) {
        const double k = brainUnit(box);
        // The ellipse fills the middle and the circles form the bumpy rim. Together they span 1 to
        // 129 across and 0 to 100 down the grid, so the brain nearly fills its box.
        p.ellipse(brainAt(box, 65, 54), 52 * k, 36 * k);
        static constexpr double kBumps[][3] = {
            {29, 35, 22},  {51, 23, 23}, {79, 23, 23}, {101, 35, 22}, {19, 57, 18},
            {111, 57, 18}, {31, 77, 20}, {57, 80, 20}, {84, 79, 20},  {105, 71, 18}};
        for (const auto& b : kBumps) p.circle(brainAt(box, b[0], b[1]), b[2] * k);
    });
}

std::vector<std::vector<Point>> brainFolds(const Rect& box) {
    auto at = [&](double x, double y) { return brainAt(box, x, y); };
    // Wavy folds, not mirrored, so the two halves never read as a face.
    static constexpr double kFolds[][8] = {
        {65, 8, 58, 30, 72, 52, 64, 90},     // the cleft between the halves
        {20, 34, 30, 20, 44, 40, 50, 26},    // left: upper
        {11, 54, 26, 42, 34, 66, 50, 52},    // left: middle
        {24, 76, 36, 62, 44, 86, 55, 72},    // left: lower
        {110, 30, 98, 18, 90, 40, 80, 28},   // right: upper
        {120, 50, 106, 40, 98, 62, 80, 52},  // right: middle
        {106, 78, 96, 64, 86, 86, 76, 74},   // right: lower
    };
    std::vector<std::vector<Point>> folds;
    // Each row is four x, y pairs: the curve starts at the first and ends at the last, and the
    // middle two bend it without lying on it.
    for (const auto& f : kFolds)
        folds.push_back(cubic(at(f[0], f[1]), at(f[2], f[3]), at(f[4], f[5]), at(f[6], f[7])));
    return folds;
}

double brainFoldWidth(const Rect& box) {
    // A box 200 high gives a width of 8.4.
    return 4.2 * brainUnit(box);
}

}  // namespace assetgen
