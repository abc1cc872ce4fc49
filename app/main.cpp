// Brainlure: starts the game in a window, or scripted with no window (--headless).

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/CommandLine.h"
#include "game/app/BrainlureApp.h"
#include "game/app/Config.h"
#include "game/state/Keys.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/sdl/DesktopRunner.h"

namespace fs = std::filesystem;
using namespace brainlure;

namespace {

// What the command line asked for, written by the handlers of optionTable, which keep references
// to these fields, so an Options must outlive any table made over it. An empty optional means the
// option was absent, and main then picks its default. The plain fields use an empty string or
// path, or 0, for the same thing, which is why --size refuses a width or height of 0.
struct Options {
    bool headless = false;
    bool showHelp = false;
    bool showVersion = false;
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
    std::optional<std::string> deliverReminders;  // "due" or "session"
};

// An empty variable counts as unset. With XDG_DATA_HOME unset, HOME=/home/u and the fallback
// .local/share, this gives /home/u/.local/share/brainlure. With HOME missing too, the path starts
// at "." and so depends on the current folder.
fs::path userFolder(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && *value) return fs::path(value) / "brainlure";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / fallback / "brainlure";
}

fs::path programFile(const char* argv0) {
    std::error_code error;
    // The link gives the running program's real path even when the shell found it through PATH and
    // argv[0] is a bare name. Taking an error code instead of an exception lets a system without
    // /proc fall through to argv[0], resolved against the current folder.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) return self;
    return fs::absolute(argv0, error);
}

// The options, one entry each, in the order --help lists them.
std::vector<CommandLineOption> optionTable(Options& options) {
    // The outer lambda takes the field by reference and the inner one captures that same field, so
    // the handler stays valid after the maker returns, for as long as the Options lives. A handler
    // answers nullopt when it accepts a value and the complaint when it does not. The generic
    // parameter lets one maker serve paths, optional paths and strings.
    auto path = [](auto& field) {
        return [&field](const std::string& value) -> std::optional<std::string> {
            field = value;
            return std::nullopt;
        };
    };
    auto flag = [](bool& field) {
        return [&field](const std::string&) -> std::optional<std::string> {
            field = true;
            return std::nullopt;
        };
    };
    return {
        {"data-dir", "DIR", "the documents folder (default $XDG_DATA_HOME/brainlure)", path(options.dataFolder)},
        {"temp-dir", "DIR", "the temporary folder (default $XDG_CACHE_HOME/brainlure)", path(options.tempFolder)},
        {"config", "FILE", "the settings file (default: the installed brainlure.toml)", path(options.config)},
        {"platform", "NAME", "the platform name the game sees (\"Android\", \"iPhone OS\")",
         path(options.platformName)},
        {"model", "NAME", "the device model (\"iPad\" makes a tablet)", path(options.deviceModel)},
        {"size", "WxH", "the window size in pixels (with --headless, the screen's;\ndefault 640x1136)",
         [&](const std::string& value) -> std::optional<std::string> {
             char rest = 0;
             // The trailing %c is there to catch leftovers: "640x1136" converts 2 items and
             // passes, "640x1136px" converts 3 and "640" only 1, so both are refused. A refused
             // value may already have changed width or height, which does no harm because parse
             // then returns the message and drops the Options.
             if (std::sscanf(value.c_str(), "%dx%d%c", &options.width, &options.height, &rest) != 2 ||
                 options.width <= 0 || options.height <= 0) {
                 return "takes WIDTHxHEIGHT, such as 640x1136, not " + value;
             }
             return std::nullopt;
         }},
        {"seed", "N", "seeds the random choice of questions",
         [&](const std::string& value) -> std::optional<std::string> {
             std::uint32_t seed = 0;
             const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
             // Both checks are needed: 4294967296 and -1 set an error, while "12a" reads 12
             // without one and is caught only because end stops at the "a".
             if (error != std::errc() || end != value.data() + value.size()) {
                 return "takes a whole number from 0 to 4294967295, not " + value;
             }
             options.seed = seed;
             return std::nullopt;
         }},
        {"headless", "", "no window, no sound device, a virtual clock run by --script", flag(options.headless)},
        {"script", "FILE", "the automation script (one command a line)", path(options.script)},
        {"trace", "FILE", "where the trace goes (default: standard output)", path(options.trace)},
        {"deliver-reminders", "due|session",
         "show the study reminders that have come due, as the desktop session\n"
         "does while the game is closed; \"session\" also waits for the later ones",
         [&](const std::string& value) -> std::optional<std::string> {
             // main later tests only for "session" and treats anything else as "due", so a new
             // word must be handled there as well as here.
             if (value != "due" && value != "session") return "takes due or session, not " + value;
             options.deliverReminders = value;
             return std::nullopt;
         }},
        {"help", "", "show this help and exit", flag(options.showHelp)},
        {"version", "", "show the version and exit", flag(options.showVersion)},
    };
}

std::string usage() {
    // The table can only be built over an Options, so the help text binds it to a throwaway one.
    Options ignored;
    return "Usage: brainlure [OPTION]...\n"
           "       brainlure --headless --script FILE [--trace FILE] [OPTION]...\n"
           "Brainlure, a quiz game for school students, in a window (or scripted, with --headless).\n"
           "Options take their value as --name VALUE or --name=VALUE.\n\n" +
           describeOptions(optionTable(ignored)) +
           "\nExit status: 0 when the game ends normally, 1 when it cannot start (no display,\n"
           "missing files, a broken settings file, an unreadable script), 2 for a bad command line.\n";
}

std::variant<Options, std::string> parse(int argc, char** argv) {
    Options options;
    // The table is a temporary that writes into the local options and is gone before they are
    // returned, so no handler is left pointing at a dead object. Counting from argv + 1 skips the
    // program's name.
    if (auto error = parseCommandLine(optionTable(options), std::vector<std::string>(argv + 1, argv + argc))) {
        return *error;
    }
    // Checked after the whole line is read, so --script may come before or after --headless. Help
    // and version are exempt because main answers them without running a script. An empty --script
    // value counts as none.
    if (options.headless && options.script.empty() && !options.showHelp && !options.showVersion) {
        return std::string("--headless needs --script FILE");
    }
    return options;
}

// Where the game's own files are: share/brainlure beside the bin folder of an installed game,
// or the build folder, which holds the program with its assets and banks beside it.
struct DataFolders {
    fs::path assets;
    fs::path content;
    fs::path config;
};

DataFolders findDataFolders(const fs::path& program) {
    std::error_code error;
    // Here program is the folder that holds the executable, not the executable itself: for
    // /usr/bin/brainlure it is /usr/bin, and the installed files are looked for in
    // /usr/share/brainlure.
    const fs::path installed = program.parent_path() / "share" / "brainlure";
    if (fs::is_directory(installed, error)) {
        return {installed / "assets", installed / "content", installed / "config" / "brainlure.toml"};
    }
    return {program / "assets", program / "content", defaultConfigFile(program)};
}

// What the game cannot draw or sound without; a folder without them was not installed or
// built whole.
std::optional<std::string> missingAssets(const fs::path& assets) {
    static const char* const kEssentials[] = {"background.png", "logo.png", "select.mp3",
                                              "fonts/DejaVuSans.ttf", "fonts/DejaVuSans-Bold.ttf"};
    std::error_code error;
    for (const char* file : kEssentials) {
        // A file that cannot be examined counts as missing, since the error code form answers
        // false instead of throwing. The search ends at the first one, which the message names.
        if (!fs::is_regular_file(assets / file, error)) {
            return "the game's pictures, sounds and fonts are missing: no " + (assets / file).string() +
                   " (reinstall the game, or build it with make)";
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = parse(argc, argv);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "brainlure: %s\nTry 'brainlure --help'.\n", error->c_str());
        return exit_status::kBadCommandLine;
    }
    // The message case has returned above, so this get cannot throw. The pointer looks into
    // parsed, which lives until main ends.
    const Options* options = &std::get<Options>(parsed);
    if (options->showHelp) {
        std::fputs(usage().c_str(), stdout);
        return exit_status::kDone;
    }
    if (options->showVersion) {
        std::printf("brainlure %s\n", BRAINLURE_VERSION);
        return exit_status::kDone;
    }

    // The full path is kept beside its folder because the reminder command below has to name the
    // executable itself.
    const fs::path programPath = programFile(argv[0]);
    const fs::path program = programPath.parent_path();
    const DataFolders folders = findDataFolders(program);
    // Delivery comes before the asset check and the settings, so it works without either. Its
    // folders must be chosen exactly as for a game run below, or it would look for reminders where
    // the game does not keep them.
    if (options->deliverReminders) {
        PlatformOptions delivery;
        delivery.dataFolder = options->dataFolder.value_or(userFolder("XDG_DATA_HOME", ".local/share"));
        delivery.tempFolder = options->tempFolder.value_or(userFolder("XDG_CACHE_HOME", ".cache"));
        delivery.contentFolder = folders.content;
        return deliverReminders(delivery, *options->deliverReminders == "session", keys::kPushNotifications);
    }
    if (const auto missing = missingAssets(folders.assets)) {
        std::fprintf(stderr, "brainlure: %s\n", missing->c_str());
        return exit_status::kFailed;
    }
    const fs::path configFile = options->config.value_or(folders.config);
    auto loaded = loadConfig(configFile);
    if (auto* error = std::get_if<ConfigError>(&loaded)) {
        std::fprintf(stderr, "brainlure: %s\n", error->message.c_str());
        return exit_status::kFailed;
    }
    const Config config = std::get<Config>(std::move(loaded));

    // These can be relative, from the option or from a missing HOME, so the reminder command below
    // makes them absolute: it may be started from another folder.
    const fs::path data = options->dataFolder.value_or(userFolder("XDG_DATA_HOME", ".local/share"));
    const fs::path temp = options->tempFolder.value_or(userFolder("XDG_CACHE_HOME", ".cache"));
    // value_or evaluates its argument first, so a random number is drawn even when --seed is
    // given, and then dropped.
    const std::uint32_t seed = options->seed.value_or(std::random_device{}());
    // The factory holds config by reference, so config has to stay alive until the runner returns.
    // The runner supplies the platform services, which is why the app is not built here.
    AppFactory makeApp = [&config](PlatformServices& platform) {
        return std::make_unique<BrainlureApp>(platform, config);
    };

    PlatformOptions platform;
    platform.dataFolder = data;
    platform.tempFolder = temp;
    platform.assetFolder = folders.assets;
    platform.contentFolder = folders.content;
    platform.platformName = options->platformName;
    platform.deviceModel = options->deviceModel;
    platform.width = options->width;
    platform.height = options->height;
    platform.seed = seed;
    platform.moreGamesUrl = config.adverts.moreGamesUrl;
    platform.socialHost = config.social.graphHost;
    platform.leaderboardUrl = config.backend.url;

    if (!options->headless) {
        DesktopOptions desktop;
        // Assigns only the shared base part, leaving the desktop's own fields at their defaults.
        // The reminder command set next ends with an option that needs a value, so it is complete
        // only once "due" or "session" is added.
        static_cast<PlatformOptions&>(desktop) = platform;
        // The session shows the reminders while the game is closed, with this very program.
        desktop.reminderDelivery = {programPath.string(),
                                    "--data-dir",
                                    fs::absolute(data).string(),
                                    "--temp-dir",
                                    fs::absolute(temp).string(),
                                    "--deliver-reminders"};
        return runDesktop(desktop, makeApp);
    }
    HeadlessOptions headless;
    static_cast<PlatformOptions&>(headless) = platform;
    // Never empty here, because parse refuses --headless without a script. An empty trace path
    // means that --trace was not given.
    headless.script = options->script;
    headless.trace = options->trace;
    headless.firstAccountName = config.firstAccount.name;
    headless.firstAccountPassword = config.firstAccount.password.reveal();
    return runHeadless(headless, makeApp);
}
