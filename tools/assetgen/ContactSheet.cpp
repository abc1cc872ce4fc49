/*
 * Builds one RGBA surface showing the images it is given in rows of eight. For each image it
 * paints a checkerboard square, blends a reduced copy over it and blits a centred caption with the
 * name and pixel size below. The squares must be painted before the thumbnails, since the blending
 * reads the colours already on the sheet. The images stay the caller's, while the sheet is
 * returned as an owning pointer.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace assetgen {

namespace {

constexpr int kColumns = 8;
constexpr int kThumb = 200;
constexpr int kCaption = 30;
constexpr int kGap = 14;

Uint8* pixelAt(SDL_Surface* s, int x, int y) {
    return static_cast<Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch + x * 4;
}

// Area-averaged reduction with premultiplied alpha, then laid over the sheet's checkerboard.
void placeThumbnail(SDL_Surface* sheet, SDL_Surface* image, int left, int top) {
    // The cap of 1.0 keeps small images at their own size. A 1000 x 2 image gets scale 0.2 and a
    // height that rounds to 0, which the max below raises to 1.
    const double scale = std::min({1.0, double(kThumb) / image->w, double(kThumb) / image->h});
    const int w = std::max(1, static_cast<int>(std::lround(image->w * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(image->h * scale)));
    const int ox = left + (kThumb - w) / 2, oy = top + (kThumb - h) / 2;
    for (int y = 0; y < h; ++y) {
        // Half-open span of source rows averaged into this row: at scale 0.5, row 3 takes rows 6
        // and 7.
        const int y0 = static_cast<int>(y / scale),
                  y1 = std::max(y0 + 1, static_cast<int>((y + 1) / scale));
        for (int x = 0; x < w; ++x) {
            const int x0 = static_cast<int>(x / scale),
                      x1 = std::max(x0 + 1, static_cast<int>((x + 1) / scale));
            double sum[4] = {0, 0, 0, 0};
            int count = 0;
            for (int sy = y0; sy < std::min(y1, image->h); ++sy) {
                for (int sx = x0; sx < std::min(x1, image->w); ++sx) {
                    const Uint8* p = pixelAt(image, sx, sy);
                    const double a = p[3] / 255.0;
                    sum[0] += p[0] * a, sum[1] += p[1] * a, sum[2] += p[2] * a, sum[3] += a;
                    ++count;
                }
            }
            if (count == 0) continue;
            Uint8* d = pixelAt(sheet, ox + x, oy + y);
            const double a = sum[3] / count;
            for (int c = 0; c < 3; ++c) {
                // The sum already carries alpha, so it is not multiplied again: one opaque red 255
                // sample and one transparent sample give 127.5, plus half of a 178 beneath, which
                // rounds to 217.
                d[c] = static_cast<Uint8>(std::lround(sum[c] / count + d[c] * (1 - a)));
            }
        }
    }
}

}  // namespace

SurfacePtr contactSheet(const std::vector<std::pair<std::string, SDL_Surface*>>& images,
                        Fonts& fonts) {
    // Rounds up, so 9 images take 2 rows, and an empty list gives 0 rows and a bare strip 14
    // pixels high.
    const int rows = static_cast<int>((images.size() + kColumns - 1) / kColumns);
    const int cellW = kThumb + kGap, cellH = kThumb + kCaption + kGap;
    SurfacePtr sheet(SDL_CreateRGBSurfaceWithFormat(0, kColumns * cellW + kGap, rows * cellH + kGap,
                                                    32, SDL_PIXELFORMAT_RGBA32));
    if (!sheet) throw std::runtime_error(std::string("cannot make surface: ") + SDL_GetError());
    SDL_FillRect(sheet.get(), nullptr, SDL_MapRGBA(sheet->format, 44, 44, 48, 255));
    const Uint32 light = SDL_MapRGBA(sheet->format, 178, 178, 178, 255);
    const Uint32 dark = SDL_MapRGBA(sheet->format, 138, 138, 138, 255);
    for (size_t i = 0; i < images.size(); ++i) {
        const int left = kGap + static_cast<int>(i % kColumns) * cellW;
        const int top = kGap + static_cast<int>(i / kColumns) * cellH;
        // kThumb has to stay a multiple of 10, or the last squares run past the thumbnail area.
        for (int y = 0; y < kThumb; y += 10) {
            for (int x = 0; x < kThumb; x += 10) {
                SDL_Rect square{left + x, top + y, 10, 10};
                SDL_FillRect(sheet.get(), &square, ((x + y) / 10) % 2 ? dark : light);
            }
        }
        SDL_LockSurface(images[i].second);
        placeThumbnail(sheet.get(), images[i].second, left, top);
        SDL_UnlockSurface(images[i].second);

        const std::string caption = images[i].first + "  " + std::to_string(images[i].second->w) +
                                    "x" + std::to_string(images[i].second->h);
        int size = 13, w = 0, h = 0;
        TTF_Font* font = fonts.get(false, size);
        TTF_SizeUTF8(font, caption.c_str(), &w, &h);
        // Shrinks a long caption one pixel size at a time, down to 8. One that is still too wide
        // is centred anyway and overhangs both sides equally.
        while (w > kThumb && size > 8) {
            font = fonts.get(false, --size);
            TTF_SizeUTF8(font, caption.c_str(), &w, &h);
        }
        SDL_Surface* text =
            TTF_RenderUTF8_Blended(font, caption.c_str(), SDL_Color{235, 235, 235, 255});
        if (text) {
            SDL_Rect at{left + (kThumb - text->w) / 2, top + kThumb + 6, text->w, text->h};
            SDL_BlitSurface(text, nullptr, sheet.get(), &at);
            SDL_FreeSurface(text);
        }
    }
    return sheet;
}

}  // namespace assetgen
