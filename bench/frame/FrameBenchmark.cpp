// What a frame of the game costs: the per-frame work of the home screen and of a round in play
// (timers, per-frame callbacks, tweens, widgets), drawing a whole frame with the software
// renderer, reading a question bank, and the tap that opens a subject screen over a large bank
// (its event-thread work against the 16.7 ms of a frame, as `frames`).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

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
#include "platform/sqlite/SqlitePreferenceStore.h"

namespace brainlure {
namespace {
namespace fs = std::filesystem;

fs::path freshFolder() {
    std::string pattern = (fs::temp_directory_path() / "brainlure-frame-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// The whole game in this process, on the headless services with the network off and the
// trace thrown away; its preferences in memory, or in the SQLite store the game ships with.
class Game {
public:
    enum class Store { Memory, Sqlite };
    // `prepare` puts files into the documents folder before the start.
    explicit Game(Store store = Store::Memory,
                  const std::function<void(const fs::path&)>& prepare = {})
        : folder_(freshFolder()),
          trace_("/dev/null"),
          console_(trace_),
          resources_(BRAINLURE_ASSET_DIR, console_),
          engine_(resources_, Layout(640, 1136, "")),
          files_(folder_ / "documents", folder_ / "temporary", BRAINLURE_CONTENT_DIR),
          prefs_(makeStore(store)),
          audio_(trace_),
          system_(trace_, "Linux", "Desktop"),
          curl_(files_, engine_.tasks()),
          http_(curl_, engine_.tasks(), trace_),
          notifications_(files_, [] { return std::int64_t{0}; }, {}),
          adverts_(engine_.stage(), system_, ""),
          config_(std::get<Config>(
              loadConfig(fs::path(BRAINLURE_SOURCE_DIR) / "config" / "brainlure.toml"))) {
        http_.setNetworkOn(false);
        if (prepare) prepare(folder_ / "documents");
        PlatformServices services{engine_, *prefs_, audio_,         system_,  console_,
                                  http_,   files_,  notifications_, adverts_, 7};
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
        openMaths();
        startFromMaths();
        advance(4200);
    }
    // The Maths screen, its picture alert answered.
    void openMaths() {
        prefs_->save("subject", 1);
        engine_.stage().goTo("MathView");
        engine_.stage().alerts().pressIndex(0);
    }
    // The start button's work: the round's screen is built and its intro begins.
    void startFromMaths() {
        prefs_->save("category", 1);
        engine_.stage().goTo("Game_View");
    }
    TimeMs now() const { return now_; }

    Engine& engine() { return engine_; }
    SdlResources& resources() { return resources_; }
    PreferenceStore& prefs() { return *prefs_; }
    // Waits until the SQLite store's thread has written every save.
    void settleStore() {
        if (auto* sqlite = dynamic_cast<SqlitePreferenceStore*>(prefs_.get())) sqlite->settle();
    }

private:
    std::unique_ptr<PreferenceStore> makeStore(Store store) {
        if (store == Store::Memory) return std::make_unique<MemoryPreferenceStore>();
        fs::create_directories(folder_ / "documents");
        return std::make_unique<SqlitePreferenceStore>(folder_ / "documents" / "preferences.db",
                                                       console_, &engine_.tasks());
    }

    fs::path folder_;
    Trace trace_;
    TraceConsole console_;
    SdlResources resources_;
    Engine engine_;
    Files files_;
    std::unique_ptr<PreferenceStore> prefs_;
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

constexpr double kFrameSeconds = 1.0 / 60;

// The intro of a round as the desktop draws it, frame by frame from the start tap until the
// intro has slid away (3.9 s), with the pictures decoded ahead and turned into textures between
// frames as the desktop does, on SDL's software renderer at 640 x 1136. Its anchor, measured
// here too, is the frame of the minimal SDL program: clearing the same target and presenting it.
// `worst_ms` is the intro's slowest frame (event-thread work, drawing and the uploads after it),
// `vs_minimal` that frame over the minimal one, `frames` that frame in frames of 16.7 ms.
void BM_IntroWorstFrame(benchmark::State& state) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, 640, 1136, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    };
    double worst = 0;
    double minimal = 1;
    for (auto _ : state) {
        state.PauseTiming();
        Game game;
        game.resources().preloadPictures(2);
        while (game.resources().isPreloading())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            SdlPainter painter(renderer, game.resources());
            while (painter.uploadAhead(1000)) {
            }
            game.openMaths();
            for (int i = 0; i < 20; ++i) game.frame();  // the subject screen slides in
            // The minimal program's frame, on the same target.
            std::vector<double> clears;
            for (int i = 0; i < 51; ++i) {
                const auto start = Clock::now();
                SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
                SDL_RenderClear(renderer);
                SDL_RenderFlush(renderer);
                clears.push_back(seconds(start));
            }
            std::nth_element(clears.begin(), clears.begin() + 25, clears.end());
            minimal = clears[25];
            state.ResumeTiming();
            const TimeMs end = game.now() + 3900;
            bool first = true;
            while (game.now() < end) {
                const auto start = Clock::now();
                if (first) game.startFromMaths();
                first = false;
                game.frame();
                painter.beginFrame(game.engine().stage().layout());
                game.engine().draw(painter);
                SDL_RenderFlush(renderer);
                painter.uploadAhead(4);
                worst = std::max(worst, seconds(start));
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    state.counters["worst_ms"] = worst * 1000;
    state.counters["minimal_ms"] = minimal * 1000;
    state.counters["vs_minimal"] = worst / minimal;
    state.counters["frames"] = worst / kFrameSeconds;
}
BENCHMARK(BM_IntroWorstFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

// A Maths bank of `count` questions of about 180 bytes each, as the bank tool would write it:
// 10,000 make 1.8 MB, 45,000 nearly the 8 MB the loader accepts.
std::string largeBank(std::size_t count) {
    std::array<std::string, 6> lists;
    for (auto& list : lists) list.reserve(count * 48);
    const std::array<const char*, 6> members{"cat1_math",     "answers_math",
                                             "answers2_math", "answers3_math",
                                             "answers4_math", "correctanswer_math"};
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // 72 bytes of question and 18 of each answer, 18 more for the quotes and commas.
        auto padded = [](std::string text, std::size_t size) {
            text.resize(size, '.');
            return text;
        };
        const std::array<std::string, 6> texts{
            padded("Question " + n + ": what is the sum of the numbers in exercise " + n, 72),
            padded("option A of " + n, 18),
            padded("option B of " + n, 18),
            padded("option C of " + n, 18),
            padded("option D of " + n, 18),
            padded("option C of " + n, 18)};
        for (std::size_t l = 0; l < 6; ++l) {
            lists[l] += lists[l].empty() ? "[\"" : ",\"";
            lists[l] += texts[l] + "\"";
        }
    }
    std::string bank = "{";
    for (std::size_t l = 0; l < 6; ++l) {
        bank += std::string(l ? ",\"" : "\"") + members[l] + "\":" + lists[l] + "]";
    }
    return bank + "}";
}

// The tap that opens the Maths screen over a large bank: what the event thread does until the
// screen's slide begins (the build: reading the bank, copying its lists into the store), with
// the real SQLite store, after a moment on the home screen. `frames` is that time in frames of
// 16.7 ms (the mean, and the worst tap); below 1 it fits a frame.
void BM_OpenSubjectOverLargeBank(benchmark::State& state) {
    const std::string bank = largeBank(static_cast<std::size_t>(state.range(0)));
    if (bank.size() > kBankSizeLimit) return state.SkipWithError("the bank is over the limit");
    Game game(Game::Store::Sqlite, [&](const fs::path& documents) {
        writeFileAtomically(documents / "math_questions.json", bank);
    });
    Stage& stage = game.engine().stage();
    double worst = 0;
    double total = 0;
    for (auto _ : state) {
        // A moment on the home screen, as a player spends there, in which the game reads the
        // bank ahead of the opening.
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0) / 50));
        const auto start = std::chrono::steady_clock::now();
        stage.goTo("MathView", Effect::SlideLeft, 200);
        game.prefs().save("subject", 1);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        total += seconds;
        // Back home, the screen discarded and the store's thread done, for the next tap.
        stage.alerts().pressIndex(0);
        game.advance(300);
        stage.goTo("HomeScreen");
        stage.discard("MathView");
        game.settleStore();
    }
    state.counters["frames"] = total / static_cast<double>(state.iterations()) / kFrameSeconds;
    state.counters["worst_frames"] = worst / kFrameSeconds;
    state.counters["bank_MB"] = static_cast<double>(bank.size()) / 1e6;
}
BENCHMARK(BM_OpenSubjectOverLargeBank)
    ->Arg(10'000)
    ->Arg(45'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace
}  // namespace brainlure

BENCHMARK_MAIN();
