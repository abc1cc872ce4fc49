#pragma once

#include <optional>
#include <string_view>

namespace brainlure::bankio {

// An Aiken option line, "B. text" or "B) text": its letter and its text.
struct AikenOption {
    char letter;
    std::string_view text;
};
std::optional<AikenOption> aikenOption(std::string_view line);

// The letter of an Aiken answer line, "ANSWER: B" (the letter in either case).
std::optional<char> aikenAnswer(std::string_view line);

}  // namespace brainlure::bankio
