// Brainlure: starts the game in a window, or scripted with no window (--headless).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "game/app/BrainlureApp.h"
#include "game/app/Config.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/sdl/DesktopRunner.h"

namespace fs = std::filesystem;
using namespace brainlure;

namespace {

constexpr const char* kUsage =
    "Usage: brainlure [--data-dir D] [--temp-dir T] [--config F] [--platform NAME] [--model NAME]\n"
    "                 [--size WxH] [--seed N]\n"
    "       brainlure --headless --script FILE [--trace FILE] [the options above]\n"
    "\n"
    "  --data-dir D    the documents folder (default $XDG_DATA_HOME/brainlure)\n"
    "  --temp-dir T    the temporary folder (default $XDG_CACHE_HOME/brainlure)\n"
    "  --config F      the settings file (default config/brainlure.toml)\n"
    "  --platform NAME the platform name the game sees (\"Android\", \"iPhone OS\")\n"
    "  --model NAME    the device model (\"iPad\" makes a tablet)\n"
    "  --size WxH      the screen size in pixels\n"
    "  --seed N        seeds the random choice of questions\n"
    "  --headless      no window, no sound device, a virtual clock run by --script\n"
    "  --script FILE   the automation script (one command a line)\n"
    "  --trace FILE    where the trace goes (default: standard output)\n";

struct Options {
    bool headless = false;
    std::optional<fs::path> dataFolder;
    std::optional<fs::path> tempFolder;
    std::optional<fs::path> config;
    std::string platformName;
    std::string deviceModel;
    int width = 0;
    int height = 0;
    std::optional<std::uint32_t> seed;
    fs::path script;
    fs::path trace;
};

fs::path userFolder(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && *value) return fs::path(value) / "brainlure";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / fallback / "brainlure";
}

fs::path programFolder(const char* argv0) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) return self.parent_path();
    return fs::absolute(argv0, error).parent_path();
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "brainlure: %s needs a value\n", flag.c_str());
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        std::optional<std::string> v;
        if (flag == "--headless") {
            options.headless = true;
            continue;
        }
        if (flag == "--help" || flag == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (!(v = value())) return std::nullopt;
        if (flag == "--data-dir") {
            options.dataFolder = *v;
        } else if (flag == "--temp-dir") {
            options.tempFolder = *v;
        } else if (flag == "--config") {
            options.config = *v;
        } else if (flag == "--platform") {
            options.platformName = *v;
        } else if (flag == "--model") {
            options.deviceModel = *v;
        } else if (flag == "--size") {
            if (std::sscanf(v->c_str(), "%dx%d", &options.width, &options.height) != 2 ||
                options.width <= 0 || options.height <= 0) {
                std::fprintf(stderr, "brainlure: --size takes WIDTHxHEIGHT, such as 640x1136\n");
                return std::nullopt;
            }
        } else if (flag == "--seed") {
            char* end = nullptr;
            const unsigned long seed = std::strtoul(v->c_str(), &end, 10);
            if (!end || *end != '\0') {
                std::fprintf(stderr, "brainlure: --seed takes a whole number\n");
                return std::nullopt;
            }
            options.seed = static_cast<std::uint32_t>(seed);
        } else if (flag == "--script") {
            options.script = *v;
        } else if (flag == "--trace") {
            options.trace = *v;
        } else {
            std::fprintf(stderr, "brainlure: unknown option %s\n\n%s", flag.c_str(), kUsage);
            return std::nullopt;
        }
    }
    if (options.headless && options.script.empty()) {
        std::fprintf(stderr, "brainlure: --headless needs --script FILE\n");
        return std::nullopt;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) return 2;

    const fs::path program = programFolder(argv[0]);
    const fs::path configFile = options->config.value_or(defaultConfigFile(program));
    auto loaded = loadConfig(configFile);
    if (auto* error = std::get_if<ConfigError>(&loaded)) {
        std::fprintf(stderr, "brainlure: %s\n", error->message.c_str());
        return 2;
    }
    const Config config = std::get<Config>(std::move(loaded));

    const fs::path data = options->dataFolder.value_or(userFolder("XDG_DATA_HOME", ".local/share"));
    const fs::path temp = options->tempFolder.value_or(userFolder("XDG_CACHE_HOME", ".cache"));
    const std::uint32_t seed = options->seed.value_or(std::random_device{}());
    AppFactory makeApp = [&config](PlatformServices& platform) {
        return std::make_unique<BrainlureApp>(platform, config);
    };

    PlatformOptions platform;
    platform.dataFolder = data;
    platform.tempFolder = temp;
    platform.assetFolder = program / "assets";
    platform.contentFolder = program / "content";
    platform.platformName = options->platformName;
    platform.deviceModel = options->deviceModel;
    platform.width = options->width;
    platform.height = options->height;
    platform.seed = seed;
    platform.moreGamesUrl = config.adverts.moreGamesUrl;
    platform.socialHost = config.social.graphHost;
    platform.leaderboardUrl = config.backend.url;

    if (!options->headless) return runDesktop(platform, makeApp);
    HeadlessOptions headless;
    static_cast<PlatformOptions&>(headless) = platform;
    headless.script = options->script;
    headless.trace = options->trace;
    headless.firstAccountName = config.firstAccount.name;
    headless.firstAccountPassword = config.firstAccount.password.reveal();
    return runHeadless(headless, makeApp);
}
