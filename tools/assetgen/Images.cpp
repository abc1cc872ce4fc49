/*
 * Turns manifest entries into finished pictures. drawImage looks up the entry's kind in a table of
 * drawing routines, bundles painter, asset, manifest and pressed flag into a Context, runs the
 * routine and hands back the painter's surface. The routines read sizes, colours and texts from
 * the asset and paint from back to front, so the order of their fills decides what covers what. A
 * pressed image runs the routine of the picture it refers to with the flag set, which moves,
 * darkens or dims parts of it. Scattered decorations take their numbers from seeded generators, so
 * the same manifest gives the same layout on each run.
 */
#include "Images.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "Glyphs.h"

namespace assetgen {

namespace {

constexpr double kPi = std::numbers::pi;

// Holds references, so it must not outlive the drawImage call that builds it. For a pressed image
// `a` is the normal asset it is derived from, not the pressed entry itself.
struct Context {
    Painter& p;
    const Asset& a;
    const Manifest& m;
    bool pressed;
};

using Routine = std::function<void(Context&)>;

const Color kWhite{1, 1, 1, 1};
const Color kNavyShadow = Color::rgb(8, 4, 30, 0.5);

// Deterministic pseudo-random numbers for scattered decorations.
class Scatter {
public:
    // The product wraps modulo 2^32, which spreads neighbouring seeds far apart; adding 1 makes
    // seed 0 start from state 1.
    explicit Scatter(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    // A linear congruential step that relies on unsigned wrap-around. The low 8 bits, the least
    // random ones in such a generator, are dropped; the other 24 divided by 2^24 give a value from
    // 0 up to but not including 1.
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) / double(1u << 24);
    }
    double between(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    uint32_t state_;
};

// The closure copies its arguments, so the shape stays valid after this function returns and can
// be used for a shadow, an outline and a fill in turn.
Shape roundRectShape(Rect r, double radius) {
    return Shape([=](Pen& pen) { pen.roundRect(r, radius); });
}
Shape circleShape(Point c, double radius) {
    return Shape([=](Pen& pen) { pen.circle(c, radius); });
}

// The band lies inside `outer`. The hole's corner radius shrinks by the same width, so the band
// stays equally thick round the corners: radius 20 and width 2 leave a hole with radius 18. A
// width larger than the radius gives a hole with square corners instead of a negative radius.
Shape roundRectRing(Rect outer, double radius, double width) {
    Shape s = roundRectShape(outer, radius);
    s.cut([=](Pen& pen) { pen.roundRect(outer.inset(width), std::max(0.0, radius - width)); });
    return s;
}

// The radius is that of the outer edge and the band grows inwards. The inner radius is not clamped
// here, so the width has to stay below the radius.
Shape circleRing(Point c, double radius, double width) {
    Shape s = circleShape(c, radius);
    s.cut([=](Pen& pen) { pen.circle(c, radius - width); });
    return s;
}

// ------------------------------------------------------------------ the shared button look
// Raised elements keep the same margin on every side, so their body stays centred on the image.
Rect pressedIn(const Rect& body) {
    // The shift uses the height of the unpressed body. A body 200 x 100 becomes 193 x 96.5 and
    // moves down 2.5, so its top edge drops by 4.25 and its bottom edge ends 0.75 below the old
    // one; the margin round the body must have room for that.
    return body.scaledAboutCentre(0.965).moved(0, body.h * 0.025);
}

// `size` is a scale for the shadow and need not be the body's real size: at 200 the shadow falls 9
// pixels down. Wide bodies pass a multiple of their height or shorter side, so that their length
// does not blow the shadow up.
void castShadow(Painter& p, const Shape& body, double size) {
    p.shadow(body, {0, size * 0.045}, size * 0.035, kNavyShadow);
}

// The gradient spans `body`, so callers pass the rectangle after pressedIn has moved it. Pressed
// colours start nearer to the dark end of the swatch and are darkened once more, which keeps top
// and bottom distinct.
Paint bodyPaint(const Swatch& s, const Rect& body, bool pressed) {
    Color top = mix(s.base, s.light, 0.32), bottom = mix(s.base, s.dark, 0.38);
    if (pressed) {
        top = darker(mix(s.base, s.dark, 0.25), 0.12);
        bottom = darker(mix(s.base, s.dark, 0.55), 0.12);
    }
    return Paint::vertical(body, top, bottom);
}

// A light sheen over the upper half of a raised body.
void sheen(Painter& p, const Shape& body, const Rect& box) {
    // The gradient is set up from `box` but filled through `body`, so the sheen follows round
    // corners. With a box at y 10 and 100 high it fades from y 10 to y 65. It has to be painted
    // after the body's own fill.
    p.fill(body, Paint::linear({0, box.y}, {0, box.y + box.h * 0.55},
                               {{0, kWhite.withAlpha(0.2)}, {1, kWhite.withAlpha(0)}}));
}

// The shade along the top edge of a pressed-in body.
void innerShade(Painter& p, const Shape& body, const Rect& box) {
    // The pressed counterpart of sheen: a raised body gets that one, a sunken body this one, at
    // the same step between body fill and rim.
    p.fill(body, Paint::linear({0, box.y}, {0, box.y + box.h * 0.35},
                               {{0, Color{0, 0, 0, 0.3}}, {1, Color{0, 0, 0, 0}}}));
}

// `size` is that of the whole tile or button, not of the glyph, so the shadow matches the scale of
// its surroundings. Pressing weakens both the shadow and the ink, which makes the emblem look sunk
// with its body.
void emblem(Painter& p, const Shape& shape, double size, Color ink, bool pressed) {
    p.shadow(shape, {0, size * 0.02}, size * 0.012, Color::rgb(0, 0, 0, pressed ? 0.18 : 0.28));
    p.fill(shape, ink, pressed ? 0.88 : 1.0);
}

// ------------------------------------------------------------------ full-screen images
void starfield(Painter& p, int count, uint32_t seed, double alpha) {
    // Each star takes four numbers in a fixed order: x, y, radius, alpha. Adding or removing a
    // draw in the loop shifts every later star and so changes all pictures that use this field.
    Scatter rnd(seed);
    const Rect b = p.bounds();
    for (int i = 0; i < count; ++i) {
        // Braces guarantee that x is drawn before y. As arguments of a function call in
        // parentheses the two draws would have no fixed order, and the picture could differ
        // between compilers.
        const Point at{rnd.between(0, b.w), rnd.between(0, b.h)};
        const double r = rnd.between(0.8, 2.2);
        const double a = rnd.between(0.25, 1.0) * alpha;
        // Every ninth star, beginning with the first, is a four-pointed sparkle: 90 stars include
        // 10 of them. The sparkle is four times the dot's radius, at most 8.8 pixels from centre
        // to tip.
        if (i % 9 == 0) {
            p.fill(Shape([=](Pen& pen) { pen.polygon(starPoints(at, r * 4, r * 0.9, 4)); }),
                   kWhite.withAlpha(a));
        } else {
            p.fill(circleShape(at, r), kWhite.withAlpha(a));
        }
    }
}

// Optional soft lights. Positions are fractions of width and height, but the radius is a fraction
// of the width alone, so the light stays round on any format: at [0.5, 0.2] with radius 0.4 on a
// 1000 x 2000 image gives centre (500, 400) and radius 400. An entry without one of its keys
// throws.
void glows(Context& c) {
    if (!c.a.has("glows")) return;
    for (const auto& g : c.a.json().at("glows")) {
        const Point at{g.at("at").at(0).get<double>() * c.p.width(),
                       g.at("at").at(1).get<double>() * c.p.height()};
        const double radius = g.at("radius").get<double>() * c.p.width();
        const Color colour = c.m.resolve(g.at("colour").get<std::string>());
        // The gradient reaches alpha 0 exactly at the circle's edge, so no outline shows where the
        // light ends.
        c.p.fill(circleShape(at, radius),
                 Paint::radial(at, radius,
                               {{0, colour}, {0.55, colour.fade(0.35)}, {1, colour.withAlpha(0)}}));
    }
}

// Paints in layers: gradient, glows, rings, stars. The gradient is opaque only as far as its
// colours are, and later layers are faint enough to let it through.
void background(Context& c) {
    const auto stops = c.a.colors("gradient");
    // Spaces the colours evenly from 0 to 1, so three land at 0, 0.5 and 1. The division by the
    // number of gaps needs at least two colours.
    std::vector<Stop> gradient;
    for (size_t i = 0; i < stops.size(); ++i)
        gradient.push_back({double(i) / (stops.size() - 1), stops[i]});
    // The end point lies a quarter of the width to the right, so the colour bands run slightly
    // slanted instead of level.
    c.p.fillAll(Paint::linear({0, 0}, {c.p.width() * 0.25, double(c.p.height())}, gradient));
    glows(c);
    // A few faint rings give the sky some depth.
    const double w = c.p.width();
    // Each entry is x, y and radius; x and radius are fractions of the width, y of the height. The
    // first entry names the tuple type and the others take it over. The centres lie near the
    // sides, so parts of the rings run off the image.
    for (const auto& [x, y, r] :
         {std::tuple{0.95, 0.16, 0.42}, {0.02, 0.62, 0.34}, {0.85, 0.9, 0.26}}) {
        c.p.fill(circleRing({x * w, y * c.p.height()}, r * w, 3), kWhite.withAlpha(0.045));
    }
    starfield(c.p, static_cast<int>(c.a.number("stars", 90)), 7, 0.55);
}

// Paints gradient, glows, rays, stars and confetti first and the bar last, because the bar has to
// cover whatever of them reaches into the lowest part.
void endPanel(Context& c) {
    Painter& p = c.p;
    const double w = p.width(), h = p.height();
    const auto stops = c.a.colors("gradient");
    // Takes the first two colours of the list; with fewer than two, at() throws.
    p.fillAll(Paint::vertical(p.bounds(), stops.at(0), stops.at(1)));
    glows(c);
    // Rays of light round the place where the score circle rests.
    const Point centre{w / 2, h * c.a.number("rays_at", 0.42)};
    // Eighteen wedges start 20 degrees apart and are 9 wide, so the second runs from 20 to 29 and
    // the gaps are a little wider than the rays. Each wedge reaches out to the full height, but
    // its light has faded to nothing at 0.7 of it, so the wedge's outer rim stays invisible.
    for (int i = 0; i < 18; ++i) {
        const double from = i * 20.0;
        p.fill(Shape([=](Pen& pen) { pen.pie(centre, h, from, from + 9); }),
               Paint::radial(centre, h * 0.7,
                             {{0, kWhite.withAlpha(0.09)}, {1, kWhite.withAlpha(0)}}));
    }
    starfield(p, 70, 11, 0.5);
    // Confetti in the subject colours.
    Scatter rnd(23);
    // The loop below takes colours in turn by remainder, so this list must not be empty.
    const auto confetti = c.a.colors("confetti");
    for (int i = 0; i < 46; ++i) {
        const Point at{rnd.between(0, w), rnd.between(0, h * 0.8)};
        // Half a turn is enough, since a plain stroke turned by 180 degrees looks the same.
        const double angle = rnd.between(0, 180);
        const Color colour = confetti[i % confetti.size()].withAlpha(0.55);
        const double len = rnd.between(7, 14), thick = rnd.between(3, 5);
        p.fill(Shape([=](Pen& pen) {
                   // Turns the angle into a stroke centred on `at`, with half the length on either
                   // side: length 10 at angle 0 runs from 5 left of the point to 5 right of it.
                   const double a = angle * kPi / 180;
                   pen.stroke({{at.x - std::cos(a) * len / 2, at.y - std::sin(a) * len / 2},
                               {at.x + std::cos(a) * len / 2, at.y + std::sin(a) * len / 2}},
                              thick);
               }),
               colour);
    }
    // The lowest part doubles as the bar behind the counters while a round is played, so it is
    // calm and a little darker, with a bright edge at the bottom.
    const double barTop = h * c.a.number("bar_from", 0.84);
    // The fade starts above the bar's nominal top, so no hard edge cuts the picture. With a height
    // of 1000 and the default 0.84 it runs from y 800 to y 850. The rectangle is a full image
    // height tall and simply runs off the bottom.
    p.fill(roundRectShape({0, barTop - h * 0.04, w, h}, 0),
           Paint::vertical({0, barTop - h * 0.04, w, h * 0.05}, c.a.color("bar").withAlpha(0),
                           c.a.color("bar")));
    // The coloured edge takes the last rows and the faint white line the two rows right above it:
    // at height 1000 and width 6 that is 994 to 1000 and 992 to 994.
    const double edge = c.a.number("edge_width", 6);
    p.fill(roundRectShape({0, h - edge, w, edge}, 0),
           Paint::horizontal(p.bounds(), c.a.color("edge_from"), c.a.color("edge_to")));
    p.fill(roundRectShape({0, h - edge - 2, w, 2}, 0), kWhite.withAlpha(0.25));
}

void flatFill(Context& c) {
    const Color colour = c.a.color("colour");
    // A colour with alpha 0 paints nothing at all, which is how a manifest asks for an empty
    // image.
    if (colour.a > 0) c.p.fillAll(colour);
}

// ------------------------------------------------------------------ panels and lines
void card(Context& c) {
    Painter& p = c.p;
    // `margin_x` falls back to `margin`, and that to 0. With margin 10 and margin_x 24 the body
    // keeps 24 at the sides and 10 above and below.
    Rect body =
        p.bounds().inset(c.a.number("margin_x", c.a.number("margin", 0)), c.a.number("margin", 0));
    // A gentler press than pressedIn: 98.5 % of the size and a fixed 1.5 pixels down. It has to
    // come before the shape is built, because fill, accent, top edge and border are all placed
    // from `body`.
    if (c.pressed) body = body.scaledAboutCentre(0.985).moved(0, 1.5);
    const double radius = c.a.number("radius", 0);
    const Shape shape = roundRectShape(body, radius);
    if (c.a.flag("shadow", false) && !c.pressed)
        castShadow(p, shape, std::min(body.w, body.h) * 1.4);
    // Needs at least one colour. One gives a flat card, two a gradient; further ones are not used.
    auto fills = c.a.colors("fill");
    if (c.pressed) {
        // The border colour, or black without one, tints the pressed fill. The tint first takes on
        // the fill's own alpha, so the mix is between two equally see-through colours and a
        // translucent card does not turn solid.
        const Color tint = c.a.color("border", "#000000");
        for (Color& f : fills) f = darker(mix(f, tint.withAlpha(f.a), 0.4), 0.14);
    }
    const bool across = c.a.text("direction", "vertical") == "horizontal";
    if (fills.size() == 1) {
        p.fill(shape, fills[0]);
    } else {
        p.fill(shape, across ? Paint::horizontal(body, fills[0], fills[1])
                             : Paint::vertical(body, fills[0], fills[1]));
    }
    if (c.pressed) innerShade(p, shape, body);
    if (c.a.has("accent")) {
        const double stripe = c.a.number("accent_width", 8);
        // The stripe is the card's whole outline cut down to its left end, so it follows the round
        // corners instead of sticking out of them.
        Shape accent = roundRectShape(body, radius);
        accent.clip([=](Pen& pen) { pen.rect({body.x, body.y, stripe, body.h}); });
        p.fill(accent, c.a.color("accent"));
    }
    if (c.a.has("edge_top"))
        p.fill(roundRectShape({body.x, body.y, body.w, c.a.number("edge_width", 2)}, 0),
               c.a.color("edge_top"));
    // Drawn last so that it covers the ends of the accent and the top edge. The ring lies inside
    // the body and does not make the card larger.
    if (c.a.has("border")) {
        const double bw = c.a.number("border_width", 2);
        Color border = c.a.color("border");
        if (c.pressed) border = darker(border, 0.2);
        p.fill(roundRectRing(body, radius, bw), border);
    }
}

// A horizontal rule that fades out over the first and last fifth of its width, with an optional
// gap in the middle for coloured dots.
void line(Context& c) {
    Painter& p = c.p;
    const double w = p.width(), h = p.height();
    const double thickness = c.a.number("thickness", 3);
    const Color colour = c.a.color("colour");
    const Rect band{0, (h - thickness) / 2, w, thickness};
    Shape shape = roundRectShape(band, thickness / 2);
    const bool dots = c.a.has("dots");
    // The gap is 5.2 image heights wide, 2.6 to each side. Three dots reach 1.9 heights from the
    // middle (1.5 spacing plus 0.4 radius), which leaves 0.7 free on each side; a fourth would
    // already touch the line. The cut must be made before the fill.
    if (dots) shape.cut([=](Pen& pen) { pen.roundRect({w / 2 - h * 2.6, 0, h * 5.2, h}, 0); });
    p.fill(shape,
           Paint::linear(
               {0, 0}, {w, 0},
               {{0, colour.withAlpha(0)}, {0.2, colour}, {0.8, colour}, {1, colour.withAlpha(0)}}));
    if (dots) {
        const auto colours = c.a.colors("dots");
        for (size_t i = 0; i < colours.size(); ++i) {
            // Centres the row whatever its length: three dots sit at -1.5, 0 and 1.5 heights from
            // the middle, two at -0.75 and 0.75.
            const double x = w / 2 + (double(i) - (colours.size() - 1) / 2.0) * h * 1.5;
            p.fill(circleShape({x, h / 2}, h * 0.4), colours[i]);
        }
    }
}

// ------------------------------------------------------------------ text images
struct TextStyle {
    FontStyle font;
    Paint paint = kWhite;
    bool shadow = true;
    // Zero means no outline; drawTextLines then skips that step and the colour below has no
    // effect.
    double outline = 0;
    Color outlineColour = kNavyShadow;
};

// Lines of text centred on the image, capitals centred on each line's slot.
double drawTextLines(Painter& p, const std::vector<std::string>& lines, const TextStyle& style,
                     HAlign align, double padX) {
    // textStyleOf uses the same factor when it shrinks text to the image height. Change both
    // together, or text that was found to fit will spill over.
    const double lineHeight = style.font.size * 1.22;
    // Centres the block of slots. Two lines of size 30 on a height of 100 take 73.2, so the block
    // starts at 13.4 and the line middles fall at 31.7 and 68.3.
    const double top = p.height() / 2.0 - lineHeight * lines.size() / 2.0;
    double widest = 0;
    // Starts empty and collects all lines in one shape. Shadow and outline are then painted once
    // beneath the whole text; painted line by line, the shadow of one line could fall on the
    // letters of its neighbour.
    Shape shape([](Pen&) {});
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string text = lines[i];
        widest = std::max(widest, p.measure(text, style.font).width);
        // Only left and right alignment use `padX`; centred text takes the middle of the image
        // whatever the padding.
        const double x = align == HAlign::Left    ? padX
                         : align == HAlign::Right ? p.width() - padX
                                                  : p.width() / 2.0;
        const Point anchor{x, top + lineHeight * (i + 0.5)};
        const FontStyle font = style.font;
        shape.add([=](Pen& pen) { pen.text(text, font, anchor, align, VAlign::CapMiddle); });
    }
    const double size = style.font.size;
    if (style.shadow) p.shadow(shape, {0, size * 0.06}, size * 0.05, kNavyShadow);
    if (style.outline > 0) p.outline(shape, style.outline, style.outlineColour);
    p.fill(shape, style.paint);
    // The width of the longest line, without shadow or outline; title sizes its bar by it.
    return widest;
}

// Keeps empty lines: "a\n\nb" gives "a", "" and "b", a trailing line break adds an empty last
// line, and an empty text gives one empty line. The result therefore holds at least one entry, and
// the later sums over lines need no special case.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// Settles the size first, by width and then by height, because the gradient's extent and the
// default outline width are both derived from the final size.
TextStyle textStyleOf(Context& c, const std::vector<std::string>& lines) {
    TextStyle style;
    style.font = FontStyle{c.a.number("font_size", 30), c.a.flag("bold", true)};
    const double pad = c.a.number("padding", 6);
    // Each line starts from the font the line before it left, so all lines end up with one common
    // size.
    for (const std::string& l : lines) style.font = c.p.fit(l, style.font, c.p.width() - 2 * pad);
    // Width is settled by now; the loop below goes down in half steps until the height fits too.
    // Three lines of size 30 need 109.8, so on a height of 100 the size drops to 27, which needs
    // 98.82. It stops at a size of 8 or less even if the text is still too tall.
    const double lineHeight = style.font.size * 1.22;
    while (lineHeight * lines.size() > c.p.height() && style.font.size > 8) style.font.size -= 0.5;
    if (c.a.has("gradient")) {
        const auto g = c.a.colors("gradient");
        // The gradient covers about the height of the capitals rather than the image, so both end
        // colours show in the letters. One line of size 50 on a height of 100 gets it from y 30 to
        // y 70. Left edge and width can be 0 because a vertical gradient depends on y alone.
        const double capTop = c.p.height() / 2.0 - style.font.size * 0.4 * lines.size();
        style.paint =
            Paint::vertical({0, capTop, 0, style.font.size * 0.8 * lines.size()}, g.at(0), g.at(1));
    } else {
        style.paint = c.a.color("colour", "#FFFFFF");
    }
    style.shadow = c.a.flag("shadow", true);
    if (c.a.has("outline")) {
        // The default follows the fitted size, so shrunk text gets a thinner outline.
        style.outline = c.a.number("outline_width", style.font.size * 0.08);
        style.outlineColour = c.a.color("outline");
    }
    return style;
}

void textImage(Context& c) {
    const auto lines = splitLines(c.a.text("text"));
    const TextStyle style = textStyleOf(c, lines);
    const std::string align = c.a.text("align", "centre");
    // Any alignment other than "left" comes out centred. The padding and its default of 6 must
    // match those in textStyleOf, where the same number limits the width of the text.
    drawTextLines(c.p, lines, style, align == "left" ? HAlign::Left : HAlign::Centre,
                  c.a.number("padding", 6));
    if (c.a.has("sparkles")) {
        Scatter rnd(5);
        const auto colours = c.a.colors("sparkles");
        for (int i = 0; i < 6; ++i) {
            // Sparkles alternate between a strip at the left and one at the right, so the middle
            // stays free for the text. Either branch draws a single number, which keeps the
            // sequence the same length for both sides.
            const bool left = i % 2 == 0;
            const Point at{left ? rnd.between(0.02, 0.13) * c.p.width()
                                : rnd.between(0.87, 0.98) * c.p.width(),
                           rnd.between(0.15, 0.85) * c.p.height()};
            const double r = rnd.between(0.05, 0.1) * c.p.height();
            c.p.fill(Shape([=](Pen& pen) { pen.polygon(starPoints(at, r, r * 0.3, 4)); }),
                     colours[i % colours.size()]);
        }
    }
}

// One line of text lifted above the middle, with a short bar beneath it. A line break is not split
// here, unlike in textImage.
void title(Context& c) {
    const Swatch& s = c.a.swatch("swatch");
    const std::string text = c.a.text("text");
    TextStyle style;
    style.font = c.p.fit(text, FontStyle{c.a.number("font_size", 56), true}, c.p.width() - 12);
    const double size = style.font.size;
    const double mid = c.p.height() * 0.42;
    // drawTextLines centres on the image, so the painter is shifted to bring that centre to `mid`:
    // on a height of 100 the text moves up 8, from 50 to 42. While the shift is active coordinates
    // are the unshifted ones, which is why the gradient is built round half the height and not
    // round `mid`.
    c.p.setTransform({1, 1, 0, mid - c.p.height() / 2.0});
    style.paint = Paint::vertical({0, c.p.height() / 2.0 - size * 0.38, 0, size * 0.76}, s.light,
                                  mix(s.light, s.base, 0.45));
    style.outline = size * 0.045;
    style.outlineColour = darker(s.dark, 0.55).withAlpha(0.8);
    const double width = drawTextLines(c.p, {text}, style, HAlign::Centre, 0);
    // The bar is placed from `mid` in plain image coordinates, so the shift has to be undone
    // first.
    c.p.setTransform({});
    // The bar runs under the text, clear of its descenders.
    const TextMetrics metrics = c.p.measure(text, style.font);
    const Swatch& bar = c.a.has("bar") ? c.a.swatch("bar") : s;
    // About a third of the text's width within fixed limits: text 300 wide gives a bar of 96, text
    // 100 wide is raised to 56 and text 600 wide is held at 150.
    const double barWidth = std::clamp(width * 0.32, 56.0, 150.0),
                 barHeight = std::max(5.0, size * 0.1);
    // Goes down from the middle of the capitals by half their height to the baseline, then past
    // most of the descent and 2 pixels more.
    const double barTop = mid + metrics.capHeight / 2 + metrics.descent * 0.85 + 2;
    const Rect barRect{(c.p.width() - barWidth) / 2, barTop, barWidth, barHeight};
    c.p.fill(roundRectShape(barRect, barHeight / 2),
             Paint::horizontal(barRect, bar.light, bar.base));
}

// Lays out all paragraphs, shrinks the type until the whole column fits the height, then paints
// the last layout centred vertically.
void aboutText(Context& c) {
    Painter& p = c.p;
    const auto& blocks = c.a.json().at("paragraphs");
    const Color heading = c.a.color("heading_colour"), body = c.a.color("colour", "#FFFFFF");
    const double pad = c.a.number("padding", 10);
    double bodySize = c.a.number("font_size", 23);
    struct Line {
        std::string text;
        FontStyle font;
        Color colour;
        double gapBefore;
        bool centred;
    };
    std::vector<Line> lines;
    double total = 0;
    // The text is wrapped anew for each size, since line breaks move when letters shrink. Forty
    // tries of half a point each bound the loop; if none fits, the smallest layout tried is the
    // one painted.
    for (int attempt = 0; attempt < 40; ++attempt) {
        lines.clear();
        const FontStyle bodyFont{bodySize, false}, headFont{bodySize * 1.2, true};
        for (const auto& block : blocks) {
            const bool centred = block.value("centred", false);
            // Must be read before the heading is added, since afterwards the list is no longer
            // empty and the first block would get a gap above it.
            const bool first = lines.empty();
            if (block.contains("heading")) {
                lines.push_back({block.at("heading").get<std::string>(), headFont, heading,
                                 first ? 0 : bodySize * 0.9, centred});
            }
            bool firstBodyLine = true;
            for (const std::string& l :
                 p.wrap(block.at("body").get<std::string>(), bodyFont, p.width() - 2 * pad)) {
                // Only the first line of a body can have a gap. At size 20 it is 5 below its own
                // heading, 18 below an earlier block when there is no heading, and 0 at the very
                // top; the following lines get 0.
                const double gap = firstBodyLine ? (block.contains("heading")
                                                        ? bodySize * 0.25
                                                        : (lines.empty() ? 0 : bodySize * 0.9))
                                                 : 0;
                lines.push_back({l, bodyFont, body, gap, centred});
                firstBodyLine = false;
            }
        }
        total = 0;
        // The factor 1.36 is the slot height per line and is used again when painting. The two
        // must agree, or the column is no longer centred and the check against the height is
        // wrong.
        for (const Line& l : lines) total += l.gapBefore + l.font.size * 1.36;
        if (total <= p.height()) break;
        bodySize -= 0.5;
    }
    double y = (p.height() - total) / 2;
    for (const Line& l : lines) {
        y += l.gapBefore;
        const double slot = l.font.size * 1.36;
        const Point anchor{l.centred ? p.width() / 2.0 : pad, y + slot / 2};
        const Line copy = l;
        const Shape shape([=](Pen& pen) {
            pen.text(copy.text, copy.font, anchor, copy.centred ? HAlign::Centre : HAlign::Left,
                     VAlign::CapMiddle);
        });
        p.shadow(shape, {0, 1.5}, 1.5, kNavyShadow);
        p.fill(shape, l.colour);
        y += slot;
    }
}

// ------------------------------------------------------------------ buttons
void subjectTile(Context& c) {
    Painter& p = c.p;
    const Swatch& s = c.a.swatch("swatch");
    const double size = std::min(p.width(), p.height());
    // The body keeps a margin of 6 % of the shorter side, where the shadow of the raised state
    // falls. Everything after the press step is measured from the moved body.
    Rect body = p.bounds().inset(size * 0.06);
    if (c.pressed) body = pressedIn(body);
    const double radius = body.w * 0.22;
    const Shape shape = roundRectShape(body, radius);
    if (!c.pressed) castShadow(p, shape, size);
    p.fill(shape, bodyPaint(s, body, c.pressed));
    // Soft bubbles in the top corner, kept inside the tile.
    Shape bubbles([=](Pen& pen) {
        // One circle sits near the top right; the other has its centre just below the bottom edge
        // at the left. Both stick out of the tile until the clip below trims them to its outline.
        pen.circle(body.at(0.88, 0.1), body.w * 0.3);
        pen.circle(body.at(0.12, 1.02), body.w * 0.2);
    });
    bubbles.clip([=](Pen& pen) { pen.roundRect(body, radius); });
    p.fill(bubbles, kWhite.withAlpha(c.pressed ? 0.05 : 0.09));
    if (c.pressed) {
        innerShade(p, shape, body);
    } else {
        sheen(p, shape, body);
    }
    p.fill(roundRectRing(body, radius, size * 0.012), kWhite.withAlpha(c.pressed ? 0.12 : 0.3));
    // Uses the largest centred square, so the emblem keeps its proportions on a tile that is wider
    // than high.
    const Rect box = body.centredSquare().scaledAboutCentre(0.58);
    emblem(p, glyph(c.a.text("emblem"), box), size, s.ink, c.pressed);
}

// Draws a button in one of two looks: "ghost" is a translucent pane with white ink, anything else
// takes body and ink from a swatch. Icons are placed next, and the label gets the space they
// leave.
void button(Context& c) {
    Painter& p = c.p;
    const bool ghost = c.a.text("style", "primary") == "ghost";
    const double margin = c.a.number("margin", p.height() * 0.1);
    Rect body = p.bounds().inset(margin);
    if (c.pressed) body = pressedIn(body);
    // Roundness 1 gives half circles at both ends, 0 gives square corners.
    const double radius = body.h / 2 * c.a.number("roundness", 1.0);
    const Shape shape = roundRectShape(body, radius);
    Color ink = kWhite;
    // The ghost look reads no swatch, here or further down, so such an asset does not need one.
    if (ghost) {
        if (!c.pressed) p.shadow(shape, {0, body.h * 0.06}, body.h * 0.06, kNavyShadow.fade(0.6));
        p.fill(shape, c.pressed ? Color{0.02, 0.0, 0.1, 0.3} : kWhite.withAlpha(0.16));
        if (!c.pressed) sheen(p, shape, body);
        p.fill(roundRectRing(body, radius, 2.5), kWhite.withAlpha(c.pressed ? 0.22 : 0.45));
        if (c.pressed) ink = kWhite.withAlpha(0.78);
    } else {
        const Swatch& s = c.a.swatch("swatch");
        ink = s.ink;
        if (!c.pressed) castShadow(p, shape, body.h * 1.6);
        p.fill(shape, bodyPaint(s, body, c.pressed));
        if (c.pressed) {
            innerShade(p, shape, body);
        } else {
            sheen(p, shape, body);
        }
        p.fill(roundRectRing(body, radius, 2), kWhite.withAlpha(c.pressed ? 0.12 : 0.3));
    }
    // The span free for the label, 28 % of the body height in from both ends at first. An icon at
    // either side moves its end of the span inwards, so the icons must be handled before the
    // label.
    double left = body.x + body.h * 0.28, right = body.right() - body.h * 0.28;
    if (c.a.has("icon")) {
        const std::string icon = c.a.text("icon");
        if (c.a.flag("icon_disc", false)) {
            const double d = body.h * 0.7;
            const Point centre{body.x + body.h * 0.5, body.centre().y};
            // With a disc the colours are swapped: the disc takes the ink and the glyph the body
            // colour, or the night colour on a ghost button, which has no solid body colour of its
            // own.
            p.fill(circleShape(centre, d / 2), ink.fade(c.pressed ? 0.85 : 1.0));
            const Color onDisc = ghost ? c.m.resolve("night") : c.a.swatch("swatch").base;
            p.fill(
                glyph(icon, Rect{centre.x - d / 2, centre.y - d / 2, d, d}.scaledAboutCentre(0.62)),
                onDisc);
            left = centre.x + d / 2;
        } else {
            const double d = body.h * c.a.number("icon_size", 0.52);
            const Rect box{body.x + body.h * c.a.number("icon_inset", 0.3), body.centre().y - d / 2,
                           d, d};
            emblem(p, glyph(icon, box), body.h * 1.2, ink, c.pressed);
            left = box.right();
        }
    }
    if (c.a.has("icon_right")) {
        const double d = body.h * 0.34;
        const Rect box{body.right() - body.h * 0.3 - d, body.centre().y - d / 2, d, d};
        emblem(p, glyph(c.a.text("icon_right"), box), body.h * 1.2, ink.fade(0.9), c.pressed);
        right = box.x;
    }
    if (c.a.has("label")) {
        const std::string label = c.a.text("label");
        // Keeps a tenth of the body height free at each end of the span. A 300 x 60 body at x 10
        // with a default icon has the icon from 28 to 59.2, so the span is 59.2 to 293.2, the
        // label may be 222 wide and is centred at 176.2, right of the button's middle.
        const FontStyle font = p.fit(label, FontStyle{c.a.number("font_size", body.h * 0.4), true},
                                     right - left - body.h * 0.2);
        const Point anchor{(left + right) / 2, body.centre().y};
        const Shape text(
            [=](Pen& pen) { pen.text(label, font, anchor, HAlign::Centre, VAlign::CapMiddle); });
        p.shadow(text, {0, font.size * 0.05}, font.size * 0.04, Color::rgb(0, 0, 0, 0.25));
        p.fill(text, ink);
    }
}

void bubble(Context& c) {
    Painter& p = c.p;
    const double size = std::min(p.width(), p.height());
    const bool shadow = c.a.flag("shadow", true);
    Point centre = p.bounds().centre();
    // A bubble with a shadow leaves 8 % of the size free round the circle, one without leaves 2 %:
    // at size 100 the radius is 42 or 48.
    double r = size / 2 - size * (shadow ? 0.08 : 0.02);
    if (c.pressed) {
        // The radius shrinks first and the shift uses the smaller value: 42 becomes 40.53 and the
        // circle moves down by about 2.03. Body, box, gloss and glyph are all placed from the
        // changed values.
        r *= 0.965;
        centre.y += r * 0.05;
    }
    const Shape body = circleShape(centre, r);
    const Rect box{centre.x - r, centre.y - r, 2 * r, 2 * r};
    const Swatch& s = c.a.swatch("swatch");
    // In the light style the body is white to pale violet, and the swatch's base colour serves for
    // the rim and the glyph instead.
    const bool light = c.a.text("style", "solid") == "light";
    if (shadow && !c.pressed) castShadow(p, body, size);
    if (light) {
        p.fill(body,
               Paint::vertical(box, c.pressed ? Color::rgb(205, 200, 230) : kWhite,
                               c.pressed ? Color::rgb(170, 160, 210) : Color::rgb(226, 220, 255)));
    } else {
        p.fill(body, bodyPaint(s, box, c.pressed));
    }
    if (c.pressed) {
        innerShade(p, body, box);
    } else {
        Shape gloss([=](Pen& pen) {
            pen.ellipse({centre.x, centre.y - r * 0.5}, r * 0.66, r * 0.36);
        });
        gloss.clip([=](Pen& pen) { pen.circle(centre, r); });
        // The highlight fades over the ellipse's own height: it starts at the ellipse's top, 0.86
        // of the radius above the centre, and is gone close to its lower edge.
        p.fill(gloss, Paint::vertical({0, centre.y - r * 0.86, 0, r * 0.7},
                                      kWhite.withAlpha(light ? 0.5 : 0.3), kWhite.withAlpha(0)));
    }
    p.fill(circleRing(centre, r, size * (shadow ? 0.025 : 0.05)),
           light ? s.base.withAlpha(0.35) : kWhite.withAlpha(c.pressed ? 0.4 : 0.85));
    // The glyph's square has the radius as its side at the default setting, half the width of the
    // circle.
    const double g = r * c.a.number("glyph_size", 1.0);
    const Color ink = light ? s.base : s.ink;
    emblem(p, glyph(c.a.text("glyph"), {centre.x - g / 2, centre.y - g / 2, g, g}), size, ink,
           c.pressed);
}

void backArrow(Context& c) {
    Painter& p = c.p;
    // The screens draw this image at 70 % of its width and 60 % of its height, so it is drawn
    // stretched here by the inverse and looks round on screen.
    const double sx = c.a.json().at("drawn_scale").at(0).get<double>();
    const double sy = c.a.json().at("drawn_scale").at(1).get<double>();
    // From here on coordinates are in on-screen units, and multiplying width and height by the
    // scales gives the size on screen. A 100 x 100 image drawn at 0.7 and 0.6 has 70 x 60 units,
    // so `side` is 60 and the circle is centred at (30, 30), which is pixel (42.9, 50). Both
    // scales must be greater than zero.
    p.setTransform({1 / sx, 1 / sy, 0, 0});
    const double side = std::min(p.width() * sx, p.height() * sy);
    // The circle sits at the top left of the on-screen area; any spare room lies to the right or
    // below.
    Point centre{side / 2, side / 2};
    double r = side * 0.45;
    if (c.pressed) {
        r *= 0.95;
        centre.y += side * 0.02;
    }
    const Shape body = circleShape(centre, r);
    p.fill(body, c.pressed ? Color{0.02, 0, 0.1, 0.3} : kWhite.withAlpha(0.16));
    p.fill(circleRing(centre, r, side * 0.03), kWhite.withAlpha(c.pressed ? 0.25 : 0.5));
    const double g = r * 1.1;
    const Shape arrow = glyph("arrow_left", {centre.x - g / 2, centre.y - g / 2, g, g});
    if (!c.pressed) p.shadow(arrow, {0, side * 0.02}, side * 0.02, kNavyShadow);
    p.fill(arrow, kWhite.withAlpha(c.pressed ? 0.75 : 1.0));
    p.setTransform({});
}

// One row of a settings list: a translucent pane, a coloured disc with an icon at the left and a
// label beside it. It has no pressed look.
void optionRow(Context& c) {
    Painter& p = c.p;
    const Rect body = p.bounds().inset(3);
    const double radius = body.h * 0.3;
    p.fill(roundRectShape(body, radius), kWhite.withAlpha(0.1));
    p.fill(roundRectRing(body, radius, 2), kWhite.withAlpha(0.18));
    const Swatch& s = c.a.swatch("swatch");
    const double r = body.h * 0.3;
    const Point centre{body.x + body.h * 0.5, body.centre().y};
    const Rect disc{centre.x - r, centre.y - r, 2 * r, 2 * r};
    p.fill(circleShape(centre, r), bodyPaint(s, disc, false));
    p.fill(glyph(c.a.text("icon"), disc.scaledAboutCentre(0.6)), s.ink);
    const std::string label = c.a.text("text");
    const double left = centre.x + r + body.h * 0.22;
    // The switch sits on the right end, so the label keeps clear of the last quarter.
    const FontStyle font =
        p.fit(label, FontStyle{c.a.number("font_size", 30), true}, body.w * 0.72 - left);
    const Shape text([=](Pen& pen) {
        pen.text(label, font, {left, centre.y}, HAlign::Left, VAlign::CapMiddle);
    });
    p.shadow(text, {0, 1.5}, 1.5, kNavyShadow);
    p.fill(text, kWhite);
}

// ------------------------------------------------------------------ circles and frames
void scoreCircle(Context& c) {
    // Built from discs laid on top of each other: the coloured one first, then a white one of 80 %
    // on top, so that just a rim of colour remains.
    Painter& p = c.p;
    const Swatch& s = c.a.swatch("swatch");
    const double size = std::min(p.width(), p.height());
    const Point centre = p.bounds().centre();
    const double r = size / 2 - size * 0.06;
    const Rect box{centre.x - r, centre.y - r, 2 * r, 2 * r};
    castShadow(p, circleShape(centre, r), size * 0.8);
    p.fill(circleShape(centre, r),
           Paint::vertical(box, mix(s.base, s.light, 0.45), mix(s.base, s.dark, 0.35)));
    // A highlight at the upper left. At 0.9 of the radius it runs along the middle of the rim,
    // which reaches from 0.8 to 1.
    p.fill(Shape([=](Pen& pen) { pen.arc(centre, r * 0.9, 200, 255, size * 0.03); }),
           kWhite.withAlpha(0.45));
    const double inner = r * 0.8;
    p.fill(circleShape(centre, inner), Paint::vertical(box, kWhite, mix(kWhite, s.light, 0.25)));
    p.fill(circleRing(centre, inner * 0.93, size * 0.012), s.base.withAlpha(0.35));
}

void overallCircle(Context& c) {
    Painter& p = c.p;
    const double size = std::min(p.width(), p.height());
    const Point centre = p.bounds().centre();
    const double r = size / 2 - size * 0.05;
    const Rect box{centre.x - r, centre.y - r, 2 * r, 2 * r};
    castShadow(p, circleShape(centre, r), size * 0.7);
    const auto ring = c.a.colors("ring");
    // Segments start at the top and follow each other clockwise. Nine colours give 40 degrees
    // each, and 1.2 degrees taken off both ends leaves a gap of 2.4: the first runs from -88.8 to
    // -51.2.
    const double step = 360.0 / ring.size();
    for (size_t i = 0; i < ring.size(); ++i) {
        const double from = -90 + step * i;
        p.fill(Shape([=](Pen& pen) { pen.pie(centre, r, from + 1.2, from + step - 1.2); }),
               ring[i]);
    }
    const double inner = r * 0.84;
    const Swatch& night = c.m.swatch(c.a.text("swatch", "night"));
    // The wedges reach to the centre, and this disc covers all but their outer ends. Being 2
    // pixels larger than the face painted next, it also shows as a thin dark line between face and
    // ring.
    p.fill(circleShape(centre, inner + 2), night.dark);
    p.fill(circleShape(centre, inner), Paint::vertical(box, night.light, night.base));
    p.fill(circleRing(centre, inner, 2), kWhite.withAlpha(0.18));
    // Labels are optional: the first goes above the middle, the second below it, and further ones
    // are not drawn. The space between is left empty.
    const auto labels = c.a.texts("labels");
    const FontStyle font{size * 0.075, true};
    if (labels.size() >= 1) {
        p.fill(Shape([=](Pen& pen) {
                   pen.text(labels[0], font, {centre.x, centre.y - inner * 0.6}, HAlign::Centre,
                            VAlign::CapMiddle);
               }),
               kWhite.withAlpha(0.75));
    }
    if (labels.size() >= 2) {
        p.fill(Shape([=](Pen& pen) {
                   pen.text(labels[1], font, {centre.x, centre.y + inner * 0.6}, HAlign::Centre,
                            VAlign::CapMiddle);
               }),
               kWhite.withAlpha(0.75));
    }
}

// A colour wheel that starts at the top. The loop runs one step past the end and the remainder
// brings back the first colour, so three names give stops at 0, 1/3, 2/3 and 1 with the same
// colour at both ends, and no seam shows at the top. At least one name is needed.
Paint rainbow(const Manifest& m, Point centre, const std::vector<std::string>& names) {
    std::vector<Stop> stops;
    for (size_t i = 0; i <= names.size(); ++i) {
        stops.push_back({double(i) / names.size(), m.resolve(names[i % names.size()])});
    }
    return Paint::conic(centre, -90, stops);
}

void pictureFrame(Context& c) {
    Painter& p = c.p;
    const Rect outer = p.bounds();
    const double size = std::min(outer.w, outer.h);
    // The square picture beneath is drawn at 1.22 / 1.3 of the frame, so the outer corners must
    // stay tight for the border to cover the picture's corners.
    const double corner = size * c.a.number("corner", 0.09);
    const Rect hole = outer.scaledAboutCentre(c.a.number("hole", 0.7));
    const double holeCorner = size * c.a.number("hole_corner", 0.15);
    Shape border = roundRectShape(outer, corner);
    // The hole is cut out of the shape rather than painted over, so the picture beneath shows
    // through it.
    border.cut([=](Pen& pen) { pen.roundRect(hole, holeCorner); });
    if (c.a.has("rainbow")) {
        p.fill(border, rainbow(c.m, outer.centre(), c.a.texts("rainbow")));
    } else {
        const Swatch& s = c.a.swatch("swatch");
        p.fill(border, Paint::linear({outer.x, outer.y}, {outer.right(), outer.bottom()},
                                     {{0, mix(s.base, s.light, 0.4)},
                                      {0.55, s.base},
                                      {1, mix(s.base, s.dark, 0.5)}}));
    }
    p.fill(roundRectRing(outer, corner, size * 0.018), kWhite.withAlpha(0.28));
    // A negative inset enlarges the rectangle by the width of the ring, which puts the ring's
    // inner edge exactly on the hole. At size 200 with the default hole the ring is 150 wide
    // outside and 140 inside, the width of the hole.
    p.fill(roundRectRing(hole.inset(-size * 0.025), holeCorner + size * 0.025, size * 0.025),
           kWhite.withAlpha(0.9));
    // A small sparkle on the top-right corner.
    const Point at{outer.right() - size * 0.075, outer.y + size * 0.075};
    p.fill(Shape([=](Pen& pen) { pen.polygon(starPoints(at, size * 0.06, size * 0.017, 4)); }),
           kWhite.withAlpha(0.8));
}

void avatar(Context& c) {
    Painter& p = c.p;
    const Rect box = p.bounds();
    const double size = std::min(box.w, box.h);
    const double corner = size * c.a.number("corner", 0.2);
    const auto fill = c.a.colors("fill");
    p.fill(roundRectShape(box, corner), Paint::vertical(box, fill.at(0), fill.at(1)));
    // Head and shoulders are one shape and share one shadow. The centre of the shoulder ellipse
    // lies almost on the bottom edge, so about half of it hangs out of the tile and has to be
    // clipped to the round corners.
    Shape person([=](Pen& pen) {
        pen.circle(box.at(0.5, 0.4), size * 0.19);
        pen.ellipse(box.at(0.5, 0.99), size * 0.37, size * 0.33);
    });
    person.clip([=](Pen& pen) { pen.roundRect(box, corner); });
    Shape neckGap([=](Pen& pen) { pen.circle(box.at(0.5, 0.4), size * 0.235); });
    neckGap.clip([=](Pen& pen) { pen.ellipse(box.at(0.5, 0.99), size * 0.37, size * 0.33); });
    const Color figure = c.a.color("figure");
    p.shadow(person, {0, size * 0.02}, size * 0.02, Color::rgb(40, 40, 110, 0.25));
    p.fill(person, figure);
    p.fill(neckGap, fill.at(1).withAlpha(0.55));
    p.fill(Shape([=](Pen& pen) { pen.circle(box.at(0.5, 0.4), size * 0.19); }), figure);
}

void timeCircle(Context& c) {
    Painter& p = c.p;
    const double size = std::min(p.width(), p.height());
    const Point centre = p.bounds().centre();
    const double r = size / 2 - size * 0.03;
    const double ring = size * 0.1;
    const Color accent = c.a.color("accent"), trail = c.a.color("trail");
    p.fill(circleShape(centre, r), c.m.resolve("night.dark").withAlpha(0.9));
    p.fill(circleRing(centre, r, ring), kWhite.withAlpha(0.1));
    // A comet runs round the ring: its bright head and fading tail show the dial turning.
    const int pieces = 48;
    const double sweep = 200;
    for (int i = 0; i < pieces; ++i) {
        // The tail begins 200 degrees behind the top and the last piece ends there, so the comet
        // appears to move clockwise. Each piece covers about 4.17 degrees and is drawn 0.6 longer,
        // so that no hairline gap opens to the next.
        const double from = -90 - sweep + sweep * i / pieces;
        // Runs from 1/48 at the tail to 1 at the head. Its square serves as alpha, so the tail
        // dies away quickly: halfway along the opacity is 0.25.
        const double t = double(i + 1) / pieces;
        p.fill(Shape([=](Pen& pen) {
                   pen.arc(centre, r - ring / 2, from, from + sweep / pieces + 0.6, ring, false);
               }),
               mix(trail, accent, t).withAlpha(t * t));
    }
    // Straight up, since y grows downwards; the head thus sits on the ring's centre line where the
    // tail ends.
    const double a = -90 * kPi / 180;
    const Point head{centre.x + (r - ring / 2) * std::cos(a),
                     centre.y + (r - ring / 2) * std::sin(a)};
    // Without an offset the shadow works as a glow on all sides.
    p.shadow(circleShape(head, ring * 0.62), {0, 0}, ring * 0.25, accent.withAlpha(0.9));
    p.fill(circleShape(head, ring * 0.62), kWhite);
    // Twelve marks round the face; the one at the top is longer.
    for (int i = 0; i < 12; ++i) {
        const double angle = (-90 + i * 30) * kPi / 180;
        // Marks start just inside the ring. At size 200 the ring's inner edge is at 74, the marks
        // begin at 71 and end at 64, the top one at 60.
        const double outerR = r - ring - size * 0.015,
                     innerR = outerR - size * (i == 0 ? 0.055 : 0.035);
        p.fill(Shape([=](Pen& pen) {
                   pen.stroke(
                       {{centre.x + outerR * std::cos(angle), centre.y + outerR * std::sin(angle)},
                        {centre.x + innerR * std::cos(angle), centre.y + innerR * std::sin(angle)}},
                       size * (i == 0 ? 0.03 : 0.02));
               }),
               i == 0 ? accent : kWhite.withAlpha(0.6));
    }
    // A dark face, so the countdown figure reads in white and in light blue.
    const double face = r - ring - size * 0.085;
    // The face stays inside the marks: at size 200 its radius is 57, while the longest mark ends
    // at 60.
    const Rect faceBox{centre.x - face, centre.y - face, 2 * face, 2 * face};
    const Swatch& night = c.m.swatch("night");
    p.fill(circleShape(centre, face), Paint::vertical(faceBox, night.light, night.dark));
    p.fill(circleRing(centre, face, size * 0.018), accent.withAlpha(0.55));
}

// ------------------------------------------------------------------ the intro
void countdown(Context& c) {
    Painter& p = c.p;
    const Swatch& s = c.a.swatch("swatch");
    const double size = std::min(p.width(), p.height());
    const Point centre = p.bounds().centre();
    const double r = size * 0.44;
    // A shadow without offset in the swatch's own colour, so the ball seems to glow.
    p.shadow(circleShape(centre, r), {0, 0}, size * 0.03, s.base.withAlpha(0.8));
    // The light comes from the upper left. The farthest edge of the ball is about 1.46 radii from
    // that point, so the gradient's radius of 1.5 covers the whole ball and brings its far side
    // close to the dark colour.
    p.fill(circleShape(centre, r), Paint::radial({centre.x - r * 0.3, centre.y - r * 0.35}, r * 1.5,
                                                 {{0, s.light}, {0.45, s.base}, {1, s.dark}}));
    p.fill(circleRing(centre, r * 0.9, size * 0.035), kWhite.withAlpha(0.85));
    Shape gloss([=](Pen& pen) { pen.arc(centre, r * 0.75, 200, 250, size * 0.04); });
    p.fill(gloss, kWhite.withAlpha(0.5));
    const std::string text = c.a.text("text");
    // Longer texts get a wider box, 1.302 radii instead of 0.62, at the same height of 0.84. The
    // length counts bytes, so a single character outside ASCII would be given the wide box.
    const double textWidth = text.size() > 1 ? 1.05 : 0.5;
    const Rect textBox =
        Rect{centre.x - r * textWidth * 0.62, centre.y - r * 0.42, r * textWidth * 1.24, r * 0.84};
    const Shape digits([=](Pen& pen) { pen.textInBox(text, true, textBox); });
    p.shadow(digits, {0, size * 0.025}, size * 0.02, darker(s.dark, 0.5).withAlpha(0.7));
    // The fill comes after the outline, so whatever part of the outline falls inside the digits is
    // covered and they keep their full weight.
    p.outline(digits, size * 0.022, darker(s.dark, 0.35));
    p.fill(digits, s.ink);
}

void burst(Context& c) {
    Painter& p = c.p;
    const auto colours = c.a.colors("colours");
    const double size = std::min(p.width(), p.height());
    const Point centre = p.bounds().centre();
    const int rays = 24;
    // Rays start 15 degrees apart and are 10.5 wide, the first one at the top. Colours repeat in
    // turn, so the list must not be empty.
    for (int i = 0; i < rays; ++i) {
        const double from = i * 360.0 / rays - 90;
        const Color colour = colours[i % colours.size()];
        p.fill(
            Shape([=](Pen& pen) { pen.pie(centre, size * 0.5, from, from + 360.0 / rays * 0.7); }),
            Paint::radial(centre, size * 0.5,
                          {{0, colour.withAlpha(0)},
                           {0.3, colour.withAlpha(0.95)},
                           {1, colour.withAlpha(0)}}));
    }
    p.fill(circleShape(centre, size * 0.42),
           Paint::radial(centre, size * 0.42,
                         {{0, kWhite.withAlpha(0.55)}, {1, kWhite.withAlpha(0)}}));
    // The seed comes from the asset, so bursts shown after one another can have different sparks
    // while each stays the same from run to run.
    Scatter rnd(static_cast<uint32_t>(c.a.number("seed", 3)));
    for (int i = 0; i < 36; ++i) {
        const double angle = rnd.between(0, 2 * kPi), dist = rnd.between(0.3, 0.47) * size;
        const Point at{centre.x + std::cos(angle) * dist, centre.y + std::sin(angle) * dist};
        // Every third spark is white and the others take their colour by index. Every fourth is a
        // five-pointed star, which makes 9 stars and 27 dots.
        const Color colour = i % 3 == 2 ? kWhite : colours[i % colours.size()];
        const double r = rnd.between(0.008, 0.016) * size;
        if (i % 4 == 0) {
            p.fill(Shape([=](Pen& pen) { pen.polygon(starPoints(at, r * 2.2, r * 0.7, 5)); }),
                   colour);
        } else {
            p.fill(circleShape(at, r), colour);
        }
    }
}

// ------------------------------------------------------------------ logo and share picture
void logo(Context& c) {
    // Uses the whole canvas; the logo keeps its proportions and is centred in it.
    drawLogo(c.p, c.p.bounds(), c.m);
}

// The positions of logo, heading and message are fixed in pixels, while the wrap width and the row
// of tiles follow the canvas. The canvas must be well over 620 wide, or no room is left for the
// message.
void sharePicture(Context& c) {
    Painter& p = c.p;
    const double w = p.width(), h = p.height();
    const Swatch& night = c.m.swatch("night");
    p.fillAll(Paint::linear({0, 0}, {w * 0.4, h},
                            {{0, night.light}, {0.6, night.base}, {1, night.dark}}));
    glows(c);
    starfield(p, 80, 19, 0.6);
    drawLogo(p, {40, 50, 500, 364}, c.m);
    const std::string name = c.a.text("title");
    const FontStyle big{96, true};
    const Shape heading([=](Pen& pen) {
        pen.text(name, big, {580, 190}, HAlign::Left, VAlign::CapMiddle);
    });
    p.shadow(heading, {0, 5}, 5, kNavyShadow);
    // The gradient is given in image coordinates, y 150 to 230, round the heading's middle at 190.
    // If the heading moves, this has to move with it.
    p.fill(heading, Paint::vertical({0, 150, 0, 80}, kWhite, Color::rgb(232, 224, 255)));
    const FontStyle body{40, true};
    double y = 290;
    // Lines start at x 582, so a wrap width of w - 620 leaves 38 free at the right. Each line is
    // 52 below the one before.
    for (const std::string& l : p.wrap(c.a.text("message"), body, w - 620)) {
        const Shape text([=](Pen& pen) {
            pen.text(l, body, {582, y}, HAlign::Left, VAlign::CapMiddle);
        });
        p.shadow(text, {0, 3}, 3, kNavyShadow);
        p.fill(text, c.m.resolve("brand.light"));
        y += body.size * 1.3;
    }
    // The nine subjects as a row of small tiles along the bottom.
    const auto subjects = c.a.texts("subjects");
    const double tile = 96, gap = 22;
    // Nine tiles take 9 x 96 plus 8 x 22, which is 1040; on a canvas 1200 wide the row starts at x
    // 80.
    const double total = subjects.size() * tile + (subjects.size() - 1) * gap;
    for (size_t i = 0; i < subjects.size(); ++i) {
        // A subject's name serves twice, as the name of its swatch here and of its glyph below,
        // where an unknown name throws.
        const Swatch& s = c.m.swatch(subjects[i]);
        const Rect body{(w - total) / 2 + i * (tile + gap), h - tile - 44, tile, tile};
        const Shape shape = roundRectShape(body, tile * 0.24);
        castShadow(p, shape, tile);
        p.fill(shape, bodyPaint(s, body, false));
        sheen(p, shape, body);
        emblem(p, glyph(subjects[i], body.scaledAboutCentre(0.58)), tile, s.ink, false);
    }
}

// Maps the kind written in the manifest to its routine. The table is built on the first call and
// shared afterwards. A new routine can be reached once it is entered here. "pressed" has no entry,
// because drawImage resolves it before the lookup.
const std::map<std::string, Routine>& routines() {
    static const std::map<std::string, Routine> table = {
        {"background", background},
        {"end_panel", endPanel},
        {"fill", flatFill},
        {"card", card},
        {"line", line},
        {"text", textImage},
        {"title", title},
        {"about_text", aboutText},
        {"subject_tile", subjectTile},
        {"button", button},
        {"bubble", bubble},
        {"back_arrow", backArrow},
        {"option_row", optionRow},
        {"score_circle", scoreCircle},
        {"overall_circle", overallCircle},
        {"frame", pictureFrame},
        {"avatar", avatar},
        {"time_circle", timeCircle},
        {"countdown", countdown},
        {"burst", burst},
        {"logo", logo},
        {"share_picture", sharePicture},
    };
    return table;
}

}  // namespace

namespace {

// The logo's mark and, when `withName`, its word. The whole logo is laid out on a 440 x 320
// grid; the mark alone on the part of it from (60, 0) to (440, 270).
void drawLogoParts(Painter& p, const Rect& area, const Manifest& m, bool withName) {
    // Without the word the layout starts at grid x 60 and is smaller, so the mark fills the area
    // instead of leaving room for a name that is not drawn.
    const double gridX = withName ? 0 : 60, gridW = withName ? 440 : 380, gridH = withName ? 320 : 270;
    // One scale for both directions keeps the proportions; the tighter side decides. The spare
    // room on the other side is split evenly by the offsets below, which also subtract the grid's
    // left start. For an area of 80 x 76 and the mark alone, k is 80 / 380, about 0.21.
    const double k = std::min(area.w / gridW, area.h / gridH);
    const double ox = area.x + (area.w - gridW * k) / 2 - gridX * k, oy = area.y + (area.h - gridH * k) / 2;
    // Turns grid coordinates into image coordinates. Lengths do not go through it and must be
    // multiplied by `k` by hand. It captures by reference, so the shapes' closures use points
    // worked out beforehand, not this function.
    auto at = [&](double x, double y) { return Point{ox + x * k, oy + y * k}; };
    const Swatch& brain = m.swatch("brain");
    const Swatch& metal = m.swatch("hook");
    const Swatch& brand = m.swatch("brand");
    const Color lineColour = Color::rgb(255, 255, 255, 0.85);

    // The fishing line comes in from the top right and holds the brain by a small ring.
    const Point ring = at(286, 46);
    std::vector<Point> fishingLine;
    // Samples a cubic Bézier curve at 31 points. Halfway the weights are 1/8, 3/8, 3/8 and 1/8,
    // which gives grid point (337.75, 11.875). The end lies 7 units above the ring's centre,
    // inside its band from 4.8 to 8, so line and ring join without a gap.
    for (int i = 0; i <= 30; ++i) {
        const double t = i / 30.0, u = 1 - t;
        const Point a = at(436, 2), b = at(360, 4), c2 = at(300, 14), d = {ring.x, ring.y - 7 * k};
        fishingLine.push_back(
            {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c2.x + t * t * t * d.x,
             u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c2.y + t * t * t * d.y});
    }
    p.fill(Shape([=](Pen& pen) { pen.stroke(fishingLine, 2.6 * k); }), lineColour);

    // 232 by 178 is a ratio of about 1.3, the one brainSilhouette is drawn for.
    const Rect brainBox{ox + 104 * k, oy + 40 * k, 232 * k, 178 * k};
    const Shape silhouette = brainSilhouette(brainBox);
    p.shadow(silhouette, {0, 6 * k}, 6 * k, kNavyShadow);
    p.outline(silhouette, 5 * k, darker(brain.dark, 0.35));
    p.fill(
        silhouette,
        Paint::radial({brainBox.x + brainBox.w * 0.35, brainBox.y + brainBox.h * 0.2},
                      brainBox.w * 0.85, {{0, brain.light}, {0.5, brain.base}, {1, brain.dark}}));
    Shape folds([=](Pen& pen) {
        for (const auto& fold : brainFolds(brainBox)) pen.stroke(fold, brainFoldWidth(brainBox));
    });
    // Limits the fold strokes to the brain's outline so that their ends do not poke out. It takes
    // the silhouette's first drawing step alone, so that step has to be the full outline.
    folds.clip(silhouette.ops().front().second);
    p.fill(folds, darker(brain.dark, 0.12).withAlpha(0.85));
    // Highlights on the upper lobes.
    p.fill(Shape([=](Pen& pen) {
               pen.ellipse({brainBox.x + brainBox.w * 0.26, brainBox.y + brainBox.h * 0.2}, 14 * k,
                           8 * k);
               pen.circle({brainBox.x + brainBox.w * 0.4, brainBox.y + brainBox.h * 0.1}, 4.5 * k);
           }),
           Color::rgb(255, 255, 255, 0.6));
    // The ring the line is tied to.
    p.fill(circleRing(ring, 8 * k, 3.2 * k),
           Paint::vertical({0, ring.y - 8 * k, 0, 16 * k}, metal.light, metal.dark));

    // The hook hangs below the brain: eye, shank, bend and barbed point.
    const Point eye = at(220, 213);
    const double hw = 6.4 * k, bend = 15 * k, shank = 27 * k;
    // The bend's centre lies one bend radius to the left of the shank. In grid units the eye is at
    // (220, 213) and the centre at (205, 240), so the bend's outer edge comes down to about 258,
    // inside the 270 that the mark alone allows.
    const Point bendCentre{eye.x - bend, eye.y + shank};
    Shape hook([=](Pen& pen) {
        // Starts 6 units below the eye's centre: far enough in to merge with the eye's disc of 8,
        // but outside its hole of 3.6.
        pen.stroke({{eye.x, eye.y + 6 * k}, {eye.x, bendCentre.y}}, hw);
        // Since y grows downwards, 0 to 180 degrees runs from the shank through the lowest point
        // and up to the left side, where the point is attached.
        pen.arc(bendCentre, bend, 0, 180, hw);
        pen.stroke({{eye.x - 2 * bend, bendCentre.y}, {eye.x - 2 * bend, bendCentre.y - 12 * k}},
                   hw);
        pen.polygon({{eye.x - 2 * bend - hw * 0.55, bendCentre.y - 9 * k},
                     {eye.x - 2 * bend, bendCentre.y - 24 * k},
                     {eye.x - 2 * bend + 11 * k, bendCentre.y - 6 * k}});
    });
    hook.add([=](Pen& pen) { pen.circle(eye, 8 * k); });
    // The hole has to be cut after the eye's disc is added, or the disc would fill it again. As
    // one shape, the hook gets a single shadow and outline without lines where its parts meet.
    hook.cut([=](Pen& pen) { pen.circle(eye, 3.6 * k); });
    p.shadow(hook, {0, 3 * k}, 3 * k, kNavyShadow);
    p.outline(hook, 2.2 * k, darker(metal.dark, 0.45));
    p.fill(hook, Paint::linear({eye.x - 36 * k, eye.y}, {eye.x + 8 * k, eye.y + 40 * k},
                               {{0, metal.light}, {0.5, metal.base}, {1, metal.dark}}));

    if (!withName) return;
    // The name: "Brain" in white and "lure" in the brand colours.
    const FontStyle font = p.fit("Brainlure", FontStyle{72 * k, true}, 420 * k);
    // The second half is placed by the measured width of the first, and the pair is centred by the
    // width of the whole word, so it reads as one word although it is painted in two colours.
    const double first = p.measure("Brain", font).width, whole = p.measure("Brainlure", font).width;
    const double left = ox + (440 * k - whole) / 2, baseline = oy + 314 * k;
    const Shape brainWord([=](Pen& pen) {
        pen.text("Brain", font, {left, baseline}, HAlign::Left, VAlign::Baseline);
    });
    const Shape lureWord([=](Pen& pen) {
        pen.text("lure", font, {left + first, baseline}, HAlign::Left, VAlign::Baseline);
    });
    // Shadow and outline are painted for both halves together and the two fills follow. Done one
    // half at a time, the outline of "lure" would run over the last letter of "Brain".
    Shape word = brainWord;
    word.add(lureWord.ops().front().second);
    p.shadow(word, {0, 4 * k}, 4 * k, kNavyShadow);
    p.outline(word, 3.5 * k, darker(m.resolve("night.dark"), 0.2));
    p.fill(brainWord, kWhite);
    p.fill(lureWord, Paint::vertical({0, baseline - font.size * 0.75, 0, font.size * 0.75},
                                     brand.light, brand.base));
}

}  // namespace

// Works on a painter that is already in use, so the logo can be one part of a larger picture, as
// in the share picture.
void drawLogo(Painter& p, const Rect& area, const Manifest& m) { drawLogoParts(p, area, m, true); }

// Draws the icon from the manifest's swatches without needing an asset of its own: a rounded
// night-coloured tile that leaves 3 % free on each side, with the logo's mark but not its word.
SurfacePtr drawAppIcon(int size, const Manifest& manifest, Fonts& fonts) {
    Painter p(size, size, supersampleFor(size, size), fonts);
    const double s = size;
    const Swatch& night = manifest.swatch("night");
    const Shape tile = roundRectShape({s * 0.03, s * 0.03, s * 0.94, s * 0.94}, s * 0.2);
    p.fill(tile, Paint::linear({0, 0}, {s * 0.4, s}, {{0, night.light}, {0.6, night.base}, {1, night.dark}}));
    drawLogoParts(p, {s * 0.1, s * 0.12, s * 0.8, s * 0.76}, manifest, false);
    return p.finish();
}

// Throws std::runtime_error, with the asset's file in the message, when a pressed image names an
// unknown picture, when the sizes differ, or when the kind has no routine. All of this is checked
// before a painter is created.
SurfacePtr drawImage(const Asset& asset, const Manifest& manifest, Fonts& fonts) {
    const Asset* drawn = &asset;
    bool pressed = false;
    if (asset.kind() == "pressed") {
        drawn = manifest.find(asset.text("of"));
        if (!drawn)
            throw std::runtime_error(asset.file() + ": no image " + asset.text("of") + " to press");
        // The two states are meant to be swapped for each other in place, so they must have the
        // same size.
        if (drawn->width() != asset.width() || drawn->height() != asset.height()) {
            throw std::runtime_error(asset.file() + ": not the size of " + drawn->file());
        }
        pressed = true;
    }
    // Looks up the kind of the picture actually drawn. A pressed image that refers to another
    // pressed one ends in the error below, because "pressed" is not in the table.
    auto it = routines().find(drawn->kind());
    if (it == routines().end())
        throw std::runtime_error(asset.file() + ": no drawing routine for kind " + drawn->kind());
    Painter painter(asset.width(), asset.height(), supersampleFor(asset.width(), asset.height()),
                    fonts);
    // The routine gets the normal picture's asset, so a pressed entry needs no more than its size
    // and the name it refers to; colours and texts are not repeated.
    Context context{painter, *drawn, manifest, pressed};
    it->second(context);
    return painter.finish();
}

// "pressed" is added by hand since it is missing from the table; the others follow in alphabetical
// order, the order of the map's keys.
std::vector<std::string> imageKinds() {
    std::vector<std::string> kinds{"pressed"};
    for (const auto& [name, routine] : routines()) kinds.push_back(name);
    return kinds;
}

}  // namespace assetgen
