#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/display/Painter.h"
#include "platform/api/System.h"

namespace brainlure {

// Images and fonts from the build's asset folder, each loaded once and kept. Sizes are in
// content units: an image's natural size is its size in pixels, and text is measured at the
// size it would have on a 640 x 1136 screen, so that layouts do not depend on the screen.
class SdlResources final : public Resources {
public:
    // The marker drawn for an image that is missing.
    static constexpr Size kMissingImageSize{100, 100};

    SdlResources(std::filesystem::path assetFolder, Console& console);
    ~SdlResources() override;
    SdlResources(const SdlResources&) = delete;
    SdlResources& operator=(const SdlResources&) = delete;

    Size imageSize(std::string_view file) override;
    void reloadImage(std::string_view file) override;
    // Grows each time the picture is reloaded, so that drawing caches can tell a new one.
    std::uint64_t generation(std::string_view file) const;
    // Grows each time any picture is reloaded.
    std::uint64_t reloads() const { return reloads_; }
    float textWidth(std::string_view utf8, const FontSpec& font) override;
    float lineHeight(const FontSpec& font) override;

    // The decoded picture, or nullptr when the file is missing or unreadable (reported once).
    SDL_Surface* surface(std::string_view file);
    // DejaVu Sans (Bold) at a size in pixels.
    TTF_Font* font(int pixelSize, bool bold);

    const std::filesystem::path& assetFolder() const { return assetFolder_; }

private:
    struct SurfaceDeleter {
        void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
    };
    struct FontDeleter {
        void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
    };

    std::filesystem::path assetFolder_;
    Console& console_;
    std::map<std::string, std::unique_ptr<SDL_Surface, SurfaceDeleter>, std::less<>> surfaces_;
    std::set<std::string, std::less<>> missing_;
    std::map<std::string, std::uint64_t, std::less<>> generations_;
    std::uint64_t reloads_ = 0;
    std::map<std::pair<int, bool>, std::unique_ptr<TTF_Font, FontDeleter>> fonts_;
    bool fontsMissingReported_ = false;
};

}  // namespace brainlure
