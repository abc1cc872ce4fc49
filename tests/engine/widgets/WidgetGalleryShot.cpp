// Renders the widget gallery to a PNG with the game's own SDL painter, for a look at the
// widgets as the player sees them:  widget_gallery_shot OUT.png [ASSET_FOLDER] [--typing]
// With --typing the name field has the focus and a character under composition.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "platform/sdl/SdlPainter.h"
#include "platform/sdl/SdlResources.h"
#include "tests/engine/widgets/WidgetGallery.h"

namespace {

using namespace brainlure;

class StderrConsole final : public Console {
public:
    void line(std::string_view text) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
};

class GalleryScreen final : public Screen {
public:
    void build() override { testing::buildWidgetGallery(root()); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [ASSET_FOLDER]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::path assets = BRAINLURE_ASSET_DIR;
    bool typing = false;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--typing") {
            typing = true;
        } else {
            assets = argv[i];
        }
    }

    StderrConsole console;
    SdlResources resources(assets, console);
    const Layout layout(640, 1136, "");
    Engine engine(resources, layout);
    engine.stage().registerScreen("WidgetGallery", ScreenKind::Full,
                                  [] { return std::make_unique<GalleryScreen>(); });
    engine.stage().goTo("WidgetGallery");
    if (typing) {
        Node* field = engine.stage().findControl("WidgetGallery.name_field");
        engine.stage().setFocus(dynamic_cast<KeyboardTarget*>(field));
        engine.stage().dispatchComposition("ż");
    }
    // A few frames, so that the spinner turns and everything has settled.
    for (TimeMs now = 16; now <= 400; now += 16) engine.frame(now);

    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
        0, layout.screenWidth(), layout.screenHeight(), 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "no software renderer: %s\n", SDL_GetError());
        return 1;
    }
    bool saved = false;
    {
        SdlPainter painter(renderer, resources);
        painter.beginFrame(layout);
        engine.draw(painter);
        SDL_RenderFlush(renderer);
        saved = IMG_SavePNG(surface, out.c_str()) == 0;
    }
    engine.stage().shutDown();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    if (!saved) {
        std::fprintf(stderr, "could not write %s: %s\n", out.c_str(), SDL_GetError());
        return 1;
    }
    return 0;
}
