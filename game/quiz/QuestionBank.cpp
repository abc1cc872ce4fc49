/*
 * Turns bank JSON into six parallel lists, moves them to and from the preference store, checks
 * them, and writes single questions back into a JSON record. Local files and downloaded bodies
 * meet in bankFromTree, which reads the former tolerantly and the latter strictly. Position ties
 * the lists together throughout: entry i of each belongs to question i, and the subject's member
 * names and store keys must come in the order of QuestionBank::List.
 */
#include "game/quiz/QuestionBank.h"

#include <algorithm>

#include "engine/core/Utf8.h"
#include "platform/api/Files.h"
#include "platform/api/JsonReader.h"

namespace brainlure {
namespace {

constexpr JsonLimits kBankLimits{kBankSizeLimit, kBankDepthLimit};

// How the six lists are taken from a bank file's tree.
enum class Reading {
    Tolerant,  // a missing list reads as empty, an entry that is not text as empty text
    Strict,    // each list must be there and hold texts only
};

std::variant<QuestionBank, BankError> bankFromTree(const nlohmann::json& tree,
                                                   const Subject& subject, Reading reading) {
    if (!tree.is_object()) return BankError{"the file's top level is not an object"};
    QuestionBank bank;
    const auto members = subject.fileMembers();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const nlohmann::json* list = json_read::member(tree, members[i]);
        const bool isList = list && list->is_array();
        // A tolerant read passes both strict checks and skips the member below, leaving its list
        // empty while the other lists are still read.
        if (reading == Reading::Strict && !list) {
            return BankError{"the list " + members[i] + " is missing"};
        }
        if (reading == Reading::Strict && !isList) {
            return BankError{"the member " + members[i] + " is not a list"};
        }
        if (!isList) continue;
        bank.lists[i].reserve(list->size());
        for (const auto& entry : *list) {
            if (entry.is_string()) {
                bank.lists[i].push_back(utf8::sanitize(entry.get_ref<const std::string&>()));
            } else if (reading == Reading::Strict) {
                return BankError{"the list " + members[i] + " holds something other than texts"};
            } else {
                // The empty text holds the place of the bad entry. Read tolerantly, ["4", 5, "6"]
                // becomes "4", "", "6", so "6" stays with the third question; skipping the 5 would
                // shift later answers onto the wrong questions.
                bank.lists[i].emplace_back();
            }
        }
    }
    return bank;
}

std::variant<QuestionBank, BankError> bankFromText(std::string_view json, const Subject& subject,
                                                   Reading reading) {
    auto tree = parseJson<nlohmann::json>(json, kBankLimits);
    if (const auto* error = std::get_if<JsonError>(&tree))
        return BankError{"the file is " + error->reason};
    return bankFromTree(std::get<nlohmann::json>(tree), subject, reading);
}

}  // namespace

// Each list is checked against its own length, so an index past the end of all six gives a wholly
// empty question rather than an error.
Question QuestionBank::question(std::size_t index) const {
    auto at = [&](List list) -> std::string {
        const TextList& texts = lists[list];
        return index < texts.size() ? texts[index] : std::string();
    };
    return {at(Questions), {at(Options1), at(Options2), at(Options3), at(Options4)}, at(Correct)};
}

// A list too short to reach the index is left alone, which keeps the others in step with it. With
// 5 questions and 3 first options, remove(3) leaves 4 and 3, while remove(1) leaves 4 and 2.
void QuestionBank::remove(std::size_t index) {
    for (TextList& list : lists) {
        if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

std::variant<QuestionBank, BankError> parseBank(std::string_view json, const Subject& subject) {
    return bankFromText(json, subject, Reading::Tolerant);
}

std::variant<QuestionBank, BankError> loadBank(const Files& files, const Subject& subject) {
    auto tree =
        readJsonFile<nlohmann::json>(files, Folder::Documents, subject.bankFile, kBankLimits);
    // The reader's reason is passed on as it stands, whereas bankFromText puts "the file is"
    // before the parser's.
    if (const auto* error = std::get_if<JsonError>(&tree)) return BankError{error->reason};
    return bankFromTree(std::get<nlohmann::json>(tree), subject, Reading::Tolerant);
}

void copyBankToStore(const QuestionBank& bank, const Subject& subject, PreferenceStore& prefs) {
    const auto keys = subject.listKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) prefs.save(keys[i], bank.lists[i]);
}

void copyBankToStore(QuestionBank&& bank, const Subject& subject, PreferenceStore& prefs) {
    const auto keys = subject.listKeys();
    // The caller's lists are left in a moved-from state, so the bank must not be read afterwards.
    for (std::size_t i = 0; i < keys.size(); ++i) prefs.save(keys[i], std::move(bank.lists[i]));
}

QuestionBank bankFromStore(const Subject& subject, const PreferenceStore& prefs) {
    QuestionBank bank;
    const auto keys = subject.listKeys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        bank.lists[i] = prefs.list(keys[i]).value_or(TextList{});
    return bank;
}

// The question list sets the count the others are measured by, and entries beyond it show up only
// as a difference in length. With 10 questions and 9 third options, position 0 reports the lengths
// and position 10 reports that option 3 is empty.
std::vector<BankProblem> validateBank(const QuestionBank& bank) {
    static constexpr std::array<const char*, 6> kListNames{"question texts", "first options",
                                                           "second options", "third options",
                                                           "fourth options", "correct answers"};
    std::vector<BankProblem> problems;
    const std::size_t count = bank.questionCount();
    for (std::size_t list = 1; list < bank.lists.size(); ++list) {
        if (bank.lists[list].size() != count) {
            problems.push_back({0, std::string("the ") + kListNames[list] + " number " +
                                       std::to_string(bank.lists[list].size()) +
                                       ", the questions " + std::to_string(count)});
        }
    }
    if (count == 0) problems.push_back({0, "the bank holds no question"});
    for (std::size_t i = 0; i < count; ++i) {
        const Question q = bank.question(i);
        if (q.text.empty()) problems.push_back({i + 1, "the question text is empty"});
        for (std::size_t k = 0; k < q.options.size(); ++k) {
            if (q.options[k].empty()) {
                problems.push_back({i + 1, "option " + std::to_string(k + 1) + " is empty"});
            }
        }
        // Tested before the search because an empty answer would match an empty option and pass as
        // correct.
        if (q.correct.empty()) {
            problems.push_back({i + 1, "the correct answer is empty"});
        } else if (std::find(q.options.begin(), q.options.end(), q.correct) == q.options.end()) {
            problems.push_back(
                {i + 1, "the correct answer \"" + q.correct + "\" equals no option"});
        }
    }
    return problems;
}

std::string rejectUnplayableBank(std::string_view body, const Subject& subject) {
    // A strict read is needed here: a tolerant one would turn a number among the options into an
    // empty text, the lengths would still agree, and the damaged body would be accepted.
    const auto parsed = bankFromText(body, subject, Reading::Strict);
    if (const auto* error = std::get_if<BankError>(&parsed)) return error->reason;
    return unplayableReason(std::get<QuestionBank>(parsed));
}

// Lengths come first, so that the question count then speaks for all six lists. Texts are not
// examined: an empty option or a correct answer equal to no option passes here and is reported by
// validateBank.
std::string unplayableReason(const QuestionBank& bank) {
    for (std::size_t list = 1; list < bank.lists.size(); ++list) {
        if (bank.lists[list].size() != bank.questionCount()) {
            return "its six lists differ in length";
        }
    }
    if (bank.questionCount() < kFewestPlayableQuestions) {
        return "it holds fewer than " + std::to_string(kFewestPlayableQuestions) + " questions";
    }
    return {};
}

void writeQuestion(BankRecord& record, const Subject& subject, std::size_t position,
                   const Question& question) {
    // Positions count from 1; a 0 would wrap round in the subtraction below and index far outside
    // the list.
    if (position == 0) return;
    // A record that is not an object, such as a fresh null one, is replaced by an empty object,
    // since members can be added only to an object.
    if (!record.is_object()) record = BankRecord::object();
    const std::array<const std::string*, 6> texts{&question.text,       &question.options[0],
                                                  &question.options[1], &question.options[2],
                                                  &question.options[3], &question.correct};
    const auto members = subject.fileMembers();
    for (std::size_t i = 0; i < members.size(); ++i) {
        // A missing member is created at the end of the record. Adding one may move the others in
        // memory, so this reference holds for the current pass only.
        BankRecord& list = record[members[i]];
        // Anything but an array is replaced by an empty one, then padded. For position 5 in a list
        // of 3, two empty texts bring it to 5 entries and index 4 is overwritten.
        if (!list.is_array()) list = BankRecord::array();
        while (list.size() < position) list.push_back("");
        list[position - 1] = *texts[i];
    }
}

std::string formatBankRecord(const BankRecord& record) {
    // Text outside ASCII is written as it is, not escaped. Invalid UTF-8 becomes the replacement
    // character; with the library's default handler, dump would throw.
    return record.dump(2, ' ', false, BankRecord::error_handler_t::replace) + "\n";
}

}  // namespace brainlure
