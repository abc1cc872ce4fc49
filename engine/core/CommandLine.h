#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brainlure {

// One option of a program's command line: `--name VALUE` or `--name=VALUE` when it has a value
// name, a bare `--name` otherwise. `apply` takes the value (empty for a bare option) and
// returns what is wrong with it, or nothing when it was taken.
struct CommandLineOption {
    std::string_view name;       // without the dashes: "port"
    std::string_view valueName;  // "N", "FILE"; empty for an option without a value
    std::string_view help;       // one line, or several separated by '\n'
    std::function<std::optional<std::string>(const std::string& value)> apply;
};

// Exit statuses shared by the game and its server.
namespace exit_status {
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;  // could not start or run: no display, missing files ...
inline constexpr int kBadCommandLine = 2;
}  // namespace exit_status

// Reads `arguments` (without the program's name) against the table, applying each option in
// the order given. Returns what is wrong, naming the option: an unknown option, a missing
// value, a value given to an option that takes none, a word that is no option, or what
// `apply` said.
std::optional<std::string> parseCommandLine(std::span<const CommandLineOption> options,
                                            const std::vector<std::string>& arguments);

// The options' part of a --help text: one entry per option, the help lines aligned.
std::string describeOptions(std::span<const CommandLineOption> options);

}  // namespace brainlure
