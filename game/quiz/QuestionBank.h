#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/state/Subjects.h"
#include "platform/api/PreferenceStore.h"

namespace brainlure {

class Files;

// One question: its text, its four options (shown top to bottom) and the correct answer's text.
struct Question {
    std::string text;
    std::array<std::string, 4> options;
    std::string correct;
};

// A subject's questions as six parallel lists tied by position: the question texts, the first,
// second, third and fourth options, and the correct answers' texts.
struct QuestionBank {
    enum List { Questions = 0, Options1, Options2, Options3, Options4, Correct };
    std::array<TextList, 6> lists;

    // The number of question texts; the other five lists may be shorter or longer in a damaged
    // bank (see validateBank).
    std::size_t questionCount() const { return lists[Questions].size(); }
    // The question at `index` (from 0). A text missing from a shorter list reads as empty, so
    // such a question simply cannot be answered correctly.
    Question question(std::size_t index) const;
    // Takes the entry at `index` out of all six lists; later entries move up by one.
    void remove(std::size_t index);
};

// A bank file is small: anything larger is not a bank.
inline constexpr std::size_t kBankSizeLimit = 8 * 1024 * 1024;
// A bank is an object of flat lists: anything nested this deep is not a bank.
inline constexpr std::size_t kBankDepthLimit = 16;

struct BankError {
    std::string reason;
};

// Reads a bank file's text by the subject's member names, in one pass. Fails, with the reason,
// only for text over the size limit, text that is not JSON or nests deeper than a bank does, or
// a top level that is not an object. What is damaged inside is read as far as it goes: a list
// that is missing or is not a list reads as empty, an entry that is not a text as an empty text
// (so that question cannot be answered correctly; see validateBank).
std::variant<QuestionBank, BankError> parseBank(std::string_view json, const Subject& subject);

// The same for the subject's file in the documents folder (a missing file is a reason too).
std::variant<QuestionBank, BankError> loadBank(const Files& files, const Subject& subject);

// Saves the six lists into the store under the subject's list keys, one key per save, in list
// order (Maths under the bare keys).
void copyBankToStore(const QuestionBank& bank, const Subject& subject, PreferenceStore& prefs);
// The same, handing the lists over to the store instead of copying them.
void copyBankToStore(QuestionBank&& bank, const Subject& subject, PreferenceStore& prefs);

// Reads the six lists back from the store (missing lists read as empty).
QuestionBank bankFromStore(const Subject& subject, const PreferenceStore& prefs);

// What is wrong with a bank, question by question (`position` counts from 1; 0 speaks of the
// whole bank): lists of unequal length, a correct answer equal to no option, empty texts.
struct BankProblem {
    std::size_t position = 0;
    std::string what;
};
std::vector<BankProblem> validateBank(const QuestionBank& bank);

// A bank with fewer questions than this cannot make a round.
inline constexpr std::size_t kFewestPlayableQuestions = 2;

// Checks a downloaded body before it may replace the local bank: empty when it is a bank that can
// be played (the six lists all there, of equal length, holding texts only, with at least
// kFewestPlayableQuestions questions), else the reason.
std::string rejectUnplayableBank(std::string_view body, const Subject& subject);
// The same check of lists already read: empty when the six lists are of equal length and hold
// at least kFewestPlayableQuestions questions, else the reason.
std::string unplayableReason(const QuestionBank& bank);

// The whole record of a bank file, every member kept in its order, for the question editor.
using BankRecord = nlohmann::ordered_json;

// Writes a question at `position` (from 1) of the six lists of the record, keeping every other
// member untouched; shorter lists are padded with empty texts up to the position.
void writeQuestion(BankRecord& record, const Subject& subject, std::size_t position,
                   const Question& question);

// The record as a bank file's text: two-space indentation, one string a line.
std::string formatBankRecord(const BankRecord& record);

}  // namespace brainlure
