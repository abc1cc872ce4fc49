// Aiken, the plainest of Moodle's formats: the question on a line, its options on the lines
// after it as "A. text" or "A) text", then "ANSWER: A"; a blank line between questions.

#include <cctype>
#include <optional>

#include "game/bankio/Aiken.h"
#include "game/bankio/Formats.h"
#include "game/bankio/Text.h"

namespace brainlure::bankio {

std::optional<AikenOption> aikenOption(std::string_view line) {
    // parseAiken hands over trimmed lines, so a bare "B." is only two characters long and does not
    // count as an option.
    if (line.size() < 3 || line[0] < 'A' || line[0] > 'Z' || (line[1] != '.' && line[1] != ')') ||
        (line[2] != ' ' && line[2] != '\t')) {
        return std::nullopt;
    }
    return AikenOption{line[0], trimmed(line.substr(3))};
}

std::optional<char> aikenAnswer(std::string_view line) {
    constexpr std::string_view kAnswer = "ANSWER:";
    if (!line.starts_with(kAnswer)) return std::nullopt;
    const std::string_view letter = trimmed(line.substr(kAnswer.size()));
    // Exactly one letter may follow: "ANSWER: b" gives 'B', "ANSWER: AB" gives nothing. The casts
    // are needed because isalpha and toupper are undefined for negative char values.
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
        return std::nullopt;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
}

// Walks the text line by line with current as its state: unset between questions, set from a
// question's first line on. A refused question still uses up a number, so reported numbers match
// places in the file.
ParsedFile parseAiken(std::string_view file) {
    const std::string text = withUnixLineEnds(withoutByteOrderMark(file));
    ParsedFile parsed;
    std::optional<SourceQuestion> current;
    bool broken = false;  // the current question was refused; skip to its end
    std::size_t number = 0;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    // Takes the line and number from current, so it must run before current is reset. While
    // current stays set, broken makes the loop skip everything up to the next blank line.
    auto refuse = [&](std::string reason) {
        parsed.problems.push_back({current->line, current->number, std::move(reason)});
        broken = true;
    };
    // When the text ends in a line break, start equals the size once and gives a last empty line;
    // end + 1 then passes the size and stops the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line(trimmed(std::string_view(text).substr(start, end - start)));
        start = end + 1;
        ++lineNumber;
        if (line.empty()) {
            // A question must end with its ANSWER line before the blank line.
            if (current && !broken) refuse("no ANSWER line after the options");
            if (current) current.reset();
            continue;
        }
        if (!current) {
            current =
                SourceQuestion{.line = lineNumber, .number = ++number, .text = cleanText(line)};
            broken = false;
            continue;
        }
        if (broken) continue;
        if (const auto answer = aikenAnswer(line)) {
            // The letter is upper case by now: 'C' gives 2, which names an option only if at least
            // three were read.
            const std::size_t index = static_cast<std::size_t>(*answer - 'A');
            current->correct.assign(current->options.size(), false);
            if (index < current->options.size()) {
                current->correct[index] = true;
                parsed.questions.push_back(std::move(*current));
            } else {
                refuse("no single correct option (ANSWER names " + std::string(1, *answer) +
                       ", which is no option)");
            }
            current.reset();
            continue;
        }
        if (const auto option = aikenOption(line)) {
            const char letter = option->letter;
            // After two options the next letter must be C ('C' - 'A' is 2), which keeps letters
            // and indexes in step for the ANSWER line.
            if (static_cast<std::size_t>(letter - 'A') != current->options.size()) {
                refuse(std::string("an option out of order (") + letter + " after " +
                       std::to_string(current->options.size()) + " options)");
                continue;
            }
            current->options.push_back(cleanText(option->text));
            continue;
        }
        if (!current->options.empty()) {
            refuse("a line that is neither an option nor the ANSWER line (line " +
                   std::to_string(lineNumber) + ")");
            continue;
        }
        // A question written on more than one line.
        current->text += "\n" + cleanText(line);
    }
    if (current && !broken) refuse("no ANSWER line after the options");
    return parsed;
}

}  // namespace brainlure::bankio
