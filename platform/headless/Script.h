#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brainlure {

// One line of an automation script: the command and the rest of the line.
struct ScriptCommand {
    int line = 0;
    std::string name;
    std::string argument;
};

// Reads a script: one command a line; blank lines and lines starting with '#' are skipped.
std::vector<ScriptCommand> parseScript(std::string_view text);

// The text of a `type` command: the rest of the line as it stands, or, when it is written as a
// JSON string ("..."), that string with its escapes.
std::string scriptText(std::string_view argument);

}  // namespace brainlure
