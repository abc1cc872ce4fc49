/*
 * Turns the command line into a ServerOptions and fills in the paths that were not named. The
 * option table is the one list of options: parseOptions has parseCommandLine work through it, with
 * setters that write into the options being built, and usage has describeOptions make the help
 * text from it. A setter reports a bad value as a text, which comes back to the caller as an
 * OptionsError. Empty paths are filled only after the whole line is read, from the installed share
 * folder first and then from places near the program.
 */
#include "server/ServerOptions.h"

#include <charconv>
#include <cstdlib>

#include "engine/core/CommandLine.h"
#include "server/RedisScoreBoard.h"

namespace brainlure::server {
namespace fs = std::filesystem;

namespace {

// The first of `relative` in the working folder, beside the program or one folder above it
// that exists; `relative` itself when none does, so that the error names it.
fs::path findNearProgram(const fs::path& relative, const fs::path& programFolder, bool folder) {
    // The overloads that take an error code return false instead of throwing, so a candidate that
    // is missing or cannot be looked at is passed over and the next one is tried.
    std::error_code error;
    for (const fs::path& candidate :
         {relative, programFolder / relative, programFolder.parent_path() / relative}) {
        if (folder ? fs::is_directory(candidate, error) : fs::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return relative;
}

// A variable set to nothing counts as unset. With HOME=/srv/quiz and no XDG_DATA_HOME the result
// is /srv/quiz/.local/share/brainlure-server; with neither set it is a folder relative to the
// working folder.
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
    // from_chars stops at the first character that is not part of the number, so comparing `end`
    // with the end of the text refuses "80x". "70000" is read whole and fails the range test, but
    // `port` already holds it by then: after false the value must not be used.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && port >= 0 && port <= 65535;
}

// A whole number from 1 to `largest`.
template <typename Number>
std::optional<std::string> parseCount(const std::string& text, Number& number, Number largest) {
    // Read into a local first, so that a refused value leaves `number` with its default.
    Number parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < 1 ||
        parsed > largest) {
        return "wants a whole number from 1 to " + std::to_string(largest) + ", not " + text;
    }
    number = parsed;
    return std::nullopt;
}

// A deadline given in milliseconds, of at most a day.
auto deadline(std::chrono::milliseconds& field) {
    // The setter holds a reference to the field, so the options must outlive the table. parseCount
    // refuses 0, so a deadline cannot be switched off; the largest is 24 * 60 * 60 * 1000 =
    // 86,400,000.
    return [&field](const std::string& value) -> std::optional<std::string> {
        long long milliseconds = 0;
        if (auto error = parseCount(value, milliseconds, 86'400'000LL)) return error;
        field = std::chrono::milliseconds(milliseconds);
        return std::nullopt;
    };
}

// The options, one entry each, in the order --help lists them.
std::vector<CommandLineOption> optionTable(ServerOptions& options) {
    // Makes a setter that stores the value as typed and cannot fail. It serves strings and paths
    // alike, and does not look whether a path exists.
    auto text = [](auto& field) {
        return [&field](const std::string& value) -> std::optional<std::string> {
            field = value;
            return std::nullopt;
        };
    };
    return {
        {"port", "N", "the port to listen on (default 8470); 0 picks a free one",
         [&](const std::string& value) -> std::optional<std::string> {
             if (!parsePort(value, options.port)) return "wants a number from 0 to 65535, not " + value;
             return std::nullopt;
         }},
        {"bind", "ADDRESS", "the address to listen on (default 127.0.0.1)", text(options.bind)},
        {"data", "DIR", "where the server keeps its state\n(default $XDG_DATA_HOME/brainlure-server)",
         text(options.dataFolder)},
        {"content", "DIR", "the question banks it hosts (default the installed or\nthe repository's content/banks)",
         text(options.contentFolder)},
        {"config", "FILE", "the game's settings file (default config/brainlure.toml)", text(options.configFile)},
        {"leaderboard", "redis://HOST:PORT/N",
         "keep the leaderboard in that Redis database, shared by\nevery server that names it (default: in the "
         "store under --data)",
         [&](const std::string& value) -> std::optional<std::string> {
             // Parsed only to refuse a bad address early; what is kept is the text itself.
             if (!RedisAddress::parse(value)) return "wants redis://HOST:PORT/N, not " + value;
             options.leaderboard = value;
             return std::nullopt;
         }},
        {"most-connections", "N",
         "the most connections held open at once (default 1024);\na new one past them is answered "
         "503",
         [&](const std::string& value) {
             // At most 2^20 = 1,048,576. The field and the bound must have the same type for
             // Number to be deduced, hence the std::size_t.
             return parseCount(value, options.connectionLimits.mostConnections,
                               std::size_t{1} << 20);
         }},
        {"most-nonces", "N",
         "the most nonces of signed requests remembered at once\nwithout Redis (default 1048576, "
         "about 64 bytes each);\na signed request past them is answered 503",
         [&](const std::string& value) {
             // At most 2^28 = 268,435,456, which at about 64 bytes each comes to 16 GiB.
             return parseCount(value, options.mostNonces, std::size_t{1} << 28);
         }},
        {"head-deadline", "MS",
         "the time for a request's line and headers, in\nmilliseconds (default 10000); past it "
         "408",
         deadline(options.connectionLimits.headDeadline)},
        {"body-deadline", "MS", "the time for a request's body (default 30000); past it 408",
         deadline(options.connectionLimits.bodyDeadline)},
        {"write-deadline", "MS", "the time to write an answer (default 30000); past it closed",
         deadline(options.connectionLimits.writeDeadline)},
        {"help", "", "show this help and exit",
         [&](const std::string&) -> std::optional<std::string> {
             options.showHelp = true;
             return std::nullopt;
         }},
        {"version", "", "show the version and exit",
         [&](const std::string&) -> std::optional<std::string> {
             options.showVersion = true;
             return std::nullopt;
         }},
    };
}

}  // namespace

std::string usage() {
    // The table's setters need an object to refer to, even when only the descriptions are wanted.
    ServerOptions ignored;
    return "Usage: brainlure-server [OPTION]...\n"
           "The game's own server: the question banks, the social network and the leaderboard.\n"
           "Options take their value as --name VALUE or --name=VALUE.\n\n" +
           describeOptions(optionTable(ignored)) +
           "\nExit status: 0 when stopped by SIGINT or SIGTERM, 1 when it cannot start or serve,\n"
           "2 for a bad command line.\n";
}

std::variant<ServerOptions, OptionsError> parseOptions(const std::vector<std::string>& arguments,
                                                       const fs::path& programFolder) {
    ServerOptions options;
    // On an error the half-filled options are dropped with everything set before the bad argument.
    if (auto error = parseCommandLine(optionTable(options), arguments)) return OptionsError{*error};
    if (options.dataFolder.empty()) options.dataFolder = defaultDataFolder();
    // An installed server finds the game's banks and settings in share/brainlure beside bin.
    const fs::path installed = programFolder.parent_path() / "share" / "brainlure";
    std::error_code error;
    // For a program in /opt/quiz/bin this is /opt/quiz/share/brainlure/content, and it wins over a
    // content/banks in the working folder. A folder named on the command line is kept without a
    // check.
    if (options.contentFolder.empty() && fs::is_directory(installed / "content", error)) {
        options.contentFolder = installed / "content";
    }
    if (options.configFile.empty() && fs::is_regular_file(installed / "config" / "brainlure.toml", error)) {
        options.configFile = installed / "config" / "brainlure.toml";
    }
    if (options.contentFolder.empty()) {
        const fs::path banks = fs::path("content") / "banks";
        options.contentFolder = findNearProgram(banks, programFolder, true);
        // A build folder outside the repository still finds the banks the repository holds.
        if (!fs::is_directory(options.contentFolder, error)) {
            // The source folder is fixed when the server is built. It is the last resort and is
            // taken without looking, so the path may still name a folder that does not exist.
            options.contentFolder = fs::path(BRAINLURE_SOURCE_DIR) / banks;
        }
    }
    if (options.configFile.empty()) {
        // There is no fallback to the source folder here: when no candidate exists, the relative
        // path stays.
        options.configFile =
            findNearProgram(fs::path("config") / "brainlure.toml", programFolder, false);
    }
    return options;
}

}  // namespace brainlure::server
