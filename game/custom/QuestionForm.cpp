/*
 * Holds the checks on a typed question and the tolerant reading of a bank record. loadBankRecord()
 * always yields an object, empty on failure, which questionCountOf() and questionAt() then read
 * through listOf() without changing it. A damaged list therefore costs only its own texts and not
 * the whole bank.
 */
#include "game/custom/QuestionForm.h"

#include <algorithm>

#include "engine/core/Utf8.h"
#include "platform/api/Files.h"
#include "platform/api/JsonReader.h"

namespace brainlure {
namespace question_form {

bool enablesNext(std::string_view question) {
    // Strictly longer: 4 characters are not enough, 5 are.
    return utf8::length(question) > kShortestForNext;
}

bool isTooLong(std::string_view question) {
    return utf8::length(question) > kLongestQuestion;
}

Verdict judge(const std::array<std::string, 4>& answers, std::string_view correct) {
    // With answers "a", "b", "", "d", an empty correct answer passes this check and is refused as
    // Blank below; with four filled answers it stops here.
    if (std::find(answers.begin(), answers.end(), correct) == answers.end()) {
        return Verdict::MatchesNoAnswer;
    }
    if (correct.empty()) return Verdict::Blank;
    return Verdict::Accepted;
}

std::string_view messageFor(Verdict verdict) {
    switch (verdict) {
        case Verdict::MatchesNoAnswer:
            return kMatchesNoAnswer;
        case Verdict::Blank:
            return kBlank;
        case Verdict::Accepted:
            break;
    }
    return {};
}

int tickedAnswer(const Question& question, int previous) {
    for (std::size_t k = 0; k < question.options.size(); ++k) {
        // The first match wins, so options "A", "B", "B", "D" with correct "B" give 2.
        if (question.options[k] == question.correct) return static_cast<int>(k) + 1;
    }
    return previous;
}

}  // namespace question_form

LoadedRecord loadBankRecord(const Files& files, const Subject& subject) {
    LoadedRecord loaded;
    auto read = readJsonFile<BankRecord>(files, Folder::Documents, subject.bankFile,
                                         {kBankSizeLimit, kBankDepthLimit});
    if (const auto* error = std::get_if<JsonError>(&read)) {
        loaded.problem = error->reason;
    } else if (!std::get<BankRecord>(read).is_object()) {
        loaded.problem = std::string(subject.bankFile) + "'s top level is not an object";
    } else {
        // The record is moved out of the read result, which is why that result is not const.
        loaded.record = std::move(std::get<BankRecord>(read));
    }
    return loaded;
}

namespace {

const BankRecord* listOf(const BankRecord& record, const std::string& member) {
    const auto it = record.find(member);
    // The pointer leads into the record itself and holds only while the record lives and is not
    // changed.
    return it != record.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

std::size_t questionCountOf(const BankRecord& record, const Subject& subject) {
    if (!record.is_object()) return 0;
    const BankRecord* questions = listOf(record, subject.fileMembers()[QuestionBank::Questions]);
    return questions ? questions->size() : 0;
}

Question questionAt(const BankRecord& record, const Subject& subject, std::size_t position) {
    const auto members = subject.fileMembers();
    auto textOf = [&](QuestionBank::List list) -> std::string {
        // Position 0 is turned away before the subtraction below, which would wrap round to a huge
        // index.
        if (!record.is_object() || position == 0) return {};
        const BankRecord* texts = listOf(record, members[list]);
        // Each list is measured by itself: at position 3, a list of two texts gives an empty one
        // while the longer lists still give theirs.
        if (!texts || position > texts->size()) return {};
        const BankRecord& entry = (*texts)[position - 1];
        return entry.is_string() ? utf8::sanitize(entry.get<std::string>()) : std::string();
    };
    return {textOf(QuestionBank::Questions),
            {textOf(QuestionBank::Options1), textOf(QuestionBank::Options2),
             textOf(QuestionBank::Options3), textOf(QuestionBank::Options4)},
            textOf(QuestionBank::Correct)};
}

}  // namespace brainlure
