/*
 * Loads pictures and fonts through SDL and measures text with them. surface() looks first in
 * surfaces_ and missing_, which the event thread alone uses, then asks fromWorkers() for a
 * worker's copy, and decodes the picture itself when there is none. On the worker side a name
 * moves from queued_ through decoding_ to decoded_ and announced_, all under mutex_. The result of
 * either path goes through keep(), so a name is settled until reloadImage() forgets it.
 */
#include "platform/sdl/SdlResources.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/api/Files.h"

namespace brainlure {

SdlResources::SdlResources(std::filesystem::path assetFolder, Console& console)
    : assetFolder_(std::move(assetFolder)), console_(console) {
    // SDL_ttf is initialised only if that has not been done yet. The PNG and JPEG decoders are
    // loaded here too, before any worker can call IMG_Load.
    if (TTF_WasInit() == 0) TTF_Init();
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
}

SdlResources::~SdlResources() {
    // The workers run methods on this object, so they have to end before any of its members go.
    stopWorkers();
    fonts_.clear();
    surfaces_.clear();
}

// Reads no member but assetFolder_, so workers call it without mutex_ while the event thread may
// be decoding another file. The path operator drops assetFolder_ when `file` is absolute. A load
// that fails gives an empty result; a failed conversion sets `unreadable`.
SdlResources::Decoded SdlResources::decode(std::string_view file) const {
    // An absolute path is a picture the game downloaded; every other name is an asset.
    const std::filesystem::path path = assetFolder_ / std::string(file);
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return {};
    // One pixel format for everything, so the painter can treat all pictures alike.
    Picture converted(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0));
    // The conversion made a new surface, so the loaded one is freed whether or not that worked.
    SDL_FreeSurface(loaded);
    if (!converted) return {nullptr, true};
    return {std::move(converted), false};
}

// Puts the name into surfaces_ or missing_. Since surface() checks both first, a failed picture is
// neither tried nor reported again until it is reloaded.
void SdlResources::keep(std::string_view file, Decoded decoded) {
    if (decoded.picture) {
        surfaces_.emplace(std::string(file), std::move(decoded.picture));
        return;
    }
    missing_.insert(std::string(file));
    console_.line((decoded.unreadable ? "Unreadable image " : "Missing image ") +
                  std::string(file) + ": drawn as a marker");
}

SDL_Surface* SdlResources::surface(std::string_view file) {
    // The pointer stays owned by surfaces_ and is good until reloadImage() drops the picture or
    // this object ends.
    if (const auto it = surfaces_.find(file); it != surfaces_.end()) return it->second.get();
    if (missing_.contains(file)) return nullptr;
    // An absolute path is a downloaded picture, not one of the asset folder's.
    if (!std::filesystem::path(file).is_absolute()) asked_.emplace_back(file);
    auto decoded = fromWorkers(file);
    keep(file, decoded ? std::move(*decoded) : decode(file));
    const auto it = surfaces_.find(file);
    return it == surfaces_.end() ? nullptr : it->second.get();
}

std::optional<SdlResources::Decoded> SdlResources::fromWorkers(std::string_view file) {
    std::unique_lock lock(mutex_);
    // workers_ keeps its threads after they have run out of work, so their finished copies are
    // still found below.
    if (workers_.empty()) return std::nullopt;
    // A worker leaves decoding_ and fills decoded_ under one lock, so after this wait the copy is
    // either there or no worker had begun it.
    finished_.wait(lock, [&] { return !decoding_.contains(file); });
    if (const auto it = decoded_.find(file); it != decoded_.end()) {
        Decoded decoded = std::move(it->second);
        decoded_.erase(it);
        return decoded;
    }
    // Still under the lock, so no worker can start on the file between this and the caller's own
    // decode.
    std::erase(queued_, file);
    std::erase(held_, file);
    return std::nullopt;
}

void SdlResources::preloadPictures(int workers, const std::vector<std::string>& first) {
    if (!workers_.empty()) return;
    std::vector<std::string> files;
    // With an error code, a folder that cannot be opened gives an empty loop rather than an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(assetFolder_, error)) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file(error) && (extension == ".png" || extension == ".jpg")) {
            files.push_back(entry.path().filename().string());
        }
    }
    // Directory order is unspecified; sorting fixes the decode order and is what binary_search
    // below relies on.
    std::sort(files.begin(), files.end());
    std::unique_lock lock(mutex_);
    for (const auto& file : first) {
        if (std::binary_search(files.begin(), files.end(), file) && !surfaces_.contains(file) &&
            !missing_.contains(file) &&
            std::find(queued_.begin(), queued_.end(), file) == queued_.end()) {
            queued_.push_back(file);
        }
    }
    // Chosen once, before the loop fills either list. With a, b and c in the folder and `first` =
    // {c, x, c}, queued_ is {c} and held_ becomes {a, b}; with `first` empty, all three go to
    // queued_.
    auto& rest = queued_.empty() ? queued_ : held_;
    for (auto& file : files) {
        if (!surfaces_.contains(file) && !missing_.contains(file) &&
            std::find(queued_.begin(), queued_.end(), file) == queued_.end())
            rest.push_back(std::move(file));
    }
    // startWorkers() may lock mutex_ itself, and a std::mutex cannot be locked twice by one
    // thread.
    lock.unlock();
    workerCount_ = workers;
    startWorkers();
}

void SdlResources::startWorkers() {
    for (int i = 0; i < workerCount_; ++i) {
        auto run = [](void* resources) {
            // Behind the event thread, which must not wait for a core while it starts the game.
            SDL_SetThreadPriority(SDL_THREAD_PRIORITY_LOW);
            static_cast<SdlResources*>(resources)->work();
            return 0;
        };
        // A thread that cannot be created is left out, and the others share the same queue.
        if (SDL_Thread* worker = SDL_CreateThread(run, "picture decoder", this)) {
            workers_.push_back(worker);
        }
    }
    if (workers_.empty()) {  // every picture is decoded when first asked for
        std::lock_guard lock(mutex_);
        // With nobody to empty them, these lists would keep isPreloading() true for good.
        queued_.clear();
        held_.clear();
    }
}

void SdlResources::preloadTheRest() {
    {
        // Held for the check only: a worker needs mutex_ to finish its picture, so joining it with
        // the lock held would never end.
        std::lock_guard lock(mutex_);
        if (held_.empty()) return;
    }
    // The workers end once the first pictures are done (by now, or within a decode); fresh ones
    // take the others. No thread waits idle meanwhile.
    for (SDL_Thread* worker : std::exchange(workers_, {})) SDL_WaitThread(worker, nullptr);
    {
        std::lock_guard lock(mutex_);
        for (auto& file : held_) queued_.push_back(std::move(file));
        held_.clear();
    }
    startWorkers();
}

void SdlResources::work() {
    std::unique_lock lock(mutex_);
    while (!stopping_ && !queued_.empty()) {
        std::string file = std::move(queued_.front());
        queued_.pop_front();
        // Done under the same lock as the pop, so fromWorkers() can't find the file in neither
        // place and decode it a second time.
        decoding_.insert(file);
        lock.unlock();
        Decoded decoded = decode(file);
        lock.lock();
        decoding_.erase(file);
        // Copied before the next line moves the name away.
        announced_.push_back(file);
        decoded_.emplace(std::move(file), std::move(decoded));
        finished_.notify_all();
    }
}

void SdlResources::stopWorkers() {
    {
        std::lock_guard lock(mutex_);
        // Workers look at this between pictures and never sleep on a condition, so no wake-up is
        // needed.
        stopping_ = true;
    }
    for (SDL_Thread* worker : workers_) SDL_WaitThread(worker, nullptr);
}

std::vector<std::string> SdlResources::takePreloaded() {
    std::lock_guard lock(mutex_);
    // Names stay listed even if surface() has already taken the picture.
    return std::exchange(announced_, {});
}

bool SdlResources::isPreloading() const {
    std::lock_guard lock(mutex_);
    // Held pictures count, so this stays true until preloadTheRest() has run and its pictures are
    // done.
    return !queued_.empty() || !held_.empty() || !decoding_.empty();
}

void SdlResources::reloadImage(std::string_view file) {
    // A copy a worker made before the file changed is out of date: taken and dropped.
    fromWorkers(file);
    if (const auto it = surfaces_.find(file); it != surfaces_.end()) surfaces_.erase(it);
    if (const auto it = missing_.find(file); it != missing_.end()) missing_.erase(it);
    // A first reload creates the entry at 0 and makes it 1, which differs from the 0 that
    // generation() gives for a picture never reloaded.
    ++generations_[std::string(file)];
    ++reloads_;
}

std::uint64_t SdlResources::generation(std::string_view file) const {
    const auto it = generations_.find(file);
    return it == generations_.end() ? 0 : it->second;
}

Size SdlResources::imageSize(std::string_view file) {
    // May decode the picture, or wait for a worker that is on it.
    SDL_Surface* picture = surface(file);
    if (!picture) return kMissingImageSize;
    return {static_cast<float>(picture->w), static_cast<float>(picture->h)};
}

TTF_Font* SdlResources::font(int pixelSize, bool bold) {
    // Clamped before the key is made, so sizes 2 and 4 share one font.
    pixelSize = std::clamp(pixelSize, 4, 400);
    const auto key = std::make_pair(pixelSize, bold);
    if (const auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
    const auto path = assetFolder_ / "fonts" / (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
    // Each size reads the face from the file's bytes in memory, read once, rather than through
    // the file again in many small reads.
    auto bytes = fontFiles_.find(bold);
    // A failed read is stored as well, so the file is not tried again.
    if (bytes == fontFiles_.end())
        bytes = fontFiles_.emplace(bold, readFile(path, 32 * 1024 * 1024)).first;
    // SDL reads the bytes in place without copying them, so the string in fontFiles_ must outlive
    // the font. The 1 makes closing the font free the SDL_RWops too.
    TTF_Font* opened =
        bytes->second ? TTF_OpenFontRW(SDL_RWFromConstMem(bytes->second->data(),
                                                          static_cast<int>(bytes->second->size())),
                                       1, pixelSize)
                      : nullptr;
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
    // Fonts open at whole pixel sizes, so the result is scaled back: size 12.4 is measured at 12,
    // and a width of 120 becomes 124. The floor of 1 avoids dividing by zero for tiny sizes.
    const float exact = spec.size / static_cast<float>(std::max(1L, std::lround(spec.size)));
    // Without a font the width is estimated per byte, not per character: 10 bytes at size 20 give
    // 110.
    if (!measured) return static_cast<float>(utf8.size()) * spec.size * 0.55f;
    int width = 0;
    int height = 0;
    // SDL_ttf needs a terminating zero, which a string_view does not promise.
    const std::string text(utf8);
    if (TTF_SizeUTF8(measured, text.c_str(), &width, &height) != 0) return 0;
    return static_cast<float>(width) * exact;
}

float SdlResources::lineHeight(const FontSpec& spec) {
    TTF_Font* measured = font(static_cast<int>(std::lround(spec.size)), spec.bold);
    // Layout still works without a font: size 20 gives a line of 24.
    if (!measured) return spec.size * 1.2f;
    const float exact = spec.size / static_cast<float>(std::max(1L, std::lround(spec.size)));
    return static_cast<float>(TTF_FontLineSkip(measured)) * exact;
}

}  // namespace brainlure
