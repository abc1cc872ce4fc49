/*
 * Turns draw calls in content units into textured copies on an SDL renderer. `beginFrame` comes
 * first in each frame, since it sets the scale, offset and game area that the later calls convert
 * and clip with. Images, shapes and texts each look for a cached texture and make it on a miss;
 * shapes and texts are made in white and tinted at the draw, so one texture serves every colour.
 * Colour and alpha modulation stay on a texture between draws, so each draw sets what it depends
 * on. Clips form a stack in target pixels, with the game area beneath it.
 */
#include "platform/sdl/SdlPainter.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

namespace brainlure {
namespace {

Uint8 alphaOf(float opacity) {
    return static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255));
}

// Coverage of a pixel by a rounded rectangle, from its signed distance to the edge. The root
// is taken only beside a corner, where the pixel lies outside on both axes: anywhere else the
// distance outside is the one offset that is positive, exactly what the root would give, and
// a large shape is made many times faster.
float roundedBoxDistance(float px, float py, float halfW, float halfH, float radius) {
    // The result is negative inside and positive outside. For a 20 by 20 box with radius 4, the
    // point (9.5, 0) has qx 3.5 and qy -6, giving 3.5 - 4 = -0.5, just inside; (9.5, 9.5) has both
    // at 3.5, giving 4.95 - 4 = 0.95, outside the rounded corner.
    const float qx = std::fabs(px) - (halfW - radius);
    const float qy = std::fabs(py) - (halfH - radius);
    const float outside = qx > 0 && qy > 0 ? std::hypot(qx, qy) : std::max({qx, qy, 0.0f});
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

}  // namespace

// Moves a found entry to the front of the list, which keeps the list in order of last use.
// Splicing leaves list iterators valid, so the index needs no update.
template <typename Key>
SDL_Texture* SdlPainter::TextureCache<Key>::find(const Key& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->second.get();
}

// The key must not be in the cache yet, which callers ensure by calling `find` first: a second
// entry for it would put list and index out of step. The returned pointer is good until its entry
// is evicted.
template <typename Key>
SDL_Texture* SdlPainter::TextureCache<Key>::insert(const Key& key, Texture texture) {
    SDL_Texture* raw = texture.get();
    entries_.emplace_front(key, std::move(texture));
    index_[key] = entries_.begin();
    while (entries_.size() > capacity_) {
        // The index entry goes first because its key is read from the list entry that is about to
        // be destroyed.
        index_.erase(entries_.back().first);
        entries_.pop_back();
    }
    return raw;
}

SdlPainter::SdlPainter(SDL_Renderer* renderer, SdlResources& resources)
    : renderer_(renderer), resources_(resources) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// The caches destroy their textures here, so the renderer, which is not owned, has to outlive the
// painter.
SdlPainter::~SdlPainter() = default;

std::size_t SdlPainter::cachedTextures() const {
    return images_.size() + texts_.size() + shapes_.size();
}

void SdlPainter::beginFrame(const Layout& layout, Vec2 offsetPixels) {
    scale_ = layout.scale();
    offset_ = layout.origin() + offsetPixels;
    clips_.clear();
    // The last frame's clip is lifted so that the bars, which lie outside the game area, can be
    // drawn; `applyClip` at the end restricts everything after them.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const Rect area = layout.screenArea();
    // Rounded outwards so that a partly covered edge pixel is kept: an area from 10.4 to 50.2
    // starts at 10 and is 41 wide. The frame's pixel offset is left out, so a shake moves the
    // drawing but not the area it is clipped to.
    gameArea_ = {static_cast<int>(std::floor(area.x)), static_cast<int>(std::floor(area.y)),
                 static_cast<int>(std::ceil(area.right()) - std::floor(area.x)),
                 static_cast<int>(std::ceil(area.bottom()) - std::floor(area.y))};
    if (layout.isLetterboxed()) drawBars(layout);
    applyClip();
}

void SdlPainter::drawBars(const Layout& layout) {
    SDL_Texture* background = imageTexture("background.png");
    if (!background) return;
    int width = 0;
    int height = 0;
    SDL_QueryTexture(background, nullptr, nullptr, &width, &height);
    if (width <= 0 || height <= 0) return;
    // The picture covers the whole target, centred, and is dimmed so that the game stands out.
    const auto targetW = static_cast<float>(layout.screenWidth());
    const auto targetH = static_cast<float>(layout.screenHeight());
    // The larger ratio leaves no gap, and what sticks out is cut evenly on both sides: a 1000 by
    // 500 picture on a 1000 by 1000 target is doubled to 2000 by 1000 and starts at x = -500.
    const float cover = std::max(targetW / static_cast<float>(width), targetH / static_cast<float>(height));
    const SDL_FRect where{(targetW - static_cast<float>(width) * cover) / 2,
                          (targetH - static_cast<float>(height) * cover) / 2,
                          static_cast<float>(width) * cover, static_cast<float>(height) * cover};
    SDL_SetTextureAlphaMod(background, 255);
    SDL_SetTextureColorMod(background, 110, 110, 110);
    SDL_RenderCopyF(renderer_, background, nullptr, &where);
    // The texture is shared with `drawImage`, which sets only the alpha; without this reset the
    // game's own background would be drawn dimmed too.
    SDL_SetTextureColorMod(background, 255, 255, 255);
}

SDL_FRect SdlPainter::toPixels(const Rect& rect) const {
    return {rect.x * scale_ + offset_.x, rect.y * scale_ + offset_.y, rect.width * scale_,
            rect.height * scale_};
}

// A cached texture is used as long as its generation matches the one the resources report;
// otherwise it is made again and the old one destroyed. A failure is cached as null as well, so a
// missing picture is not asked for again until its generation changes.
SDL_Texture* SdlPainter::imageTexture(std::string_view file) {
    const std::uint64_t generation = resources_.generation(file);
    if (const auto it = images_.find(file); it != images_.end() && it->second.generation == generation) {
        return it->second.texture.get();
    }
    SDL_Surface* surface = resources_.surface(file);
    Texture texture(surface ? SDL_CreateTextureFromSurface(renderer_, surface) : nullptr);
    if (texture) SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_Texture* raw = texture.get();
    images_.insert_or_assign(std::string(file), CachedImage{generation, std::move(texture)});
    return raw;
}

// The time is checked before each upload and not during it, so one large picture can overrun the
// budget, and a budget of 0 uploads nothing. The result is also true with an empty queue while the
// workers are still decoding.
bool SdlPainter::uploadAhead(std::uint64_t budgetMs) {
    for (auto& file : resources_.takePreloaded()) toUpload_.push_back(std::move(file));
    const Uint64 start = SDL_GetTicks64();
    while (!toUpload_.empty() && SDL_GetTicks64() - start < budgetMs) {
        imageTexture(toUpload_.front());
        toUpload_.pop_front();
    }
    return !toUpload_.empty() || resources_.isPreloading();
}

// A bright crossed box over the picture's place makes a missing file visible on screen while the
// rest of the frame goes on.
void SdlPainter::drawMissingMarker(const SDL_FRect& where, float opacity) {
    SDL_SetRenderDrawColor(renderer_, 255, 0, 170, alphaOf(opacity));
    SDL_RenderFillRectF(renderer_, &where);
    SDL_SetRenderDrawColor(renderer_, 30, 0, 20, alphaOf(opacity));
    SDL_RenderDrawLineF(renderer_, where.x, where.y, where.x + where.w, where.y + where.h);
    SDL_RenderDrawLineF(renderer_, where.x + where.w, where.y, where.x, where.y + where.h);
    SDL_RenderDrawRectF(renderer_, &where);
}

void SdlPainter::drawImage(const ImageDraw& image) {
    const SDL_FRect where = toPixels(image.destination);
    SDL_Texture* texture = imageTexture(image.file);
    if (!texture) {
        drawMissingMarker(where, image.opacity);
        return;
    }
    SDL_SetTextureAlphaMod(texture, alphaOf(image.opacity));
    int flip = SDL_FLIP_NONE;
    if (image.flipX) flip |= SDL_FLIP_HORIZONTAL;
    if (image.flipY) flip |= SDL_FLIP_VERTICAL;
    // With no centre given, SDL turns the picture about the middle of its destination, by degrees
    // clockwise.
    SDL_RenderCopyExF(renderer_, texture, nullptr, &where, image.rotation, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
}

// All sizes are whole pixels, and a stroke of 0 means a filled shape. The key holds no colour, so
// equal shapes in different colours share one mask. Returns null when SDL cannot make the surface
// or texture.
SDL_Texture* SdlPainter::shapeTexture(int width, int height, int radius, int stroke) {
    const auto key = std::make_tuple(width, height, radius, stroke);
    if (SDL_Texture* cached = shapes_.find(key)) return cached;

    SDL_Surface* mask = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!mask) return nullptr;
    const float halfW = static_cast<float>(width) / 2;
    const float halfH = static_cast<float>(height) / 2;
    // A radius beyond half the shorter side would make opposite corners overlap: 8 on a 20 by 10
    // shape becomes 5.
    const float r = std::min(static_cast<float>(radius), std::min(halfW, halfH));
    auto* pixels = static_cast<Uint32*>(mask->pixels);
    // The pitch is in bytes and a pixel takes 4; rows are stepped by it and not by the width,
    // since a surface may pad its rows.
    const int pitch = mask->pitch / 4;
    // The shape is symmetric about both of its axes: one quarter is worked out, and mirrored
    // (the mirrored pixel's offset from the centre is the same number with the other sign).
    for (int y = 0; y < (height + 1) / 2; ++y) {
        // Rounding up includes the middle column of an odd width, which is then mirrored onto
        // itself: a width of 5 works out columns 0 to 2.
        for (int x = 0; x < (width + 1) / 2; ++x) {
            const float d = roundedBoxDistance(static_cast<float>(x) + 0.5f - halfW,
                                               static_cast<float>(y) + 0.5f - halfH, halfW, halfH, r);
            // The edge fades over one pixel: a centre half a pixel inside is fully covered, one on
            // the edge half, one half a pixel outside not at all.
            float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
            // Takes away the same shape shrunk by the stroke, which leaves a ring inside the edge.
            // With a stroke of 2, a pixel at d = -1 keeps 1 - 0 = 1, and one at d = -3 gets 1 - 1
            // = 0.
            if (stroke > 0) coverage -= std::clamp(0.5f - (d + static_cast<float>(stroke)), 0.0f, 1.0f);
            const auto alpha = static_cast<Uint32>(std::lround(std::max(coverage, 0.0f) * 255));
            // Even a transparent pixel is white, so filtering between neighbours does not darken
            // the edge.
            const Uint32 pixel = (alpha << 24) | 0x00FFFFFF;
            pixels[y * pitch + x] = pixel;
            pixels[y * pitch + (width - 1 - x)] = pixel;
            pixels[(height - 1 - y) * pitch + x] = pixel;
            pixels[(height - 1 - y) * pitch + (width - 1 - x)] = pixel;
        }
    }
    Texture texture(SDL_CreateTextureFromSurface(renderer_, mask));
    SDL_FreeSurface(mask);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    return shapes_.insert(key, std::move(texture));
}

void SdlPainter::drawShape(const Rect& rect, Color color, float cornerRadius, float stroke) {
    if (color.a == 0 || rect.empty()) return;
    const SDL_FRect where = toPixels(rect);
    // The size is rounded to whole pixels, and at least one, because the mask is made at exactly
    // that size and copied without stretching.
    const int width = std::max(1, static_cast<int>(std::lround(where.w)));
    const int height = std::max(1, static_cast<int>(std::lround(where.h)));
    const int radius = static_cast<int>(std::lround(cornerRadius * scale_));
    // A thin outline never rounds away: a stroke of 0.3 pixels is drawn 1 pixel wide, and only a
    // stroke of 0 or less means filled.
    const int strokePixels = stroke > 0 ? std::max(1, static_cast<int>(std::lround(stroke * scale_))) : 0;
    // A plain rectangle is one white pixel stretched over it, not a fill: every draw then goes
    // through the renderer's one textured path, and a software OpenGL compiles no second one for
    // the first frame (some milliseconds each).
    const bool plain = radius <= 0 && strokePixels == 0;
    SDL_Texture* texture = plain ? shapeTexture(1, 1, 0, 0) : shapeTexture(width, height, radius, strokePixels);
    if (!texture) return;
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture, color.a);
    const SDL_FRect snapped{where.x, where.y, static_cast<float>(width), static_cast<float>(height)};
    // A plain rectangle keeps its fractional size, as its single pixel stretches to anything; a
    // mask is drawn at the rounded size it was made for.
    SDL_RenderCopyF(renderer_, texture, nullptr, plain ? &where : &snapped);
}

void SdlPainter::fillRect(const Rect& rect, Color color, float cornerRadius) {
    drawShape(rect, color, cornerRadius, 0);
}

void SdlPainter::strokeRect(const Rect& rect, Color color, float cornerRadius, float width) {
    drawShape(rect, color, cornerRadius, width);
}

// A circle is a square with sides of twice the radius, its corners rounded by that radius.
void SdlPainter::fillCircle(Vec2 centre, float radius, Color color) {
    drawShape({centre.x - radius, centre.y - radius, radius * 2, radius * 2}, color, radius, 0);
}

void SdlPainter::drawText(std::string_view utf8, const FontSpec& spec, Color color, Vec2 origin,
                          float opacity) {
    if (utf8.empty() || color.a == 0) return;
    const int pixelSize = std::max(1, static_cast<int>(std::lround(spec.size * scale_)));
    // The key holds the size in pixels, so a change of the layout's scale renders the text anew
    // and does not stretch an old texture.
    const auto key = std::make_tuple(std::string(utf8), pixelSize, spec.bold);
    SDL_Texture* texture = texts_.find(key);
    if (!texture) {
        TTF_Font* font = resources_.font(pixelSize, spec.bold);
        if (!font) return;
        // Rendered in white once; the colour is applied as a modulation at every draw.
        SDL_Surface* rendered =
            TTF_RenderUTF8_Blended(font, std::get<0>(key).c_str(), SDL_Color{255, 255, 255, 255});
        if (!rendered) return;
        Texture created(SDL_CreateTextureFromSurface(renderer_, rendered));
        SDL_FreeSurface(rendered);
        if (!created) return;
        SDL_SetTextureBlendMode(created.get(), SDL_BLENDMODE_BLEND);
        texture = texts_.insert(key, std::move(created));
    }
    int width = 0;
    int height = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    // The colour's own alpha and the opacity multiply: 200 at 0.5 gives 100.
    SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(std::lround(color.a * std::clamp(opacity, 0.0f, 1.0f))));
    // The top left corner is rounded to a whole pixel and the texture's own size is kept, so the
    // glyphs are not blurred by resampling.
    const SDL_FRect where{std::round(origin.x * scale_ + offset_.x), std::round(origin.y * scale_ + offset_.y),
                          static_cast<float>(width), static_cast<float>(height)};
    SDL_RenderCopyF(renderer_, texture, nullptr, &where);
}

void SdlPainter::pushClip(const Rect& rect) {
    const SDL_FRect f = toPixels(rect);
    SDL_Rect clip{static_cast<int>(std::floor(f.x)), static_cast<int>(std::floor(f.y)),
                  static_cast<int>(std::ceil(f.x + f.w) - std::floor(f.x)),
                  static_cast<int>(std::ceil(f.y + f.h) - std::floor(f.y))};
    // This refers to an element of `clips_`, so it must be used before the push below, which may
    // move the elements.
    const SDL_Rect& outer = clips_.empty() ? gameArea_ : clips_.back();
    SDL_Rect intersection{};
    // A clip that misses its outer one is still pushed, as an empty rectangle, so that each push
    // keeps its matching pop. Intersecting with the outer clip means a nested one can only narrow
    // the visible part.
    if (!SDL_IntersectRect(&outer, &clip, &intersection)) intersection = {0, 0, 0, 0};
    clips_.push_back(intersection);
    applyClip();
}

// A pop on an empty stack changes nothing and leaves the game area as the clip.
void SdlPainter::popClip() {
    if (!clips_.empty()) clips_.pop_back();
    applyClip();
}

void SdlPainter::applyClip() {
    SDL_Rect clip = clips_.empty() ? gameArea_ : clips_.back();
    // An empty clip rectangle means "no clip" to SDL: clip to one pixel off-screen instead.
    if (clip.w <= 0 || clip.h <= 0) clip = {-10, -10, 1, 1};
    SDL_RenderSetClipRect(renderer_, &clip);
}

}  // namespace brainlure
