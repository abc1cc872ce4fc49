// assetgen: draws every image and synthesises every sound of Brainlure from the manifest.
//
//   assetgen --manifest assets/manifest.json --font-regular DejaVuSans.ttf
//            --font-bold DejaVuSans-Bold.ttf --lame /usr/bin/lame --out DIR
//            [--only FILE]... [--contact-sheet SHEET.png] [--report] [--jobs N]
//   assetgen --manifest assets/manifest.json --font-regular ... --font-bold ... --icons DIR
//
// --icons draws the desktop's application icon instead, in the hicolor theme's sizes, as
// DIR/NxN/apps/brainlure.png.
//
// The same manifest and fonts always give byte-identical files. The assets are shared out among
// N worker processes (by default one per core, at most four); each file is drawn by one of them
// alone, so the number of workers never changes a byte.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Canvas.h"
#include "ContactSheet.h"
#include "Images.h"
#include "Manifest.h"
#include "Sounds.h"

namespace {

struct Options {
    std::string manifest, fontRegular, fontBold, lame = "lame", out, contactSheet, icons;
    std::set<std::string> only;
    bool report = false;
    int jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
};

void usage() {
    std::cerr << "usage: assetgen --manifest FILE --font-regular TTF --font-bold TTF --out DIR\n"
                 "                [--lame PATH] [--only FILE]... [--contact-sheet PNG] [--report]\n"
                 "                [--jobs N]\n"
                 "       assetgen --manifest FILE --font-regular TTF --font-bold TTF --icons DIR\n";
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string only, jobs;
        bool ok = true;
        if (arg == "--manifest")
            ok = value(o.manifest);
        else if (arg == "--font-regular")
            ok = value(o.fontRegular);
        else if (arg == "--font-bold")
            ok = value(o.fontBold);
        else if (arg == "--lame")
            ok = value(o.lame);
        else if (arg == "--out")
            ok = value(o.out);
        else if (arg == "--icons")
            ok = value(o.icons);
        else if (arg == "--contact-sheet")
            ok = value(o.contactSheet);
        else if (arg == "--only")
            ok = value(only), o.only.insert(only);
        else if (arg == "--report")
            o.report = true;
        else if (arg == "--jobs")
            ok = value(jobs) && (o.jobs = std::atoi(jobs.c_str())) > 0;
        else
            ok = false;
        if (!ok) return false;
    }
    return !o.manifest.empty() && !o.fontRegular.empty() && !o.fontBold.empty() &&
           (!o.out.empty() || !o.icons.empty());
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Writes through a temporary name, so an interrupted build never leaves half a file behind.
void saveImage(SDL_Surface* surface, const std::string& path) {
    const std::string temporary = path + ".part";
    const int result = endsWith(path, ".jpg") ? IMG_SaveJPG(surface, temporary.c_str(), 92)
                                              : IMG_SavePNG(surface, temporary.c_str());
    if (result != 0) throw std::runtime_error("cannot save " + path + ": " + IMG_GetError());
    std::filesystem::rename(temporary, path);
}

void makeSound(const assetgen::Asset& asset, const Options& o, const std::string& path) {
    const assetgen::Pcm pcm = assetgen::synthesise(asset.text("synth"));
    if (endsWith(path, ".caf")) {
        assetgen::writeCaf(pcm, path);
    } else {
        assetgen::writeMp3(pcm, path, o.lame, static_cast<int>(asset.number("bitrate", 128)));
    }
    if (o.report)
        std::printf("%-44s %6.2f s  %s\n", asset.file().c_str(), pcm.seconds(),
                    asset.text("synth").c_str());
}

// Draws or synthesises assets, taking the next one not yet taken from `next` (shared by every
// worker) until none is left.
int make(const Options& o, const assetgen::Manifest& manifest,
         const std::vector<const assetgen::Asset*>& assets, std::atomic<size_t>& next) {
    assetgen::Fonts fonts(o.fontRegular, o.fontBold);
    std::vector<std::pair<std::string, assetgen::SurfacePtr>> drawn;
    for (size_t i = next++; i < assets.size(); i = next++) {
        const assetgen::Asset& asset = *assets[i];
        const std::string path = (std::filesystem::path(o.out) / asset.file()).string();
        if (!asset.isImage()) {
            makeSound(asset, o, path);
            continue;
        }
        assetgen::SurfacePtr image = assetgen::drawImage(asset, manifest, fonts);
        saveImage(image.get(), path);
        if (o.report)
            std::printf("%-44s %5d x %-5d %s\n", asset.file().c_str(), image->w, image->h,
                        asset.kind().c_str());
        if (!o.contactSheet.empty()) drawn.emplace_back(asset.file(), std::move(image));
    }
    if (!o.contactSheet.empty()) {
        std::vector<std::pair<std::string, SDL_Surface*>> images;
        for (auto& [name, surface] : drawn) images.emplace_back(name, surface.get());
        assetgen::SurfacePtr sheet = assetgen::contactSheet(images, fonts);
        saveImage(sheet.get(), o.contactSheet);
    }
    return 0;
}

int makeInWorker(const Options& o, const assetgen::Manifest& manifest,
                 const std::vector<const assetgen::Asset*>& assets, std::atomic<size_t>& next) {
    try {
        return make(o, manifest, assets, next);
    } catch (const std::exception& e) {
        std::cerr << "assetgen: " << e.what() << "\n";
        return 1;
    }
}

// The sizes of the hicolor icon theme that desktops look in for an application's icon.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

int makeIcons(const Options& o, const assetgen::Manifest& manifest) {
    assetgen::Fonts fonts(o.fontRegular, o.fontBold);
    for (const int size : kIconSizes) {
        const std::filesystem::path folder =
            std::filesystem::path(o.icons) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::filesystem::create_directories(folder);
        saveImage(assetgen::drawAppIcon(size, manifest, fonts).get(), (folder / "brainlure.png").string());
    }
    return 0;
}

int run(const Options& o) {
    const assetgen::Manifest manifest(o.manifest);
    if (!o.icons.empty()) return makeIcons(o, manifest);
    std::filesystem::create_directories(o.out);
    std::vector<const assetgen::Asset*> assets;
    for (const assetgen::Asset& asset : manifest.assets()) {
        if (o.only.empty() || o.only.count(asset.file())) assets.push_back(&asset);
    }
    // The contact sheet needs every image in one process, and a report reads best in order.
    const int workers = o.contactSheet.empty() && !o.report
                            ? std::min(o.jobs, static_cast<int>(std::max<size_t>(assets.size(), 1)))
                            : 1;
    if (workers == 1) {
        std::atomic<size_t> next{0};
        return makeInWorker(o, manifest, assets, next);
    }
    // The workers' common counter lives in memory that they share after the fork.
    static_assert(std::atomic<size_t>::is_always_lock_free);
    void* shared = mmap(nullptr, sizeof(std::atomic<size_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) throw std::runtime_error("cannot share memory with the workers");
    auto* next = new (shared) std::atomic<size_t>(0);
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (int worker = 0; worker < workers; ++worker) {
        const pid_t child = fork();
        if (child < 0) throw std::runtime_error("cannot start a worker process");
        if (child == 0) {
            const int status = makeInWorker(o, manifest, assets, *next);
            std::fflush(nullptr);
            std::exit(status);
        }
        children.push_back(child);
    }
    int failed = 0;
    for (const pid_t child : children) {
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
    }
    munmap(shared, sizeof(std::atomic<size_t>));
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        usage();
        return 2;
    }
    // No window and no video subsystem: everything is drawn on software renderers over surfaces.
    if (TTF_Init() != 0) {
        std::cerr << "assetgen: TTF_Init failed: " << TTF_GetError() << "\n";
        return 1;
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    int status = 1;
    try {
        status = run(options);
    } catch (const std::exception& e) {
        std::cerr << "assetgen: " << e.what() << "\n";
    }
    IMG_Quit();
    TTF_Quit();
    return status;
}
