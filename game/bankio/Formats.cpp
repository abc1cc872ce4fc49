#include "game/bankio/Formats.h"

#include <algorithm>
#include <regex>

#include "engine/core/Utf8.h"
#include "game/bankio/Csv.h"
#include "game/bankio/Text.h"

namespace brainlure::bankio {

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
    const std::string unix = withUnixLineEnds(body);
    static const std::regex aikenAnswer(R"((^|\n)ANSWER:[ \t]*[A-Za-z][ \t]*(\n|$))");
    static const std::regex aikenOption(R"((^|\n)[A-Z][.)][ \t])");
    if (std::regex_search(unix, aikenAnswer) && std::regex_search(unix, aikenOption)) {
        return Format::Aiken;
    }
    static const std::regex giftAnswers(R"(\{[^}]*([=~]|T\b|F\b|TRUE|FALSE)[^}]*\})");
    if (std::regex_search(unix, giftAnswers)) return Format::Gift;
    if (!parseCsv(text).questions.empty()) return Format::Csv;
    return std::nullopt;
}

std::string cleanText(std::string_view text) {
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
            break;
    }
    return parseBankFile(text);
}

}  // namespace brainlure::bankio
