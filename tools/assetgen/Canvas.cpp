/*
 * Draws shapes and text on a float canvas with several samples per output pixel, then averages it
 * down to an SDL surface. The operations of a Shape are drawn in white by a Pen on a MaskLayer;
 * coverage() reads the alpha back and merges them into one Mask, which composite() paints on the
 * canvas with premultiplied alpha. Shadows and outlines blur that mask first, and erasing
 * multiplies the canvas by its inverse. The one mask layer is reused for each operation, so it
 * must be cleared in between, and clearing relies on the pen reporting the area it touched.
 */
#include "Canvas.h"

#include <SDL2_gfxPrimitives.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace assetgen {

namespace {

constexpr Uint8 kWhite = 255;

// SDL2_gfx takes polygon corners as 16-bit numbers, so a coordinate must fit -32768 to 32767 after
// supersampling; nothing here clamps it.
Sint16 toPixel(double v) {
    return static_cast<Sint16>(std::lround(v));
}

// Rises from 0 at lo to 1 at hi, flat at both ends and constant beyond them; lo and hi must
// differ. With 0.03 and 0.25, a value of 0.14 gives t = 0.5 and the result 0.5.
double smoothstep(double lo, double hi, double v) {
    const double t = std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Ordered dither thresholds: they break up the bands of slow gradients and leave flat colours
// untouched (a whole value plus less than half a step still rounds to itself).
double ditherAt(int x, int y) {
    static constexpr int kBayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The table repeats every four pixels in both directions. Entry 0 gives -0.469 and entry 15
    // gives 0.469, and the sixteen values average zero, so dithering does not shift the overall
    // brightness.
    return (kBayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
}

Uint8 toByte(double v, double dither) {
    // The factor 0.94 brings the largest offset down to about 0.44, clearly below the half step
    // that would change a whole value: 128 becomes at most 128.44 and still rounds to 128.
    return static_cast<Uint8>(std::clamp(std::lround(v * 255.0 + dither * 0.94), 0L, 255L));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
Fonts::Fonts(std::string regularPath, std::string boldPath)
    : regularPath_(std::move(regularPath)), boldPath_(std::move(boldPath)) {}

// The cache owns the fonts, so pointers handed out by get() end here. SDL_ttf must still be
// running at this point, as fonts have to be closed before TTF_Quit.
Fonts::~Fonts() {
    for (auto& [key, font] : open_) TTF_CloseFont(font);
}

// Opens a font once for each weight and pixel size and returns the same pointer afterwards. The
// caller must not close it. A font that fails to open throws and is not stored, so a later call
// tries again.
TTF_Font* Fonts::get(bool bold, int pixelSize) {
    // A small size times a small scale can round to 0, which is no usable font size.
    pixelSize = std::max(pixelSize, 1);
    const auto key = std::make_pair(bold, pixelSize);
    if (auto it = open_.find(key); it != open_.end()) return it->second;
    TTF_Font* font = TTF_OpenFont((bold ? boldPath_ : regularPath_).c_str(), pixelSize);
    if (!font) throw std::runtime_error(std::string("cannot open font: ") + TTF_GetError());
    // Glyphs are drawn many times their final size, so hinting would only distort them.
    TTF_SetFontHinting(font, TTF_HINTING_NONE);
    open_[key] = font;
    return font;
}

// ---------------------------------------------------------------------------------------------
PixelBox PixelBox::united(const PixelBox& o) const {
    // The corners of an empty box mean nothing and must not pull the union towards them.
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

// The far edges are exclusive, so they are limited to w and h themselves. For a box outside the
// canvas the corners cross: 10 to 20 clipped to a width of 8 is 10 to 8. Boxes that count as empty
// come back as the default one.
PixelBox PixelBox::clipped(int w, int h) const {
    PixelBox b{std::max(x0, 0), std::max(y0, 0), std::min(x1, w), std::min(y1, h)};
    if (b.empty()) return {};
    return b;
}

MaskLayer::MaskLayer(int pixelWidth, int pixelHeight) : width_(pixelWidth), height_(pixelHeight) {
    // This format keeps alpha in the top byte of each 32-bit pixel, which read() depends on when
    // it shifts by 24. The software renderer draws straight into this surface.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) throw std::runtime_error(std::string("cannot make surface: ") + SDL_GetError());
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_)
        throw std::runtime_error(std::string("cannot make renderer: ") + SDL_GetError());
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
}

MaskLayer::~MaskLayer() {
    // The renderer draws into the surface, so it has to go first.
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
}

// Wipes only the area marked as drawn since the last clear, which is cheaper than the whole layer.
// Drawing that was not marked would stay and show up in the next mask.
void MaskLayer::clear() {
    const PixelBox b = drawn_.clipped(width_, height_);
    drawn_ = {};
    if (b.empty()) return;
    // With blending on, a fully transparent fill would leave the old pixels as they are. The mode
    // is set each time because drawing calls in between may change it.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    const SDL_Rect rect{b.x0, b.y0, b.width(), b.height()};
    SDL_RenderFillRect(renderer_, &rect);
}

// Copies the alpha of the given area into a mask of values from 0 to 1, row by row. The mask's box
// is the clipped one, so it can be smaller than the one asked for.
Mask MaskLayer::read(const PixelBox& box) {
    // The renderer may still hold queued drawing; without the flush the pixels read below could
    // lack it.
    SDL_RenderFlush(renderer_);
    Mask m;
    m.box = box.clipped(width_, height_);
    m.values.assign(static_cast<size_t>(m.box.width()) * m.box.height(), 0.0f);
    if (m.box.empty()) return m;
    SDL_LockSurface(surface_);
    for (int y = m.box.y0; y < m.box.y1; ++y) {
        // The pitch counts bytes and may include padding, so the row is found with a byte pointer
        // before the cast to whole pixels.
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(surface_->pixels) + static_cast<size_t>(y) * surface_->pitch);
        float* dst = m.values.data() + static_cast<size_t>(y - m.box.y0) * m.box.width();
        for (int x = m.box.x0; x < m.box.x1; ++x)
            dst[x - m.box.x0] = static_cast<float>(row[x] >> 24) / 255.0f;
    }
    SDL_UnlockSurface(surface_);
    return m;
}

// ---------------------------------------------------------------------------------------------
int Pen::px(double naturalX) const {
    // Takes a coordinate that already went through the transform: 10.3 with four samples per pixel
    // is 41.2, so 41.
    return static_cast<int>(std::lround(naturalX * ss_));
}

// Takes inclusive corners and records a box with exclusive far edges: one of the three added there
// is for that, the other two match the margin of two on the near side. The pen's own box tells
// coverage() where to look, the layer's tells clear() what to wipe.
void Pen::touch(int x0, int y0, int x1, int y1) {
    const PixelBox b{x0 - 2, y0 - 2, x1 + 3, y1 + 3};
    touched_ = touched_.united(b);
    layer_.markDrawn(b);
}

void Pen::rect(const Rect& rc) {
    roundRect(rc, 0);
}

void Pen::roundRect(const Rect& rc, double radius) {
    // A negative scale swaps the corners, so both are transformed and then put in order with min
    // and max.
    const Point a = transform_.apply({rc.x, rc.y});
    const Point b = transform_.apply({rc.right(), rc.bottom()});
    // boxRGBA includes its far corner, hence the minus 1: a width from 0 to 10 at four samples
    // fills 0 to 39, and a neighbour starting at 10 begins at 40 without overlap.
    const int x1 = px(std::min(a.x, b.x)), x2 = px(std::max(a.x, b.x)) - 1;
    const int y1 = px(std::min(a.y, b.y)), y2 = px(std::max(a.y, b.y)) - 1;
    if (x2 < x1 || y2 < y1) return;
    touch(x1, y1, x2, y2);
    // The smaller scale keeps the corners round when the two axes are scaled differently.
    const double scale = std::min(std::abs(transform_.sx), std::abs(transform_.sy));
    const int rad = static_cast<int>(std::lround(radius * scale * ss_));
    if (rad <= 0) {
        boxRGBA(r(), x1, y1, x2, y2, kWhite, kWhite, kWhite, kWhite);
    } else {
        roundedBoxRGBA(r(), x1, y1, x2, y2, rad, kWhite, kWhite, kWhite, kWhite);
    }
}

void Pen::circle(Point centre, double radius) {
    ellipse(centre, radius, radius);
}

void Pen::ellipse(Point centre, double rx, double ry) {
    const Point c = transform_.apply(centre);
    const int prx = static_cast<int>(std::lround(std::abs(rx * transform_.sx) * ss_));
    const int pry = static_cast<int>(std::lround(std::abs(ry * transform_.sy) * ss_));
    if (prx <= 0 || pry <= 0) return;
    // polygon() applies the transform itself, so the points are built from the original centre and
    // radii, not from c, prx and pry.
    if (std::max(prx, pry) > 600) {
        // SDL2_gfx's circle and ellipse routines go wrong at large radii; a fine polygon does not.
        std::vector<Point> points;
        // One corner every half degree: at a radius of 600 samples the straight edges stay within
        // about 0.006 of a sample of the true curve.
        const int steps = 720;
        for (int i = 0; i < steps; ++i) {
            const double a = 2 * std::numbers::pi * i / steps;
            points.push_back({centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)});
        }
        polygon(points);
        return;
    }
    // SDL2_gfx centres on a pixel; move the centre back half a pixel so shapes stay symmetric.
    const int cx = static_cast<int>(std::floor(c.x * ss_));
    const int cy = static_cast<int>(std::floor(c.y * ss_));
    touch(cx - prx, cy - pry, cx + prx, cy + pry);
    if (prx == pry) {
        filledCircleRGBA(r(), cx, cy, prx, kWhite, kWhite, kWhite, kWhite);
    } else {
        filledEllipseRGBA(r(), cx, cy, prx, pry, kWhite, kWhite, kWhite, kWhite);
    }
}

void Pen::polygon(const std::vector<Point>& points) {
    if (points.size() < 3) return;
    std::vector<Sint16> xs, ys;
    xs.reserve(points.size());
    ys.reserve(points.size());
    for (const Point& p : points) {
        const Point t = transform_.apply(p);
        xs.push_back(toPixel(t.x * ss_));
        ys.push_back(toPixel(t.y * ss_));
    }
    // The box comes from the rounded corners, the same numbers that are drawn.
    touch(*std::min_element(xs.begin(), xs.end()), *std::min_element(ys.begin(), ys.end()),
          *std::max_element(xs.begin(), xs.end()), *std::max_element(ys.begin(), ys.end()));
    filledPolygonRGBA(r(), xs.data(), ys.data(), static_cast<int>(xs.size()), kWhite, kWhite,
                      kWhite, kWhite);
}

// Draws a rectangle for each segment and a circle at each joint. They overlap freely, because the
// layer is painted full white and the overlap does not add up.
void Pen::stroke(const std::vector<Point>& points, double width, bool closed, bool roundCaps) {
    if (points.size() < 2) return;
    const double half = width / 2;
    // A closed line has one segment more, from the last point back to the first; the modulo below
    // finds its end.
    const size_t segments = closed ? points.size() : points.size() - 1;
    for (size_t i = 0; i < segments; ++i) {
        const Point a = points[i];
        const Point b = points[(i + 1) % points.size()];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // Two equal points have no direction, and dividing by their distance would spoil the
        // corners.
        if (length <= 1e-9) continue;
        // The normal of the segment, half the width long: from (0, 0) to (10, 0) with width 4 it
        // is (0, 2), so the rectangle reaches from y = -2 to y = 2.
        const double nx = -(b.y - a.y) / length * half;
        const double ny = (b.x - a.x) / length * half;
        polygon({{a.x + nx, a.y + ny},
                 {b.x + nx, b.y + ny},
                 {b.x - nx, b.y - ny},
                 {a.x - nx, a.y - ny}});
    }
    // The circles fill the wedge left open on the outer side of a bend. The two ends of an open
    // line get one only with round caps; otherwise they stay flat.
    for (size_t i = 0; i < points.size(); ++i) {
        const bool end = !closed && (i == 0 || i + 1 == points.size());
        if (end && !roundCaps) continue;
        circle(points[i], half);
    }
}

void Pen::arc(Point centre, double radius, double fromDegrees, double toDegrees, double width,
              bool roundCaps) {
    // At most two degrees a step and never fewer than eight steps: 90 degrees take 45, 10 degrees
    // take 8. The loop includes both ends, so there is one point more than steps.
    const int steps =
        std::max(8, static_cast<int>(std::ceil(std::abs(toDegrees - fromDegrees) / 2)));
    std::vector<Point> points;
    for (int i = 0; i <= steps; ++i) {
        const double a =
            (fromDegrees + (toDegrees - fromDegrees) * i / steps) * std::numbers::pi / 180;
        points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    stroke(points, width, false, roundCaps);
}

void Pen::pie(Point centre, double radius, double fromDegrees, double toDegrees) {
    const int steps =
        std::max(4, static_cast<int>(std::ceil(std::abs(toDegrees - fromDegrees) / 2)));
    // With the centre as the first corner, the closing edge of the polygon runs from the end of
    // the curve back to it.
    std::vector<Point> points{centre};
    for (int i = 0; i <= steps; ++i) {
        const double a =
            (fromDegrees + (toDegrees - fromDegrees) * i / steps) * std::numbers::pi / 180;
        points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    polygon(points);
}

void Pen::text(const std::string& utf8, const FontStyle& style, Point anchor, HAlign h, VAlign v) {
    // SDL_ttf reports an error for text of zero width, which would end in the throw below.
    if (utf8.empty()) return;
    // The font is opened at the size in canvas samples, so glyphs are not scaled afterwards. Only
    // the vertical scale counts; different scales on the two axes do not stretch the letters.
    TTF_Font* font =
        fonts_.get(style.bold, static_cast<int>(std::lround(style.size * ss_ * transform_.sy)));
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
    if (!glyphs) throw std::runtime_error(std::string("cannot render text: ") + TTF_GetError());
    const Point a = transform_.apply(anchor);
    double x = a.x * ss_;
    if (h == HAlign::Centre) x -= glyphs->w / 2.0;
    if (h == HAlign::Right) x -= glyphs->w;
    double baseline = a.y * ss_;
    if (v == VAlign::Top) baseline += TTF_FontAscent(font);
    // maxy is the height of a capital H above the baseline. With a height of 40 and the anchor at
    // 100 the baseline goes to 120, so the H reaches from 80 to 120.
    if (v == VAlign::CapMiddle) {
        int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
        TTF_GlyphMetrics32(font, 'H', &minx, &maxx, &miny, &maxy, &advance);
        baseline += maxy / 2.0;
    }
    // The rendered surface has its baseline one ascent below its top edge, so the ascent is taken
    // off to get the top.
    const SDL_Rect dst{static_cast<int>(std::lround(x)),
                       static_cast<int>(std::lround(baseline)) - TTF_FontAscent(font), glyphs->w,
                       glyphs->h};
    touch(dst.x, dst.y, dst.x + dst.w, dst.y + dst.h);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(r(), glyphs);
    // Blending keeps what is already on the layer where the glyph surface is transparent.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(r(), texture, nullptr, &dst);
    // The queued copy still needs the texture, so it is carried out before the texture is
    // destroyed.
    SDL_RenderFlush(r());
    SDL_DestroyTexture(texture);
    SDL_FreeSurface(glyphs);
}

// Finds the largest size that fits by measuring once at a probe size and scaling in proportion.
// Text 400 wide at 200 fits a box 100 wide at size 50. The height goes by capital letters alone,
// so descenders can reach below the box.
void Pen::textInBox(const std::string& utf8, bool bold, const Rect& box) {
    constexpr int kProbe = 200;
    TTF_Font* probe = fonts_.get(bold, kProbe);
    int w = 0, h = 0;
    TTF_SizeUTF8(probe, utf8.c_str(), &w, &h);
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    TTF_GlyphMetrics32(probe, 'H', &minx, &maxx, &miny, &maxy, &advance);
    const double byWidth = box.w / (double(w) / kProbe);
    const double byHeight = box.h / (double(maxy) / kProbe);
    text(utf8, FontStyle{std::min(byWidth, byHeight), bold}, box.centre(), HAlign::Centre,
         VAlign::CapMiddle);
}

// ---------------------------------------------------------------------------------------------
int supersampleFor(int width, int height) {
    // Sets a limit on memory: a sample takes four floats, so a pixel costs 256 bytes at four
    // samples a side and 64 at two. An image of 500 by 500 is exactly at the first limit and still
    // gets four.
    const long area = static_cast<long>(width) * height;
    if (area <= 250'000) return 4;
    if (area <= 800'000) return 3;
    return 2;
}

// The canvas starts fully transparent. Its size and the mask's come from pw_ and ph_, so those
// must be declared before both in the class. The fonts are held by reference and must outlive the
// painter.
Painter::Painter(int width, int height, int supersample, Fonts& fonts)
    : width_(width),
      height_(height),
      ss_(supersample),
      pw_(width * supersample),
      ph_(height * supersample),
      fonts_(fonts),
      canvas_(static_cast<size_t>(pw_) * ph_ * 4, 0.0f),
      mask_(pw_, ph_) {}

// Runs the shape's operations in order, each on a cleared layer, and merges them into one result.
// Order matters: something added after a cut fills the hole again.
Mask Painter::coverage(const Shape& shape) {
    Mask result;
    for (const auto& [op, draw] : shape.ops()) {
        mask_.clear();
        Pen pen(mask_, transform_, ss_, fonts_);
        draw(pen);
        if (op == Shape::Op::Add) {
            // Grow the result to the union of both boxes, then merge the new coverage in.
            const PixelBox box = result.box.united(pen.touched()).clipped(pw_, ph_);
            Mask grown{box,
                       std::vector<float>(static_cast<size_t>(box.width()) * box.height(), 0.0f)};
            for (int y = result.box.y0; y < result.box.y1; ++y) {
                for (int x = result.box.x0; x < result.box.x1; ++x) {
                    grown.values[static_cast<size_t>(y - box.y0) * box.width() + (x - box.x0)] =
                        result.at(x, y);
                }
            }
            result = std::move(grown);
        }
        // A cut or clip with nothing added before it has nothing to work on.
        if (result.box.empty()) continue;
        // Reads the whole area of the result, not just what the pen touched: a clip needs the
        // zeros around its shape to remove what lies outside.
        const Mask drawn = mask_.read(result.box);
        for (size_t i = 0; i < result.values.size(); ++i) {
            const float m = drawn.values[i];
            float& v = result.values[i];
            switch (op) {
                case Shape::Op::Add:
                    // Joins the two coverages without passing 1: 0.5 added to 0.5 gives 0.75.
                    v += m * (1.0f - v);
                    break;
                case Shape::Op::Cut:
                    v *= 1.0f - m;
                    break;
                case Shape::Op::Clip:
                    v *= m;
                    break;
            }
        }
    }
    return result;
}

void Painter::composite(const Mask& mask, int dx, int dy, const Paint& paint, double opacity) {
    // A solid paint is asked once, here; other paints are asked again for each covered sample
    // below.
    const Color solid = paint.at({0, 0});
    const PixelBox target =
        PixelBox{mask.box.x0 + dx, mask.box.y0 + dy, mask.box.x1 + dx, mask.box.y1 + dy}.clipped(
            pw_, ph_);
    for (int y = target.y0; y < target.y1; ++y) {
        for (int x = target.x0; x < target.x1; ++x) {
            const float m = mask.at(x - dx, y - dy);
            if (m <= 0.0f) continue;
            Color c = solid;
            if (!paint.isSolid()) {
                // Takes the centre of the sample back through the transform, so a gradient is
                // placed in the same units as the shapes. Neither scale may be zero.
                const double nx = (x + 0.5) / ss_, ny = (y + 0.5) / ss_;
                c = paint.at(
                    {(nx - transform_.tx) / transform_.sx, (ny - transform_.ty) / transform_.sy});
            }
            const float a = static_cast<float>(c.a * opacity) * m;
            if (a <= 0.0f) continue;
            float* p = &canvas_[(static_cast<size_t>(y) * pw_ + x) * 4];
            // The canvas holds colour already multiplied by alpha, so new paint is added over what
            // remains of the old: white at a = 0.5 on an empty sample gives 0.5 in all four
            // values.
            p[0] = static_cast<float>(c.r) * a + p[0] * (1 - a);
            p[1] = static_cast<float>(c.g) * a + p[1] * (1 - a);
            p[2] = static_cast<float>(c.b) * a + p[2] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
    }
}

void Painter::fill(const Shape& shape, const Paint& paint, double opacity) {
    composite(coverage(shape), 0, 0, paint, opacity);
}

void Painter::shadow(const Shape& shape, Point offset, double blurRadius, Color color) {
    const Mask soft = blurred(coverage(shape), blurRadius);
    // The offset is a distance, so it is scaled but not moved by the transform's translation.
    const int dx = static_cast<int>(std::lround(offset.x * transform_.sx * ss_));
    const int dy = static_cast<int>(std::lround(offset.y * transform_.sy * ss_));
    composite(soft, dx, dy, color, 1.0);
}

// Widens the shape by blurring it and then hardens the soft edge. The result covers the inside
// too, so the shape has to be filled after its outline.
void Painter::outline(const Shape& shape, double radius, Color color) {
    // On a straight edge the blur gives 0.5 at the edge itself and about 0.10 at a distance of
    // 1.28 sigmas, which is the radius. The smoothstep below makes these 1 and about 0.24.
    Mask band = blurred(coverage(shape), radius / 1.28);
    for (float& m : band.values) m = static_cast<float>(smoothstep(0.03, 0.25, m));
    composite(band, 0, 0, color, 1.0);
}

void Painter::erase(const Shape& shape) {
    const Mask m = coverage(shape);
    for (int y = m.box.y0; y < m.box.y1; ++y) {
        for (int x = m.box.x0; x < m.box.x1; ++x) {
            const float keep = 1.0f - m.at(x, y);
            float* p = &canvas_[(static_cast<size_t>(y) * pw_ + x) * 4];
            // Alpha and colour shrink together; lowering alpha alone would leave more colour than
            // premultiplied values allow.
            for (int ch = 0; ch < 4; ++ch) p[ch] *= keep;
        }
    }
}

void Painter::fillAll(const Paint& paint) {
    // A full mask made directly, so the transform cannot move or shrink the filled area, though a
    // gradient still follows it.
    const Mask everything{{0, 0, pw_, ph_},
                          std::vector<float>(static_cast<size_t>(pw_) * ph_, 1.0f)};
    composite(everything, 0, 0, paint, 1.0);
}

// Three box passes approximate a Gaussian of the given radius (its sigma, in design units). The
// mask grows by the blur's reach so nothing is cut off.
Mask Painter::blurred(Mask mask, double radius) const {
    const double sigma = radius * std::abs(transform_.sx) * ss_;
    // A blur of less than half a sample would hardly show, so the mask is returned as it is.
    if (sigma < 0.5 || mask.box.empty()) return mask;
    // A box of n values has the variance (n * n - 1) / 12, and three passes add up to sigma
    // squared, which gives this n. Sigma 4 gives 8.06, so 8; half is then 4 and the window used is
    // 9 wide.
    const int box = std::max(1, static_cast<int>(std::lround(std::sqrt(4 * sigma * sigma + 1))));
    const int half = box / 2;
    // Each of the three passes spreads values by half, and one more sample is spare: 13 on each
    // side for sigma 4.
    const PixelBox grown = mask.box.grown(3 * half + 1);
    const int w = grown.width(), h = grown.height();
    std::vector<float> values(static_cast<size_t>(w) * h, 0.0f);
    for (int y = mask.box.y0; y < mask.box.y1; ++y) {
        for (int x = mask.box.x0; x < mask.box.x1; ++x) {
            values[static_cast<size_t>(y - grown.y0) * w + (x - grown.x0)] = mask.at(x, y);
        }
    }
    // Each pass is a running sum of 2 * half + 1 values along a row or a column, added and taken
    // off in the same order for every line; the columns are walked row by row, all at once, so
    // that the pass reads memory in order.
    const double width = 2 * half + 1;
    // The row is overwritten while old values are still needed to leave the sum, so it is copied
    // first.
    std::vector<float> line(static_cast<size_t>(w));
    auto rows = [&] {
        for (int row = 0; row < h; ++row) {
            float* values_row = values.data() + static_cast<size_t>(row) * w;
            std::copy(values_row, values_row + w, line.begin());
            double sum = 0;
            // The window of the first value: what lies before the row counts as zero, so only the
            // right half is summed. The division by the full width stays correct at the edges for
            // the same reason.
            for (int i = 0; i <= half && i < w; ++i) sum += line[i];
            for (int i = 0; i < w; ++i) {
                values_row[i] = static_cast<float>(sum / width);
                const int out = i - half, in = i + half + 1;
                if (out >= 0) sum -= line[out];
                if (in < w) sum += line[in];
            }
        }
    };
    std::vector<float> source;
    std::vector<double> sums(static_cast<size_t>(w));
    auto columns = [&] {
        // Like the row copy above, but for the whole area, since the columns are worked on
        // together.
        source = values;
        std::fill(sums.begin(), sums.end(), 0.0);
        auto sourceRow = [&](int row) { return source.data() + static_cast<size_t>(row) * w; };
        for (int i = 0; i <= half && i < h; ++i) {
            const float* in = sourceRow(i);
            for (int col = 0; col < w; ++col) sums[col] += in[col];
        }
        for (int i = 0; i < h; ++i) {
            float* out = values.data() + static_cast<size_t>(i) * w;
            for (int col = 0; col < w; ++col) out[col] = static_cast<float>(sums[col] / width);
            if (i - half >= 0) {
                const float* leaving = sourceRow(i - half);
                for (int col = 0; col < w; ++col) sums[col] -= leaving[col];
            }
            if (i + half + 1 < h) {
                const float* entering = sourceRow(i + half + 1);
                for (int col = 0; col < w; ++col) sums[col] += entering[col];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        rows();
        columns();
    }
    // Keep only what lies on the canvas.
    const PixelBox kept = grown.clipped(pw_, ph_);
    Mask out{kept, std::vector<float>(static_cast<size_t>(kept.width()) * kept.height(), 0.0f)};
    for (int y = kept.y0; y < kept.y1; ++y) {
        for (int x = kept.x0; x < kept.x1; ++x) {
            out.values[static_cast<size_t>(y - kept.y0) * kept.width() + (x - kept.x0)] =
                values[static_cast<size_t>(y - grown.y0) * w + (x - grown.x0)];
        }
    }
    return out;
}

TextMetrics Painter::measure(const std::string& utf8, const FontStyle& style) {
    const double scale = ss_ * transform_.sy;
    // The same size calculation as in text(), so a measured width belongs to the font that will be
    // drawn. Dividing by the scale afterwards brings the results back to design units.
    TTF_Font* font = fonts_.get(style.bold, static_cast<int>(std::lround(style.size * scale)));
    int w = 0, h = 0;
    TTF_SizeUTF8(font, utf8.c_str(), &w, &h);
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    TTF_GlyphMetrics32(font, 'H', &minx, &maxx, &miny, &maxy, &advance);
    return {w / scale, maxy / scale, TTF_FontAscent(font) / scale, -TTF_FontDescent(font) / scale};
}

// Shrinks the font in steps of half a unit until the text fits or the size is no longer above
// minSize. The text can still be too wide then, and a size that starts at or below minSize is
// returned unchanged.
FontStyle Painter::fit(const std::string& utf8, FontStyle font, double maxWidth, double minSize) {
    while (font.size > minSize && measure(utf8, font).width > maxWidth) font.size -= 0.5;
    return font;
}

std::vector<std::string> Painter::wrap(const std::string& utf8, const FontStyle& font,
                                       double maxWidth) {
    std::vector<std::string> lines;
    std::istringstream paragraphs(utf8);
    std::string paragraph;
    // A line break in the text starts a new line in the result, and a blank line stays as an empty
    // one. Empty text gives no lines at all.
    while (std::getline(paragraphs, paragraph)) {
        std::istringstream words(paragraph);
        std::string word, line;
        // Runs of spaces collapse to one, as words are split at whitespace and joined again with a
        // single space.
        while (words >> word) {
            const std::string candidate = line.empty() ? word : line + " " + word;
            // A word that is too wide by itself still gets a line of its own instead of being
            // split.
            if (!line.empty() && measure(candidate, font).width > maxWidth) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

SurfacePtr Painter::finish() const {
    // This format has the bytes in the order red, green, blue, alpha on any machine, as the writes
    // to dst below expect.
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGBA32));
    if (!out) throw std::runtime_error(std::string("cannot make surface: ") + SDL_GetError());
    const double samples = static_cast<double>(ss_) * ss_;
    for (int y = 0; y < height_; ++y) {
        Uint8* row = static_cast<Uint8*>(out->pixels) + static_cast<size_t>(y) * out->pitch;
        for (int x = 0; x < width_; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < ss_; ++j) {
                const float* p = &canvas_[((static_cast<size_t>(y) * ss_ + j) * pw_ + x * ss_) * 4];
                for (int i = 0; i < ss_; ++i, p += 4) {
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            }
            const double alpha = sum[3] / samples;
            Uint8* dst = row + x * 4;
            const Uint8 a = toByte(alpha, 0);
            // Stops pixels that round to nothing here, which also keeps the division by the alpha
            // sum below away from zero.
            if (a == 0) {
                dst[0] = dst[1] = dst[2] = dst[3] = 0;
                continue;
            }
            const double d = ditherAt(x, y);
            // Dividing by the alpha sum undoes the premultiplication, so empty samples do not
            // darken an edge: with half the samples pure red and half empty, the pixel is red 255
            // with alpha 128. The limit of 1 catches float rounding, and only the colours are
            // dithered.
            for (int c = 0; c < 3; ++c) dst[c] = toByte(std::min(1.0, sum[c] / sum[3]), d);
            dst[3] = a;
        }
    }
    return out;
}

}  // namespace assetgen
