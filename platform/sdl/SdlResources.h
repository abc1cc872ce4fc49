#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/display/Painter.h"
#include "platform/api/System.h"

namespace brainlure {

// Images and fonts from the build's asset folder, each loaded once and kept. Sizes are in
// content units: an image's natural size is its size in pixels, and text is measured at the
// size it would have on a 640 x 1136 screen, so that layouts do not depend on the screen.
// `preloadPictures` decodes every picture of the asset folder on worker threads, so that no
// screen waits for a decode when it is built or first drawn; a picture asked for before its
// worker got to it is decoded at once on the asking thread (or awaited, when a worker is on it),
// never twice. The pictures named first (those the first frame showed at the last start) can go
// ahead of the others, which then wait until `preloadTheRest`: the first frame shares the
// processor and the memory with no decode it does not need. Everything but the workers runs on
// the event thread.
class SdlResources final : public Resources {
public:
    // The marker drawn for an image that is missing.
    static constexpr Size kMissingImageSize{100, 100};

    SdlResources(std::filesystem::path assetFolder, Console& console);
    // Stops the workers: what they are decoding is finished, what they have not begun is not.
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
    // Starts `workers` threads that decode every PNG and JPEG picture of the asset folder: the
    // ones of `first` that are there, in that order, and then the others, which wait for
    // `preloadTheRest` when `first` names any.
    void preloadPictures(int workers, const std::vector<std::string>& first = {});
    void preloadTheRest();
    // The pictures of the asset folder asked for so far, in the order they were first asked for.
    const std::vector<std::string>& askedFor() const { return asked_; }
    // The pictures the workers have decoded since the last call, in the order they finished.
    std::vector<std::string> takePreloaded();
    // True while the workers still have pictures to decode.
    bool isPreloading() const;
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

    using Picture = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
    // A picture as a decode left it: the surface, or why there is none.
    struct Decoded {
        Picture picture;
        bool unreadable = false;  // the file is there, but is not a picture SDL can convert
    };
    Decoded decode(std::string_view file) const;
    void keep(std::string_view file, Decoded decoded);
    // The worker's copy of the picture, when it has one or will soon; nothing when no worker
    // will decode it (it is then taken off the workers' list).
    std::optional<Decoded> fromWorkers(std::string_view file);
    void startWorkers();
    void work();
    void stopWorkers();

    std::filesystem::path assetFolder_;
    Console& console_;
    std::map<std::string, Picture, std::less<>> surfaces_;
    std::set<std::string, std::less<>> missing_;
    std::vector<std::string> asked_;
    std::map<std::string, std::uint64_t, std::less<>> generations_;
    std::uint64_t reloads_ = 0;
    // The regular and the bold face's file, read at their first use; before the fonts, which
    // read from them until they are closed.
    std::map<bool, std::optional<std::string>> fontFiles_;
    std::map<std::pair<int, bool>, std::unique_ptr<TTF_Font, FontDeleter>> fonts_;
    bool fontsMissingReported_ = false;

    // Shared with the workers, under `mutex_`.
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    std::deque<std::string> queued_;
    std::deque<std::string> held_;  // until preloadTheRest
    std::set<std::string, std::less<>> decoding_;
    std::map<std::string, Decoded, std::less<>> decoded_;
    std::vector<std::string> announced_;
    bool stopping_ = false;
    // SDL's own threads, which free SDL's per-thread state (its error text) when they end.
    std::vector<SDL_Thread*> workers_;
    int workerCount_ = 0;
};

}  // namespace brainlure
