#include "game/quiz/QuestionBank.h"

#include <algorithm>

#include "engine/core/Utf8.h"
#include "platform/api/Files.h"

namespace brainlure {
namespace {

constexpr std::size_t kDepthLimit = 16;

// Walks the text once without building anything, refusing nesting deeper than a bank needs.
class DepthCheck final : public nlohmann::json::json_sax_t {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        malformed = true;
        return false;
    }

    bool tooDeep = false;
    bool malformed = false;

private:
    bool enter() {
        if (++depth_ > kDepthLimit) tooDeep = true;
        return !tooDeep;
    }
    bool leave() {
        --depth_;
        return true;
    }
    std::size_t depth_ = 0;
};

}  // namespace

Question QuestionBank::question(std::size_t index) const {
    auto at = [&](List list) -> std::string {
        const TextList& texts = lists[list];
        return index < texts.size() ? texts[index] : std::string();
    };
    return {at(Questions), {at(Options1), at(Options2), at(Options3), at(Options4)}, at(Correct)};
}

void QuestionBank::remove(std::size_t index) {
    for (TextList& list : lists) {
        if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

std::variant<QuestionBank, BankError> parseBank(std::string_view json, const Subject& subject) {
    if (json.size() > kBankSizeLimit) return BankError{"the file is larger than a bank can be"};
    DepthCheck check;
    nlohmann::json::sax_parse(json, &check, nlohmann::json::input_format_t::json, false);
    if (check.tooDeep) return BankError{"the file nests deeper than a bank does"};
    if (check.malformed) return BankError{"the file is not JSON"};
    const auto tree = nlohmann::json::parse(json, nullptr, false);
    if (tree.is_discarded()) return BankError{"the file is not JSON"};
    if (!tree.is_object()) return BankError{"the file's top level is not an object"};

    QuestionBank bank;
    const auto members = subject.fileMembers();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto it = tree.find(members[i]);
        if (it == tree.end()) return BankError{"the list " + members[i] + " is missing"};
        if (!it->is_array()) return BankError{"the member " + members[i] + " is not a list"};
        for (const auto& entry : *it) {
            if (!entry.is_string()) {
                return BankError{"the list " + members[i] + " holds something other than texts"};
            }
            bank.lists[i].push_back(utf8::sanitize(entry.get<std::string>()));
        }
    }
    return bank;
}

std::variant<QuestionBank, BankError> loadBank(const Files& files, const Subject& subject) {
    if (!files.exists(Folder::Documents, subject.bankFile)) {
        return BankError{std::string(subject.bankFile) + " is missing"};
    }
    const auto text = files.read(Folder::Documents, subject.bankFile, kBankSizeLimit);
    if (!text) return BankError{std::string(subject.bankFile) + " cannot be read or is too large"};
    return parseBank(*text, subject);
}

void copyBankToStore(const QuestionBank& bank, const Subject& subject, PreferenceStore& prefs) {
    const auto keys = subject.listKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) prefs.save(keys[i], bank.lists[i]);
}

QuestionBank bankFromStore(const Subject& subject, const PreferenceStore& prefs) {
    QuestionBank bank;
    const auto keys = subject.listKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) bank.lists[i] = prefs.list(keys[i]).value_or(TextList{});
    return bank;
}

std::vector<BankProblem> validateBank(const QuestionBank& bank) {
    static constexpr std::array<const char*, 6> kListNames{
        "question texts", "first options", "second options", "third options", "fourth options",
        "correct answers"};
    std::vector<BankProblem> problems;
    const std::size_t count = bank.questionCount();
    for (std::size_t list = 1; list < bank.lists.size(); ++list) {
        if (bank.lists[list].size() != count) {
            problems.push_back({0, std::string("the ") + kListNames[list] + " number " +
                                       std::to_string(bank.lists[list].size()) + ", the questions " +
                                       std::to_string(count)});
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
        if (q.correct.empty()) {
            problems.push_back({i + 1, "the correct answer is empty"});
        } else if (std::find(q.options.begin(), q.options.end(), q.correct) == q.options.end()) {
            problems.push_back({i + 1, "the correct answer \"" + q.correct + "\" equals no option"});
        }
    }
    return problems;
}

std::string rejectUnplayableBank(const std::string& body, const Subject& subject) {
    const auto parsed = parseBank(body, subject);
    if (const auto* error = std::get_if<BankError>(&parsed)) return error->reason;
    const QuestionBank& bank = std::get<QuestionBank>(parsed);
    for (std::size_t list = 1; list < bank.lists.size(); ++list) {
        if (bank.lists[list].size() != bank.questionCount()) return "its six lists differ in length";
    }
    return {};
}

void writeQuestion(BankRecord& record, const Subject& subject, std::size_t position,
                   const Question& question) {
    if (position == 0) return;
    if (!record.is_object()) record = BankRecord::object();
    const std::array<const std::string*, 6> texts{&question.text,       &question.options[0],
                                                  &question.options[1], &question.options[2],
                                                  &question.options[3], &question.correct};
    const auto members = subject.fileMembers();
    for (std::size_t i = 0; i < members.size(); ++i) {
        BankRecord& list = record[members[i]];
        if (!list.is_array()) list = BankRecord::array();
        while (list.size() < position) list.push_back("");
        list[position - 1] = *texts[i];
    }
}

std::string formatBankRecord(const BankRecord& record) {
    return record.dump(2, ' ', false, BankRecord::error_handler_t::replace) + "\n";
}

}  // namespace brainlure
