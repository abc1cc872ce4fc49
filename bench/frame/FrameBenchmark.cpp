// What a frame of the game costs: the per-frame work of the home screen and of a round in play
// (timers, per-frame callbacks, tweens, widgets), drawing a whole frame with the software
// renderer, and reading a question bank. A frame has about 16.7 ms.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <variant>

#include "engine/Engine.h"
#include "game/app/BrainlureApp.h"
#include "game/quiz/QuestionBank.h"
#include "platform/ads/HouseAdverts.h"
#include "platform/curl/CurlHttp.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/memory/MemoryPreferenceStore.h"
#include "platform/notify/ScheduledNotifications.h"
#include "platform/sdl/SdlPainter.h"
#include "platform/sdl/SdlResources.h"

namespace brainlure {
namespace {
namespace fs = std::filesystem;

fs::path freshFolder() {
    std::string pattern = (fs::temp_directory_path() / "brainlure-frame-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// The whole game in this process, on the headless services with the network off and the
// trace thrown away.
class Game {
public:
    Game()
        : folder_(freshFolder()),
          trace_("/dev/null"),
          console_(trace_),
          resources_(BRAINLURE_ASSET_DIR, console_),
          engine_(resources_, Layout(640, 1136, "")),
          files_(folder_ / "documents", folder_ / "temporary", BRAINLURE_CONTENT_DIR),
          prefs_(),
          audio_(trace_),
          system_(trace_, "Linux", "Desktop"),
          curl_(files_, engine_.tasks()),
          http_(curl_, engine_.tasks(), trace_),
          notifications_(files_, [] { return std::int64_t{0}; }, {}),
          adverts_(engine_.stage(), system_, ""),
          config_(std::get<Config>(loadConfig(fs::path(BRAINLURE_SOURCE_DIR) / "config" / "brainlure.toml"))) {
        http_.setNetworkOn(false);
        PlatformServices services{engine_, prefs_, audio_,          system_,  console_,
                                  http_,   files_, notifications_, adverts_, 7};
        app_ = std::make_unique<BrainlureApp>(services, config_);
        app_->start();
        advance(100);
        adverts_.hideBanner();
        if (Node* advert = engine_.stage().advertLayer().findByName("fullscreen")) {
            engine_.stage().advertLayer().remove(*advert);
        }
        advance(100);
    }
    ~Game() {
        engine_.stage().shutDown();
        app_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    void frame() {
        now_ += 16;
        engine_.frame(now_);
    }
    void advance(TimeMs ms) {
        for (TimeMs t = 0; t < ms; t += 16) frame();
    }
    // A round of Maths in play, its intro over.
    void startRound() {
        prefs_.save("subject", 1);
        engine_.stage().goTo("MathView");
        engine_.stage().alerts().pressIndex(0);
        prefs_.save("category", 1);
        engine_.stage().goTo("Game_View");
        advance(4200);
    }

    Engine& engine() { return engine_; }
    SdlResources& resources() { return resources_; }

private:
    fs::path folder_;
    Trace trace_;
    TraceConsole console_;
    SdlResources resources_;
    Engine engine_;
    Files files_;
    MemoryPreferenceStore prefs_;
    HeadlessAudio audio_;
    HeadlessSystem system_;
    CurlHttp curl_;
    TracingHttp http_;
    ScheduledNotifications notifications_;
    HouseAdverts adverts_;
    Config config_;
    std::unique_ptr<App> app_;
    TimeMs now_ = 0;
};

void BM_HomeScreenFrame(benchmark::State& state) {
    Game game;
    for (auto _ : state) game.frame();
}
BENCHMARK(BM_HomeScreenFrame);

void BM_RoundInPlayFrame(benchmark::State& state) {
    Game game;
    game.startRound();
    for (auto _ : state) game.frame();
}
BENCHMARK(BM_RoundInPlayFrame);

// Drawing one whole frame with SDL's software renderer at 640 x 1136 (a window draws with the
// graphics card, which is faster still).
void BM_DrawFrameSoftware(benchmark::State& state, bool inRound) {
    Game game;
    if (inRound) game.startRound();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 1136, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    {
        SdlPainter painter(renderer, game.resources());
        for (auto _ : state) {
            painter.beginFrame(game.engine().stage().layout());
            game.engine().draw(painter);
            SDL_RenderFlush(renderer);
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
BENCHMARK_CAPTURE(BM_DrawFrameSoftware, home, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawFrameSoftware, round, true)->Unit(benchmark::kMillisecond);

void BM_ParseMathsBank(benchmark::State& state) {
    const auto text = readFile(fs::path(BRAINLURE_SOURCE_DIR) / "content" / "banks" / "math_questions.json");
    const Subject& maths = subjectNamed("Maths");
    for (auto _ : state) benchmark::DoNotOptimize(parseBank(*text, maths));
}
BENCHMARK(BM_ParseMathsBank)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brainlure

BENCHMARK_MAIN();
