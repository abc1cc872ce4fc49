/*
 * Splits a script's text into commands, one per line, each with its line number, name and the rest
 * of the line as an uninterpreted argument. An argument meant as text can then go through
 * `scriptText`, which undoes JSON quoting.
 */
#include "platform/headless/Script.h"

#include <nlohmann/json.hpp>

namespace brainlure {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<ScriptCommand> parseScript(std::string_view text) {
    std::vector<ScriptCommand> commands;
    int number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view raw =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        // Blank and comment lines count too, so `line` matches the script as an editor numbers it:
        // a command below one comment gets 2.
        ++number;
        const std::string_view line = trim(raw);
        if (!line.empty() && line.front() != '#') {
            const std::size_t space = line.find_first_of(" \t");
            ScriptCommand command;
            command.line = number;
            command.name = std::string(line.substr(0, space));
            if (space != std::string_view::npos) command.argument = std::string(trim(line.substr(space)));
            commands.push_back(std::move(command));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return commands;
}

std::string scriptText(std::string_view argument) {
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"') {
        // Parsing without exceptions makes bad JSON a non-string value. So `"a\tb"` yields a real
        // tab, while `"a" "b"` comes back unchanged, quotes included.
        const auto parsed = nlohmann::json::parse(argument, nullptr, false);
        if (parsed.is_string()) return parsed.get<std::string>();
    }
    return std::string(argument);
}

}  // namespace brainlure
