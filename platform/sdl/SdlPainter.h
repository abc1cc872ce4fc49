#pragma once

#include <SDL.h>

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/display/Painter.h"
#include "engine/stage/Layout.h"
#include "platform/sdl/SdlResources.h"

namespace brainlure {

// Draws the scene with an SDL renderer: the window's accelerated one, or a software renderer
// over a surface for shots. Content units become pixels by the layout's scale and origin, and
// nothing is drawn outside the part of the target that shows the game; a letterboxed target
// gets the game's background, dimmed, on its bars. Images, texts and shapes become textures
// once and are kept (texts and shapes in caches of bounded size).
class SdlPainter final : public Painter {
public:
    SdlPainter(SDL_Renderer* renderer, SdlResources& resources);
    ~SdlPainter() override;
    SdlPainter(const SdlPainter&) = delete;
    SdlPainter& operator=(const SdlPainter&) = delete;

    // Clears the target, draws the bars of a letterboxed layout and takes the layout's scale
    // and origin, moved by an offset in pixels (the screen shake of a vibration on a device
    // that cannot vibrate).
    void beginFrame(const Layout& layout, Vec2 offsetPixels = {});

    void drawImage(const ImageDraw& image) override;
    void fillRect(const Rect& rect, Color color, float cornerRadius) override;
    void strokeRect(const Rect& rect, Color color, float cornerRadius, float width) override;
    void fillCircle(Vec2 centre, float radius, Color color) override;
    void drawText(std::string_view utf8, const FontSpec& font, Color color, Vec2 origin,
                  float opacity) override;
    void pushClip(const Rect& rect) override;
    void popClip() override;

    std::size_t cachedTextures() const;

    // Turns pictures the resources' workers have decoded into textures ahead of their first
    // draw, until about `budgetMs` have gone; call between frames. True while some are left.
    bool uploadAhead(std::uint64_t budgetMs);

private:
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };
    using Texture = std::unique_ptr<SDL_Texture, TextureDeleter>;

    // A bounded cache that forgets the least recently drawn entry first.
    template <typename Key>
    class TextureCache {
    public:
        explicit TextureCache(std::size_t capacity) : capacity_(capacity) {}
        SDL_Texture* find(const Key& key);
        SDL_Texture* insert(const Key& key, Texture texture);
        std::size_t size() const { return entries_.size(); }

    private:
        std::size_t capacity_;
        std::list<std::pair<Key, Texture>> entries_;
        std::map<Key, typename std::list<std::pair<Key, Texture>>::iterator> index_;
    };

    SDL_FRect toPixels(const Rect& rect) const;
    SDL_Texture* imageTexture(std::string_view file);
    SDL_Texture* shapeTexture(int width, int height, int radius, int stroke);
    void drawShape(const Rect& rect, Color color, float cornerRadius, float stroke);
    void drawMissingMarker(const SDL_FRect& where, float opacity);
    void applyClip();
    void drawBars(const Layout& layout);

    SDL_Renderer* renderer_;
    SdlResources& resources_;
    float scale_ = 1;
    Vec2 offset_;
    struct CachedImage {
        std::uint64_t generation = 0;
        Texture texture;
    };
    std::map<std::string, CachedImage, std::less<>> images_;
    TextureCache<std::tuple<std::string, int, bool>> texts_{768};
    TextureCache<std::tuple<int, int, int, int>> shapes_{256};
    std::vector<SDL_Rect> clips_;
    std::deque<std::string> toUpload_;  // decoded by the workers, not yet a texture
    SDL_Rect gameArea_{};  // every draw is clipped to it
};

}  // namespace brainlure
