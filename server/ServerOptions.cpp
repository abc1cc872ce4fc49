#include "server/ServerOptions.h"

#include <charconv>
#include <cstdlib>

#include "server/RedisScoreBoard.h"

namespace brainlure::server {
namespace fs = std::filesystem;

const char* const kUsage =
    "usage: brainlure-server [--port 8470] [--bind 127.0.0.1] [--data DIR] [--content DIR]\n"
    "                        [--config FILE] [--leaderboard redis://HOST:PORT/N]\n"
    "  --port N        the port to listen on; 0 picks a free one\n"
    "  --bind ADDRESS  the address to listen on (default 127.0.0.1)\n"
    "  --data DIR      where the server keeps its state (default ~/.local/share/brainlure-server)\n"
    "  --content DIR   the question banks it hosts (default the repository's content/banks)\n"
    "  --config FILE   the game's settings file (default config/brainlure.toml)\n"
    "  --leaderboard redis://HOST:PORT/N\n"
    "                  keep the leaderboard in that Redis database, shared by every server\n"
    "                  that names it (default: in the store under --data)\n";

namespace {

// The first of `relative` in the working folder, beside the program or one folder above it
// that exists; `relative` itself when none does, so that the error names it.
fs::path findNearProgram(const fs::path& relative, const fs::path& programFolder, bool folder) {
    std::error_code error;
    for (const fs::path& candidate :
         {relative, programFolder / relative, programFolder.parent_path() / relative}) {
        if (folder ? fs::is_directory(candidate, error) : fs::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return relative;
}

fs::path defaultDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return fs::path(xdg) / "brainlure-server";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return fs::path(home) / ".local" / "share" / "brainlure-server";
    }
    return fs::path("brainlure-server-data");
}

bool parsePort(const std::string& text, int& port) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && port >= 0 && port <= 65535;
}

}  // namespace

std::variant<ServerOptions, OptionsError> parseOptions(const std::vector<std::string>& arguments,
                                                       const fs::path& programFolder) {
    ServerOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--help" || name == "-h") {
            options.showHelp = true;
            continue;
        }
        if (i + 1 >= arguments.size()) return OptionsError{"missing value after " + name};
        const std::string& value = arguments[++i];
        if (name == "--port") {
            if (!parsePort(value, options.port)) {
                return OptionsError{"--port wants a number from 0 to 65535"};
            }
        } else if (name == "--bind") {
            options.bind = value;
        } else if (name == "--data") {
            options.dataFolder = value;
        } else if (name == "--content") {
            options.contentFolder = value;
        } else if (name == "--config") {
            options.configFile = value;
        } else if (name == "--leaderboard") {
            if (!RedisAddress::parse(value)) {
                return OptionsError{"--leaderboard wants redis://HOST:PORT/N"};
            }
            options.leaderboard = value;
        } else {
            return OptionsError{"unknown option " + name};
        }
    }
    if (options.dataFolder.empty()) options.dataFolder = defaultDataFolder();
    if (options.contentFolder.empty()) {
        const fs::path banks = fs::path("content") / "banks";
        options.contentFolder = findNearProgram(banks, programFolder, true);
        // A build folder outside the repository still finds the banks the repository holds.
        std::error_code error;
        if (!fs::is_directory(options.contentFolder, error)) {
            options.contentFolder = fs::path(BRAINLURE_SOURCE_DIR) / banks;
        }
    }
    if (options.configFile.empty()) {
        options.configFile =
            findNearProgram(fs::path("config") / "brainlure.toml", programFolder, false);
    }
    return options;
}

}  // namespace brainlure::server
