// The generator's drawing surface: shapes drawn with SDL2_gfx and SDL_ttf on an SDL software
// renderer, supersampled, composited with correct alpha and reduced to the image's natural size.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Paint.h"

namespace assetgen {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct FontStyle {
    double size = 24;  // in design units
    bool bold = true;
};

// DejaVu Sans and DejaVu Sans Bold, opened once per pixel size.
class Fonts {
public:
    Fonts(std::string regularPath, std::string boldPath);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Throws std::runtime_error when the font file cannot be opened.
    TTF_Font* get(bool bold, int pixelSize);

private:
    std::string regularPath_, boldPath_;
    std::map<std::pair<bool, int>, TTF_Font*> open_;
};

enum class HAlign { Left, Centre, Right };
// CapMiddle centres the capital letters on the anchor, which keeps labels level whatever letters
// they hold.
enum class VAlign { Top, CapMiddle, Baseline };

// Maps design units to the image's units: x' = x * sx + tx.
struct Transform {
    double sx = 1, sy = 1, tx = 0, ty = 0;
    Point apply(Point p) const { return {p.x * sx + tx, p.y * sy + ty}; }
};

// A rectangle of pixels, end-exclusive.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    PixelBox united(const PixelBox& o) const;
    PixelBox clipped(int w, int h) const;
    PixelBox grown(int by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
};

// Coverage values (0..1) over a box of the canvas; zero everywhere outside it.
struct Mask {
    PixelBox box;
    std::vector<float> values;  // box.width() * box.height(), row by row

    float at(int x, int y) const {
        return values[static_cast<size_t>(y - box.y0) * box.width() + (x - box.x0)];
    }
};

// An ARGB surface with its own software renderer, on which geometry is drawn opaque white;
// its alpha channel becomes a coverage mask.
class MaskLayer {
public:
    MaskLayer(int pixelWidth, int pixelHeight);
    ~MaskLayer();
    MaskLayer(const MaskLayer&) = delete;
    MaskLayer& operator=(const MaskLayer&) = delete;

    SDL_Renderer* renderer() { return renderer_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Clears what was drawn since the last clear.
    void clear();
    void markDrawn(const PixelBox& box) { drawn_ = drawn_.empty() ? box : drawn_.united(box); }
    // Flushes the renderer and reads the alpha channel inside box, scaled to 0..1.
    Mask read(const PixelBox& box);

private:
    int width_, height_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    PixelBox drawn_;
};

// Draws geometry, given in design units, into a mask layer, and keeps the box it touched.
class Pen {
public:
    Pen(MaskLayer& layer, const Transform& transform, int supersample, Fonts& fonts)
        : layer_(layer), transform_(transform), ss_(supersample), fonts_(fonts) {}

    void rect(const Rect& r);
    void roundRect(const Rect& r, double radius);
    void circle(Point centre, double radius);
    void ellipse(Point centre, double rx, double ry);
    void polygon(const std::vector<Point>& points);
    // A polyline of the given width with round joins and caps.
    void stroke(const std::vector<Point>& points, double width, bool closed = false,
                bool roundCaps = true);
    // Angles in degrees, clockwise from pointing right (the y axis points down).
    void arc(Point centre, double radius, double fromDegrees, double toDegrees, double width,
             bool roundCaps = true);
    void pie(Point centre, double radius, double fromDegrees, double toDegrees);
    void text(const std::string& utf8, const FontStyle& font, Point anchor, HAlign h, VAlign v);
    // The text as large as fits the box (capital height and width), centred on it.
    void textInBox(const std::string& utf8, bool bold, const Rect& box);

    const PixelBox& touched() const { return touched_; }

private:
    int px(double naturalX) const;
    SDL_Renderer* r() { return layer_.renderer(); }
    void touch(int x0, int y0, int x1, int y1);

    MaskLayer& layer_;
    Transform transform_;
    int ss_;
    Fonts& fonts_;
    PixelBox touched_;
};

// A region: geometry added, cut away or clipped, in order.
class Shape {
public:
    using Draw = std::function<void(Pen&)>;
    enum class Op { Add, Cut, Clip };

    Shape() = default;
    Shape(Draw draw) {
        ops_.push_back({Op::Add, std::move(draw)});
    }  // NOLINT: a drawing is a shape

    Shape& add(Draw d) {
        ops_.push_back({Op::Add, std::move(d)});
        return *this;
    }
    Shape& cut(Draw d) {
        ops_.push_back({Op::Cut, std::move(d)});
        return *this;
    }
    Shape& clip(Draw d) {
        ops_.push_back({Op::Clip, std::move(d)});
        return *this;
    }
    const std::vector<std::pair<Op, Draw>>& ops() const { return ops_; }

private:
    std::vector<std::pair<Op, Draw>> ops_;
};

struct TextMetrics {
    double width = 0;      // advance width of the whole text
    double capHeight = 0;  // height of a capital letter above the baseline
    double ascent = 0, descent = 0;
};

// One image being drawn: a premultiplied floating-point canvas at `supersample` times the natural
// size; every shape is rasterised into a mask and composited through a paint.
class Painter {
public:
    Painter(int width, int height, int supersample, Fonts& fonts);

    int width() const { return width_; }
    int height() const { return height_; }
    Rect bounds() const { return {0, 0, double(width_), double(height_)}; }

    // Design-space transform used by every later call, until changed.
    void setTransform(const Transform& t) { transform_ = t; }
    const Transform& transform() const { return transform_; }

    void fill(const Shape& shape, const Paint& paint, double opacity = 1.0);
    // A soft copy of the shape, moved by offset and blurred by `blur` design units.
    void shadow(const Shape& shape, Point offset, double blur, Color color);
    // A soft-edged band of `radius` design units around the shape.
    void outline(const Shape& shape, double radius, Color color);
    void erase(const Shape& shape);
    void fillAll(const Paint& paint);

    TextMetrics measure(const std::string& utf8, const FontStyle& font);
    // The largest size up to font.size at which the text fits maxWidth (never below minSize).
    FontStyle fit(const std::string& utf8, FontStyle font, double maxWidth, double minSize = 8);
    // Greedy word wrap; explicit '\n' breaks lines.
    std::vector<std::string> wrap(const std::string& utf8, const FontStyle& font, double maxWidth);

    // The image at natural size, straight alpha, RGBA byte order.
    SurfacePtr finish() const;

private:
    Mask coverage(const Shape& shape);
    Mask blurred(Mask mask, double radius) const;
    void composite(const Mask& mask, int dx, int dy, const Paint& paint, double opacity);

    int width_, height_, ss_;
    int pw_, ph_;  // pixel size of the supersampled canvas
    Fonts& fonts_;
    Transform transform_;
    std::vector<float> canvas_;  // premultiplied RGBA
    MaskLayer mask_;
};

// Supersampling factor for an image of this natural size: finer for small images.
int supersampleFor(int width, int height);

}  // namespace assetgen
