// Questions in a spreadsheet saved as CSV: a header line names the columns, one question a row.
// The header names are those teachers' spreadsheets use, in any case and spacing: "question";
// "option1" to "option4", "answer1" to "answer4" or "A" to "D"; "correct", "correct answer"
// or "answer". The correct cell holds the correct option's text, its letter (A to D) or its
// number (1 to 4).

#include <algorithm>
#include <array>
#include <optional>

#include "game/bankio/Csv.h"
#include "game/bankio/Formats.h"
#include "game/bankio/Text.h"

namespace brainlure::bankio {
namespace {

// A header name as compared: lower-case, without spaces, underscores, hyphens or dots.
std::string headerKey(std::string_view name) {
    std::string key;
    for (char c : lowerAscii(trimmed(name))) {
        if (c != ' ' && c != '_' && c != '-' && c != '.') key += c;
    }
    return key;
}

struct Columns {
    std::optional<std::size_t> question;
    std::array<std::optional<std::size_t>, 4> options;
    std::optional<std::size_t> correct;
};

// What the header names each column: the question, option k (0 to 3), or the correct answer.
constexpr std::array<std::string_view, 3> kQuestionNames{"question", "questiontext", "q"};
constexpr std::array<std::string_view, 5> kCorrectNames{"correct", "correctanswer", "answer",
                                                        "correctoption", "rightanswer"};
constexpr std::array<std::array<std::string_view, 5>, 4> kOptionNames{{
    {"option1", "answer1", "a", "optiona", "choice1"},
    {"option2", "answer2", "b", "optionb", "choice2"},
    {"option3", "answer3", "c", "optionc", "choice3"},
    {"option4", "answer4", "d", "optiond", "choice4"},
}};

template <std::size_t N>
bool among(const std::string& key, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), key) != names.end();
}

Columns columnsOf(const std::vector<std::string>& header) {
    Columns columns;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string key = headerKey(header[i]);
        if (among(key, kQuestionNames) && !columns.question) columns.question = i;
        if (among(key, kCorrectNames) && !columns.correct) columns.correct = i;
        for (std::size_t k = 0; k < kOptionNames.size(); ++k) {
            if (among(key, kOptionNames[k]) && !columns.options[k]) columns.options[k] = i;
        }
    }
    return columns;
}

// The option the correct cell names: by text first, then by letter or number.
std::vector<bool> correctMarks(const std::vector<std::string>& options, const std::string& cell) {
    std::vector<bool> marks(options.size(), false);
    bool byText = false;
    for (std::size_t k = 0; k < options.size(); ++k) {
        if (options[k] == cell) marks[k] = byText = true;
    }
    if (byText || cell.empty()) return marks;
    std::string name = lowerAscii(cell);
    if (name.size() == 2 && (name[1] == '.' || name[1] == ')')) name.pop_back();
    if (name.size() == 1) {
        const char c = name[0];
        const std::size_t index = c >= 'a' && c <= 'd'   ? static_cast<std::size_t>(c - 'a')
                                  : c >= '1' && c <= '4' ? static_cast<std::size_t>(c - '1')
                                                         : options.size();
        if (index < options.size()) marks[index] = true;
    }
    return marks;
}

}  // namespace

ParsedFile parseCsv(std::string_view text) {
    ParsedFile parsed;
    const auto read = readCsv(text, guessCsvDelimiter(text));
    if (const auto* error = std::get_if<CsvError>(&read)) {
        parsed.unreadable =
            "not CSV: " + error->reason + " (line " + std::to_string(error->line) + ")";
        return parsed;
    }
    const auto& records = std::get<std::vector<CsvRecord>>(read);
    if (records.empty()) {
        parsed.unreadable = "the file is empty";
        return parsed;
    }
    const Columns columns = columnsOf(records.front().fields);
    std::string missing;
    if (!columns.question) missing += ", the question";
    for (std::size_t k = 0; k < columns.options.size(); ++k) {
        if (!columns.options[k]) missing += ", option " + std::to_string(k + 1);
    }
    if (!columns.correct) missing += ", the correct answer";
    if (!missing.empty()) {
        parsed.unreadable = "the header line names no column for " + missing.substr(2);
        return parsed;
    }
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        auto cell = [&](std::size_t column) {
            return column < record.fields.size() ? cleanText(record.fields[column]) : std::string();
        };
        SourceQuestion question{.line = record.line, .number = r, .text = cell(*columns.question)};
        for (const auto& column : columns.options) {
            // An empty cell is no option: a row with two options is a true/false question.
            if (std::string option = cell(*column); !option.empty()) {
                question.options.push_back(std::move(option));
            }
        }
        question.correct = correctMarks(question.options, cell(*columns.correct));
        parsed.questions.push_back(std::move(question));
    }
    return parsed;
}

}  // namespace brainlure::bankio
