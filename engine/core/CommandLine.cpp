/*
 * Matches words against a table of options and hands each value to the option's own callback, so
 * the parser knows nothing of what options mean. It stops at the first error, and options applied
 * before that stay applied. The help text is laid out from the same table.
 */
#include "engine/core/CommandLine.h"

#include <algorithm>

namespace brainlure {

std::optional<std::string> parseCommandLine(std::span<const CommandLineOption> options,
                                            const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // A bare `--` is too short to name an option and is refused here; `-h` also lands here and
        // stands for `help` if the table has it.
        if (word.size() < 3 || !word.starts_with("--")) {
            if (word == "-h") {
                const auto help =
                    std::find_if(options.begin(), options.end(),
                                 [](const auto& option) { return option.name == "help"; });
                if (help != options.end()) {
                    if (auto error = help->apply({})) return error;
                    continue;
                }
            }
            return "unexpected argument " + word + " (options begin with --)";
        }
        const std::size_t equals = word.find('=');
        // For `--port=80` the equals sign is at 6, so 4 characters are taken from position 2:
        // `port`.
        const std::string name =
            word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const auto& o) { return o.name == name; });
        if (option == options.end()) return "unknown option --" + name;
        std::string value;
        if (option->valueName.empty()) {
            if (equals != std::string::npos) return "--" + name + " takes no value";
        } else if (equals != std::string::npos) {
            // `--port=` passes an empty value on, leaving it to `apply` to refuse it.
            value = word.substr(equals + 1);
        } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
            // The next word is consumed, so the loop skips it. A value that itself begins with
            // `--` has to be written with the equals sign.
            value = arguments[++i];
        } else {
            return "--" + name + " needs a value (--" + name + " " +
                   std::string(option->valueName) + ")";
        }
        if (auto error = option->apply(value)) return "--" + name + ": " + *error;
    }
    return std::nullopt;
}

std::string describeOptions(std::span<const CommandLineOption> options) {
    constexpr std::size_t kHelpColumn = 22;
    std::string text;
    for (const auto& option : options) {
        std::string head = "  --" + std::string(option.name);
        if (!option.valueName.empty()) head += " " + std::string(option.valueName);
        text += head;
        std::string_view help = option.help;
        bool first = true;
        // `first` forces one pass when the help is empty, so that the entry is still padded like
        // the others.
        while (!help.empty() || first) {
            const std::size_t end = help.find('\n');
            const std::string_view line = help.substr(0, end);
            // Two spaces at least must separate the columns: `  --port N` is 10 wide and gets 12
            // spaces, while a head wider than 20 puts its help on the next line.
            if (first && head.size() + 2 <= kHelpColumn) {
                text += std::string(kHelpColumn - head.size(), ' ');
            } else {
                text += "\n" + std::string(kHelpColumn, ' ');
            }
            text += line;
            first = false;
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
        text += "\n";
    }
    return text;
}

}  // namespace brainlure
