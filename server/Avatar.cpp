/*
 * Draws square profile pictures in memory with SDL and saves them as JPEG files: either a fixed
 * face, or an account's initials on colours worked out from its id. Both go the same way: a
 * surface is made, a software renderer paints on it through Painter, and saveJpeg writes the
 * result. Initials are blitted straight onto the surface once the renderer is gone, one thread at
 * a time. The SDL objects are held by unique_ptr, so an exception on the way still frees them.
 */
#include "server/Avatar.h"

#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "engine/core/Utf8.h"
#include "server/DataFiles.h"
#include "server/Tokens.h"

namespace brainlure::server {
namespace fs = std::filesystem;

namespace {

// The large picture of the social network is about this size.
constexpr int kAvatarSize = 200;
constexpr int kJpegQuality = 90;

struct Colour {
    Uint8 r, g, b;
};
constexpr Colour kBackground{0x4f, 0xc3, 0xc7};  // teal
constexpr Colour kShirt{0xf2, 0x8c, 0x28};       // orange
constexpr Colour kSkin{0xf6, 0xc9, 0x9f};
constexpr Colour kHair{0x5a, 0x3a, 0x22};
constexpr Colour kCheeks{0xf2, 0x9e, 0x90};
constexpr Colour kEyes{0x2b, 0x2b, 0x36};
constexpr Colour kWhite{0xff, 0xff, 0xff};

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct FontDeleter {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};

// Reads SDL's latest error message, so it must run before another failing call replaces it.
std::runtime_error sdlFailure(const std::string& what) {
    return std::runtime_error(what + ": " + SDL_GetError());
}

// Shapes are given on a 100-unit square and scaled to the picture.
class Painter {
public:
    // Pixels per unit: a 200-pixel picture has unit_ 2.0, so x = 50 lands on pixel 100.
    Painter(SDL_Renderer* renderer, int size) : renderer_(renderer), unit_(size / 100.0) {}

    void disc(double x, double y, double radius, Colour c) {
        filledCircleRGBA(renderer_, at(x), at(y), at(radius), c.r, c.g, c.b, 255);
        aacircleRGBA(renderer_, at(x), at(y), at(radius), c.r, c.g, c.b, 255);
    }
    void oval(double x, double y, double rx, double ry, Colour c, Uint8 alpha = 255) {
        filledEllipseRGBA(renderer_, at(x), at(y), at(rx), at(ry), c.r, c.g, c.b, alpha);
        aaellipseRGBA(renderer_, at(x), at(y), at(rx), at(ry), c.r, c.g, c.b, alpha);
    }
    // A thick arc from `from` to `to` degrees (clockwise from the right), drawn as short strokes.
    void arc(double x, double y, double radius, int from, int to, double width, Colour c) {
        constexpr double kDegree = 3.14159265358979 / 180.0;
        for (int angle = from; angle < to; angle += 4) {
            const double a = angle * kDegree;
            // The last stroke is cut at `to`: from 25 to 155 the strokes start at 25, 29 and so
            // on, and the last covers only 153 to 155.
            const double b = std::min(angle + 4, to) * kDegree;
            // Y grows downwards, so a positive sine lies below the centre. The width is at least
            // one pixel, however small the picture.
            thickLineRGBA(renderer_, at(x + radius * std::cos(a)), at(y + radius * std::sin(a)),
                          at(x + radius * std::cos(b)), at(y + radius * std::sin(b)),
                          static_cast<Uint8>(std::max(1.0, width * unit_)), c.r, c.g, c.b, 255);
        }
    }

private:
    // Adding 0.5 before the cast rounds to the nearest pixel: 45.8 units at 200 pixels give 91.6,
    // which becomes 92.
    Sint16 at(double units) const { return static_cast<Sint16>(units * unit_ + 0.5); }

    SDL_Renderer* renderer_;
    double unit_;
};

// Later shapes cover earlier ones, so the order runs from back to front. The hair's disc starts at
// 44 - 29 = 15 and the face at 23, which leaves hair showing above the face.
void drawFace(SDL_Renderer* renderer, int size) {
    SDL_SetRenderDrawColor(renderer, kBackground.r, kBackground.g, kBackground.b, 255);
    SDL_RenderClear(renderer);
    Painter paint(renderer, size);
    // The centre lies below the picture's edge at 100, so only the top of the oval shows, from 76
    // down.
    paint.oval(50, 104, 40, 28, kShirt);  // shoulders
    paint.oval(50, 80, 9, 8, kSkin);      // neck
    paint.disc(50, 44, 29, kHair);        // hair behind the face
    paint.oval(50, 50, 25, 27, kSkin);    // face
    paint.oval(50, 27, 24, 9, kHair);     // fringe
    paint.oval(36, 58, 5, 3.5, kCheeks, 200);
    paint.oval(64, 58, 5, 3.5, kCheeks, 200);
    paint.disc(40, 47, 3.6, kEyes);
    paint.disc(60, 47, 3.6, kEyes);
    paint.disc(41.2, 45.8, 1.2, kWhite);  // a glint in each eye
    paint.disc(61.2, 45.8, 1.2, kWhite);
    paint.arc(50, 55, 11, 25, 155, 2.6, kEyes);  // the smile
}

// Written beside the final name and renamed over it, so that no half picture is ever served.
void saveJpeg(SDL_Surface* surface, const fs::path& file) {
    fs::path partial = file;
    partial += ".partial";
    IMG_Init(IMG_INIT_JPG);
    const int saved = IMG_SaveJPG(surface, partial.c_str(), kJpegQuality);
    IMG_Quit();
    if (saved != 0) throw sdlFailure("cannot save " + partial.string());
    fs::rename(partial, file);
}

using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Surface pictureSurface(int size) {
    Surface surface(SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGB888));
    if (!surface) throw sdlFailure("cannot make the picture's surface");
    return surface;
}

// A colour of the given hue (degrees), saturation and value (0 to 1).
Colour fromHsv(double hue, double saturation, double value) {
    // For hue 200, saturation 0.55 and value 0.62, chroma is 0.341, h is 3.33 and x is 0.227;
    // sector 3 gives {0, x, chroma}, and adding m = 0.279 yields the bytes 71, 129 and 158.
    const double chroma = value * saturation;
    // A hue past 360 wraps round, so callers may add an offset without checking.
    const double h = std::fmod(hue, 360.0) / 60.0;
    const double x = chroma * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    const std::array<std::array<double, 3>, 6> sectors = {{{chroma, x, 0},
                                                           {x, chroma, 0},
                                                           {0, chroma, x},
                                                           {0, x, chroma},
                                                           {x, 0, chroma},
                                                           {chroma, 0, x}}};
    const auto& rgb = sectors[static_cast<std::size_t>(h) % 6];
    const double m = value - chroma;
    const auto channel = [m](double c) { return static_cast<Uint8>((c + m) * 255 + 0.5); };
    return {channel(rgb[0]), channel(rgb[1]), channel(rgb[2])};
}

// SDL_ttf's start and end are counted, not per thread: one drawing of text at a time.
std::mutex textMutex;

// Without the font, or with no letter left to draw, it returns and leaves the picture as it is; a
// failure of SDL_ttf itself throws.
void drawInitials(SDL_Surface* surface, const std::string& initials, const fs::path& fontFile,
                  int size) {
    std::lock_guard lock(textMutex);
    if (TTF_Init() != 0) throw sdlFailure("cannot start the font library");
    // Declared after the lock and before the font, so on the way out the font is closed first,
    // then the library ends, and the mutex is released last.
    struct TtfQuit {
        ~TtfQuit() { TTF_Quit(); }
    } quit;
    std::unique_ptr<TTF_Font, FontDeleter> font(TTF_OpenFont(fontFile.c_str(), size * 2 / 5));
    if (!font) {
        // The colours alone still tell the accounts apart.
        std::fprintf(stderr, "no initials on a picture: cannot open the font %s\n",
                     fontFile.c_str());
        return;
    }
    // Letters the font lacks are left out rather than drawn as boxes.
    std::string drawn;
    for (const char32_t c : utf8::decode(initials).value_or(std::u32string())) {
        if (TTF_GlyphIsProvided32(font.get(), c)) drawn += utf8::encode(c);
    }
    if (drawn.empty()) return;
    Surface text(TTF_RenderUTF8_Blended(font.get(), drawn.c_str(), {0xff, 0xff, 0xff, 0xff}));
    if (!text) throw sdlFailure("cannot draw the initials");
    SDL_Rect place{(size - text->w) / 2, (size - text->h) / 2, text->w, text->h};
    SDL_BlitSurface(text.get(), nullptr, surface, &place);
}

}  // namespace

void makeAvatar(const fs::path& file, int size) {
    Surface surface = pictureSurface(size);
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer(
        SDL_CreateSoftwareRenderer(surface.get()));
    if (!renderer) throw sdlFailure("cannot draw the picture");
    drawFace(renderer.get(), size);
    // SDL may queue drawing commands; presenting carries them out, so the surface holds the face
    // before it is saved.
    SDL_RenderPresent(renderer.get());
    saveJpeg(surface.get(), file);
}

void makeInitialsAvatar(const fs::path& file, const std::string& initials,
                        const std::string& accountId, const fs::path& fontFile) {
    // The hue, the shades and where the light ring sits all come from the id's digest.
    const std::string digest = sha256Hex(accountId);
    // Reads hex digits of the digest as a number: 07d0 gives 2000, which % 3600 / 10.0 turns into
    // hue 200.0.
    const auto bits = [&digest](std::size_t from, std::size_t digits) {
        return std::stoul(digest.substr(from, digits), nullptr, 16);
    };
    const double hue = static_cast<double>(bits(0, 4) % 3600) / 10.0;
    // One hex digit is 0 to 15, so saturation runs from 0.55 to 0.80 and value from 0.62 to about
    // 0.81.
    const Colour background = fromHsv(hue, 0.55 + bits(4, 1) / 60.0, 0.62 + bits(5, 1) / 80.0);
    // The ring's hue lies 25 to 64 degrees past the background's.
    const Colour ring = fromHsv(hue + 25 + bits(6, 2) % 40, 0.45, 0.92);

    Surface surface = pictureSurface(kAvatarSize);
    {
        // The block ends the renderer before drawInitials writes to the surface directly.
        std::unique_ptr<SDL_Renderer, RendererDeleter> renderer(
            SDL_CreateSoftwareRenderer(surface.get()));
        if (!renderer) throw sdlFailure("cannot draw the picture");
        SDL_SetRenderDrawColor(renderer.get(), background.r, background.g, background.b, 255);
        SDL_RenderClear(renderer.get());
        Painter paint(renderer.get(), kAvatarSize);
        paint.arc(50, 50, 38, 0, 360, 5, ring);
        SDL_RenderPresent(renderer.get());
    }
    drawInitials(surface.get(), initials, fontFile, kAvatarSize);
    saveJpeg(surface.get(), file);
}

std::string loadOrMakeAvatar(const fs::path& file) {
    std::error_code error;
    // An error while looking counts as the file not being there, so the picture is drawn. A file
    // that is there is not redrawn, even an empty one, which throws below.
    if (!fs::is_regular_file(file, error)) makeAvatar(file, kAvatarSize);
    const std::optional<std::string> bytes = readFileBytes(file);
    if (!bytes) throw std::runtime_error("cannot read " + file.string());
    if (bytes->empty()) throw std::runtime_error(file.string() + " is empty");
    return *bytes;
}

}  // namespace brainlure::server
