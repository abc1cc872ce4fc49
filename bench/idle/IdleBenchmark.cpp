// How much of one core the game in its window takes while the player does nothing: on the
// home screen, and on a paused round. The game runs in a real window (on the display in
// DISPLAY) with the sound device off and the network pointed at a closed port; the taps that
// bring it to each screen are dispatched by timers of the game's own clock, and the CPU time
// of the whole process (every thread) is read over ten seconds once the screen has settled.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/Engine.h"
#include "game/app/BrainlureApp.h"
#include "game/app/Config.h"
#include "platform/api/Files.h"
#include "platform/api/System.h"
#include "platform/sdl/DesktopRunner.h"

namespace brainlure {
namespace {
namespace fs = std::filesystem;

constexpr TimeMs kMeasuredMs = 10'000;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What one idle stretch cost: the share of one core, and how many times a second the game's
// loop ran (60 when it never sleeps).
struct Measured {
    double cpu = -1;
    double framesPerSecond = 0;
};

struct Step {
    TimeMs at;
    std::string control;  // tapped at its centre
};

// The game, with a player who taps through the steps and then keeps still.
class StillPlayer final : public App {
public:
    StillPlayer(PlatformServices& services, const Config& config, std::vector<Step> steps,
                TimeMs settledAt, Measured* share)
        : services_(services),
          game_(services, config),
          steps_(std::move(steps)),
          settledAt_(settledAt),
          share_(share) {}

    void start() override {
        game_.start();
        Scheduler& clock = services_.engine.scheduler();
        for (const Step& step : steps_)
            timers_.push_back(clock.after(step.at, [this, &step] { press(step); }));
        timers_.push_back(clock.after(settledAt_, [this] {
            framesAtStart_ = services_.engine.frameCount();
            cpuAtStart_ = cpuSeconds();
            wallAtStart_ = std::chrono::steady_clock::now();
        }));
        timers_.push_back(clock.after(settledAt_ + kMeasuredMs, [this] {
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wallAtStart_)
                    .count();
            share_->cpu = (cpuSeconds() - cpuAtStart_) / wall;
            share_->framesPerSecond =
                static_cast<double>(services_.engine.frameCount() - framesAtStart_) / wall;
            services_.system.requestClose();
        }));
    }

private:
    void press(const Step& step) {
        Stage& stage = services_.engine.stage();
        // Whatever alert stands in front (an offline log-in, a missing picture) is answered first.
        while (stage.alerts().isOpen()) stage.alerts().pressIndex(0);
        Node* node = stage.findControl(step.control);
        if (!node) {
            std::fprintf(stderr, "idle_bench: no control %s\n", step.control.c_str());
            return;
        }
        const Vec2 centre = node->contentBounds().centre();
        stage.dispatch(TouchEvent{1, TouchEvent::Phase::Began, centre});
        stage.dispatch(TouchEvent{1, TouchEvent::Phase::Ended, centre});
    }

    PlatformServices& services_;
    BrainlureApp game_;
    std::vector<Step> steps_;
    TimeMs settledAt_;
    Measured* share_;
    std::vector<TimerHandle> timers_;
    double cpuAtStart_ = 0;
    std::uint64_t framesAtStart_ = 0;
    std::chrono::steady_clock::time_point wallAtStart_;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    TimeMs settledAt;
};

}  // namespace
}  // namespace brainlure

int main() {
    using namespace brainlure;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const fs::path root =
        fs::temp_directory_path() / ("brainlure-idle-" + std::to_string(::getpid()));
    // The shipped settings with every host on a closed port, so that nothing answers.
    auto loaded = loadConfig(fs::path(BRAINLURE_SOURCE_DIR) / "config" / "brainlure.toml");
    if (!std::holds_alternative<Config>(loaded)) {
        std::fprintf(stderr, "idle_bench: %s\n", std::get<ConfigError>(loaded).message.c_str());
        return 1;
    }
    std::string text =
        readFile(fs::path(BRAINLURE_SOURCE_DIR) / "config" / "brainlure.toml").value_or("");
    for (std::size_t at; (at = text.find("127.0.0.1:8470")) != std::string::npos;) {
        text.replace(at, 14, "127.0.0.1:9");
    }
    fs::create_directories(root);
    const fs::path configFile = root / "brainlure.toml";
    writeFileAtomically(configFile, text);
    const Config config = std::get<Config>(loadConfig(configFile));

    const std::vector<Case> cases = {
        {"home screen", {{1500, "Ads.close"}}, 4000},
        {"paused round",
         {{1500, "Ads.close"},
          {2000, "HomeScreen.choose_subject"},
          {2600, "HomeScreen.subject_maths"},
          {3400, "MathView.start"},
          {8500, "Game_View.pause"}},
         11'000},
    };
    int failures = 0;
    for (const Case& c : cases) {
        const fs::path folder = root / c.name;
        // No reminder delivery: the benchmark's window hands nothing to the session.
        DesktopOptions options;
        options.dataFolder = folder / "documents";
        options.tempFolder = folder / "temporary";
        options.assetFolder = BRAINLURE_ASSET_DIR;
        options.contentFolder = BRAINLURE_CONTENT_DIR;
        options.width = 640;
        options.height = 1136;
        options.seed = 7;
        options.socialHost = config.social.graphHost;
        options.leaderboardUrl = config.backend.url;
        Measured share;
        const int code = runDesktop(options, [&](PlatformServices& services) {
            return std::make_unique<StillPlayer>(services, config, c.steps, c.settledAt, &share);
        });
        if (code != 0 || share.cpu < 0) {
            std::fprintf(stderr, "idle_bench: the %s run failed (exit %d)\n", c.name, code);
            ++failures;
            continue;
        }
        std::printf(
            "Idle CPU, %s: %.1f %% of one core, %.1f loops a second (over %lld s, window "
            "640x1136)\n",
            c.name, share.cpu * 100, share.framesPerSecond,
            static_cast<long long>(kMeasuredMs / 1000));
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return failures == 0 ? 0 : 1;
}
