#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "game/quiz/QuestionBank.h"

namespace brainlure {

class Files;

// The rules of the form in which the player writes an own question. Lengths are counted in
// characters, never in bytes; texts are compared exactly (same characters, case and spaces).
namespace question_form {

// "Next" on the question step is offered for a question longer than this.
inline constexpr std::size_t kShortestForNext = 4;
// A question longer than this raises the warning (which cuts nothing).
inline constexpr std::size_t kLongestQuestion = 80;

inline constexpr std::string_view kTooLong = "Question is too long!";
inline constexpr std::string_view kMatchesNoAnswer =
    "Correct Answer doesn't match any of your answers.";
inline constexpr std::string_view kBlank = "Correct Answer cannot be left blank.";
inline constexpr std::string_view kAdded = "You added a custom question";

bool enablesNext(std::string_view question);
bool isTooLong(std::string_view question);

// What Submit makes of the typed texts, the two checks taken in this order: a correct answer
// equal to none of the four answers, then an empty one. So an empty correct answer is refused
// as matching nothing unless one of the answers is empty too.
enum class Verdict { Accepted, MatchesNoAnswer, Blank };
Verdict judge(const std::array<std::string, 4>& answers, std::string_view correct);
// The alert's message for a refusal; empty for Accepted.
std::string_view messageFor(Verdict verdict);

// Which answer (1 to 4) the tick stands beside on the detail page: the first whose text equals
// the correct answer; with none equal it stays where it stood before (`previous`).
int tickedAnswer(const Question& question, int previous);

}  // namespace question_form

// The custom bank file as the question editor keeps it: the whole record, with any members it
// does not know carried along, plus the reason when the file could not be used and the editor
// starts from an empty record instead.
struct LoadedRecord {
    BankRecord record = BankRecord::object();
    std::string problem;  // empty when the file was read
};

// Reads the subject's bank file whole. A missing or unreadable file, text that is not JSON or
// nests deeper than a bank does, or a top level that is not an object give an empty record and
// the reason. Lists that are missing or hold other things are kept as they are: the list shows
// what it can read and the next question written repairs its position.
LoadedRecord loadBankRecord(const Files& files, const Subject& subject);

// The number of questions the list shows: the length of the record's question texts (0 when
// that member is not a list).
std::size_t questionCountOf(const BankRecord& record, const Subject& subject);

// The question at `position` (from 1); a text missing from a list, or not a text, reads empty.
Question questionAt(const BankRecord& record, const Subject& subject, std::size_t position);

}  // namespace brainlure
