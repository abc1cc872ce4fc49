/*
 * Holds the table of format names, guesses a text's format from its content, and sends a text to
 * the reader of a chosen format. The guess goes from cheap checks of the first character to a full
 * CSV parse, and the first match wins. cleanText is the last step that the CSV and GIFT readers
 * give their texts.
 */
#include "game/bankio/Formats.h"

#include <algorithm>

#include "engine/core/Utf8.h"
#include "game/bankio/Aiken.h"
#include "game/bankio/Csv.h"
#include "game/bankio/Text.h"

namespace brainlure::bankio {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::array<FormatInfo, 6>& allFormats() {
    static const std::array<FormatInfo, 6> formats{{
        {Format::Gift, "gift", "GIFT (Moodle's text format)"},
        {Format::Aiken, "aiken", "Aiken"},
        {Format::MoodleXml, "moodle", "Moodle XML"},
        {Format::Csv, "csv", "CSV with a header line"},
        {Format::OpenTrivia, "opentdb", "JSON of the open trivia databases"},
        {Format::Bank, "bank", "the game's own bank file"},
    }};
    return formats;
}

std::optional<Format> formatNamed(std::string_view name) {
    const std::string lower = lowerAscii(name);
    // These two are extra spellings that the table does not hold, so nameOf gives "moodle" and
    // "opentdb" back instead.
    if (lower == "xml") return Format::MoodleXml;
    if (lower == "json") return Format::OpenTrivia;
    for (const FormatInfo& info : allFormats()) {
        if (info.name == lower) return info.format;
    }
    return std::nullopt;
}

std::string_view nameOf(Format format) {
    for (const FormatInfo& info : allFormats()) {
        if (info.format == format) return info.name;
    }
    return {};
}

std::optional<Format> guessFormat(std::string_view text) {
    const std::string_view body = trimmed(withoutByteOrderMark(text));
    if (body.starts_with("<")) return Format::MoodleXml;
    if (body.starts_with("{")) {
        // The trivia databases' answer has its questions under "results"; a bank has lists.
        return body.find("\"results\"") != std::string_view::npos ? Format::OpenTrivia
                                                                  : Format::Bank;
    }
    // Aiken: an answer line and an option line.
    const std::string unix = withUnixLineEnds(body);
    // Both kinds of line must turn up, in any order, before the text counts as Aiken.
    bool answerLine = false;
    bool optionLine = false;
    for (std::size_t start = 0; start < unix.size();) {
        // On a last line without a break, find gives npos and min turns it into the size; `start`
        // then passes the end and the loop stops.
        const std::size_t end = std::min(unix.find('\n', start), unix.size());
        const std::string_view line = trimmed(std::string_view(unix).substr(start, end - start));
        answerLine = answerLine || aikenAnswer(line).has_value();
        optionLine = optionLine || aikenOption(line).has_value();
        start = end + 1;
    }
    if (answerLine && optionLine) return Format::Aiken;
    // GIFT: an answer block in braces with a right or wrong answer, or true/false.
    std::size_t open = std::string::npos;
    for (std::size_t i = 0; i < unix.size(); ++i) {
        if (unix[i] == '\\') {
            ++i;
        } else if (unix[i] == '{') {
            // A second "{" before any "}" moves the start, so the innermost block is the one
            // examined.
            open = i;
        } else if (unix[i] == '}' && open != std::string::npos) {
            const std::string_view inside(unix.data() + open + 1, i - open - 1);
            // Feedback after "#" is cut off first: {T#Well done} gives "t".
            const std::string kind = lowerAscii(trimmed(inside.substr(0, inside.find('#'))));
            if (inside.find_first_of("=~") != std::string_view::npos || kind == "t" ||
                kind == "f" || kind == "true" || kind == "false") {
                return Format::Gift;
            }
            // A block without such an answer, such as {}, decides nothing, and the search goes on
            // behind it.
            open = std::string::npos;
        }
    }
    // This succeeds only if the header names the question, all four options and the correct
    // answer.
    if (parseCsv(text).unreadable.empty()) return Format::Csv;
    return std::nullopt;
}

std::string cleanText(std::string_view text) {
    // The string is built within this expression, while the temporaries behind the trimmed view
    // still exist.
    return std::string(trimmed(utf8::sanitize(withUnixLineEnds(text))));
}

ParsedFile parseAs(Format format, std::string_view text) {
    switch (format) {
        case Format::Gift:
            return parseGift(text);
        case Format::Aiken:
            return parseAiken(text);
        case Format::MoodleXml:
            return parseMoodleXml(text);
        case Format::Csv:
            return parseCsv(text);
        case Format::OpenTrivia:
            return parseOpenTrivia(text);
        case Format::Bank:
            // Bank leaves the switch for the return below it, so every path returns a value.
            break;
    }
    return parseBankFile(text);
}

}  // namespace brainlure::bankio
