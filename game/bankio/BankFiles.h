#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/bankio/Formats.h"
#include "game/quiz/QuestionBank.h"

// Bringing questions from teachers' files into a bank file, checking a bank as the game's
// shipped banks are checked, and writing a bank out in those formats.
namespace brainlure::bankio {

// The longest texts the game screen shows whole, in characters: a question fits the question
// area, an option one answer button. Every shipped bank keeps to them.
inline constexpr std::size_t kQuestionTextLimit = 150;
inline constexpr std::size_t kOptionTextLimit = 40;

// Reads a bank-sized JSON text, or gives the reason it cannot be read.
std::variant<BankRecord, std::string> readBankJson(std::string_view text);

// The subject whose lists a bank record holds (the one whose question list is a member), or
// nothing.
const Subject* subjectOfRecord(const BankRecord& record);
// The subject whose bank file has this name ("math_questions.json"), or nothing.
const Subject* subjectOfFileName(std::string_view fileName);
// The subject by its name, in any case ("maths", "Custom"), or nothing.
const Subject* subjectCalled(std::string_view name);

// The place (0 to 3) given to the right answer of a question whose source lists it apart from
// the wrong ones: the same for the same text on every run.
std::size_t correctSlotFor(std::string_view question);

// A file to import: its name (for the report), its bytes and its format (guessed when unset).
struct ImportSource {
    std::string name;
    std::string text;
    std::optional<Format> format;
};

// A question that was not taken, with where it stood and why.
struct Skipped {
    std::string file;
    std::size_t line = 0;    // 0 where the format has no lines (JSON)
    std::size_t number = 0;  // the question's place in the file
    std::string reason;
};
// "quiz.gift:14: not four options (it has 3)", or "trivia.json, question 3: ..." where the
// format has no lines.
std::string describe(const Skipped& skipped);

// What an import did: how many questions it added, which it skipped and which files it could
// not read.
struct ImportResult {
    std::size_t added = 0;
    std::vector<Skipped> skipped;
    // Files that could not be read at all: "FILE: reason". Nothing of them was taken.
    std::vector<std::string> unreadable;
};

// Why a question cannot go into the bank, in the order they are tested; empty when it can.
// `known` holds the question texts the bank has already.
std::string reasonToRefuse(const SourceQuestion& question, const std::set<std::string>& known);

// Appends every four-option question with one correct option from the sources to the bank
// record, after its last question, keeping every other member of the record as it is; refuses
// the others with their reason. A question whose text the bank holds already (or that came
// earlier in the same import) is refused too.
ImportResult importQuestions(BankRecord& record, const Subject& subject,
                             const std::vector<ImportSource>& sources);

// A teacher's file read whole, or why it cannot be.
struct QuestionFileText {
    std::optional<std::string> text;
    // Without a text, why, in words that follow the file's name: "cannot be found", "is a
    // folder, not a file", "is larger than a bank can be" or "cannot be read".
    std::string problem;
};
QuestionFileText readQuestionFile(const std::filesystem::path& file);

// Where the editor stores its next question after an import that left `questionCount`
// questions: after the last one, so that the editor never writes over an imported question.
std::int64_t submitCounterAfterImport(std::size_t questionCount);

// Everything wrong with a bank, as the game sees it and with the limits the shipped banks keep
// to: unequal lists, empty texts, a correct answer equal to no option or to more than one, two
// equal options, a question asked twice, texts too long for the game screen.
std::vector<BankProblem> checkBank(const QuestionBank& bank);

// A bank written out in a teachers' format, with what the format could not hold exactly.
struct Exported {
    std::string text;
    std::vector<BankProblem> warnings;
};
// `format` is Csv, Gift or Aiken; an import of the text gives back the same questions (for
// Aiken, except that a line break inside an option becomes a space).
Exported exportBank(const QuestionBank& bank, Format format);

}  // namespace brainlure::bankio
