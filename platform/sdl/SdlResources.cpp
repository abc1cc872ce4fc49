#include "platform/sdl/SdlResources.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

namespace brainlure {

SdlResources::SdlResources(std::filesystem::path assetFolder, Console& console)
    : assetFolder_(std::move(assetFolder)), console_(console) {
    if (TTF_WasInit() == 0) TTF_Init();
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
}

SdlResources::~SdlResources() {
    fonts_.clear();
    surfaces_.clear();
}

SDL_Surface* SdlResources::surface(std::string_view file) {
    if (const auto it = surfaces_.find(file); it != surfaces_.end()) return it->second.get();
    if (missing_.contains(file)) return nullptr;
    // An absolute path is a picture the game downloaded; every other name is an asset.
    const std::filesystem::path path = assetFolder_ / std::string(file);
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        missing_.insert(std::string(file));
        console_.line("Missing image " + std::string(file) + ": drawn as a marker");
        return nullptr;
    }
    // One pixel format for everything, so the painter can treat all pictures alike.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!converted) {
        missing_.insert(std::string(file));
        console_.line("Unreadable image " + std::string(file) + ": drawn as a marker");
        return nullptr;
    }
    auto [it, inserted] = surfaces_.emplace(std::string(file), converted);
    return it->second.get();
}

void SdlResources::reloadImage(std::string_view file) {
    if (const auto it = surfaces_.find(file); it != surfaces_.end()) surfaces_.erase(it);
    if (const auto it = missing_.find(file); it != missing_.end()) missing_.erase(it);
    ++generations_[std::string(file)];
    ++reloads_;
}

std::uint64_t SdlResources::generation(std::string_view file) const {
    const auto it = generations_.find(file);
    return it == generations_.end() ? 0 : it->second;
}

Size SdlResources::imageSize(std::string_view file) {
    SDL_Surface* picture = surface(file);
    if (!picture) return kMissingImageSize;
    return {static_cast<float>(picture->w), static_cast<float>(picture->h)};
}

TTF_Font* SdlResources::font(int pixelSize, bool bold) {
    pixelSize = std::clamp(pixelSize, 4, 400);
    const auto key = std::make_pair(pixelSize, bold);
    if (const auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
    const auto path = assetFolder_ / "fonts" / (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
    TTF_Font* opened = TTF_OpenFont(path.c_str(), pixelSize);
    if (!opened) {
        if (!fontsMissingReported_) {
            console_.line("Missing font " + path.filename().string() + ": texts are not drawn");
            fontsMissingReported_ = true;
        }
        return nullptr;
    }
    TTF_SetFontHinting(opened, TTF_HINTING_LIGHT);
    fonts_.emplace(key, opened);
    return opened;
}

float SdlResources::textWidth(std::string_view utf8, const FontSpec& spec) {
    if (utf8.empty()) return 0;
    TTF_Font* measured = font(static_cast<int>(std::lround(spec.size)), spec.bold);
    const float exact = spec.size / static_cast<float>(std::max(1L, std::lround(spec.size)));
    if (!measured) return static_cast<float>(utf8.size()) * spec.size * 0.55f;
    int width = 0;
    int height = 0;
    const std::string text(utf8);
    if (TTF_SizeUTF8(measured, text.c_str(), &width, &height) != 0) return 0;
    return static_cast<float>(width) * exact;
}

float SdlResources::lineHeight(const FontSpec& spec) {
    TTF_Font* measured = font(static_cast<int>(std::lround(spec.size)), spec.bold);
    if (!measured) return spec.size * 1.2f;
    const float exact = spec.size / static_cast<float>(std::max(1L, std::lround(spec.size)));
    return static_cast<float>(TTF_FontLineSkip(measured)) * exact;
}

}  // namespace brainlure
