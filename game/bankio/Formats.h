#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading the question files teachers keep (GIFT, Aiken, Moodle XML, CSV, the JSON of the open
// trivia databases, and the game's own bank files) into questions as their files state them.
namespace brainlure::bankio {

enum class Format { Gift, Aiken, MoodleXml, Csv, OpenTrivia, Bank };

// A format as the tool names it and as the manual describes it.
struct FormatInfo {
    Format format;
    std::string_view name;  // as --format takes it
    std::string_view title;
};

// Every format, once.
const std::array<FormatInfo, 6>& allFormats();
std::optional<Format> formatNamed(std::string_view name);
std::string_view nameOf(Format format);

// Tells the format from the content: XML, a JSON object with a "results" list or with bank
// lists, an Aiken "ANSWER:" line, a GIFT answer block in braces, or a CSV header naming a
// question column. Nothing when the text is none of them.
std::optional<Format> guessFormat(std::string_view text);

// A question as its file states it, before the game's rules are applied: any number of
// options, any number of them marked correct.
struct SourceQuestion {
    std::size_t line = 0;    // where it starts in the file (from 1); 0 for JSON formats
    std::size_t number = 0;  // its place among the file's questions, from 1
    std::string text;
    std::vector<std::string> options;
    std::vector<bool> correct;  // one mark for each option
};

// What could not be taken from a file, and where.
struct SourceProblem {
    std::size_t line = 0;    // 0 where the format has no lines to speak of
    std::size_t number = 0;  // the question's place in the file
    std::string reason;
};

// Everything a reader made of one file.
struct ParsedFile {
    std::vector<SourceQuestion> questions;
    std::vector<SourceProblem> problems;  // items that are no four-option question at all
    std::string unreadable;               // set when nothing of the file could be read
};

// One reader per format. Texts come out as plain UTF-8 (HTML decoded where the format holds
// HTML), trimmed, with LF line breaks.
ParsedFile parseGift(std::string_view text);
ParsedFile parseAiken(std::string_view text);
ParsedFile parseMoodleXml(std::string_view text);
ParsedFile parseCsv(std::string_view text);
ParsedFile parseOpenTrivia(std::string_view text);
ParsedFile parseBankFile(std::string_view text);
ParsedFile parseAs(Format format, std::string_view text);

// The texts of a quiz file after reading: valid UTF-8 (bad bytes become U+FFFD), trimmed.
std::string cleanText(std::string_view text);

}  // namespace brainlure::bankio
