// The two JSON formats: the answers of the open trivia question databases (a "results" list of
// {"question", "correct_answer", "incorrect_answers"} with HTML entities), and the game's own
// bank files (six parallel lists).

#include <functional>

#include "game/bankio/BankFiles.h"
#include "game/bankio/Formats.h"
#include "game/bankio/Html.h"
#include "game/custom/QuestionForm.h"

namespace brainlure::bankio {
namespace {

std::string textMember(const nlohmann::ordered_json& entry, const char* name) {
    const auto it = entry.find(name);
    return it != entry.end() && it->is_string() ? cleanText(htmlToText(it->get<std::string>()))
                                                : std::string();
}

}  // namespace

std::size_t correctSlotFor(std::string_view question) {
    // A hash of the text that is the same on every machine and every run (FNV-1a).
    std::uint32_t hash = 2166136261u;
    for (char c : question) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash % 4;
}

ParsedFile parseOpenTrivia(std::string_view text) {
    ParsedFile parsed;
    const auto read = readBankJson(text);
    if (const auto* error = std::get_if<std::string>(&read)) {
        parsed.unreadable = *error;
        return parsed;
    }
    const BankRecord& tree = std::get<BankRecord>(read);
    const auto results = tree.is_object() ? tree.find("results") : tree.end();
    if (!tree.is_object() || results == tree.end() || !results->is_array()) {
        parsed.unreadable = "no \"results\" list of questions";
        return parsed;
    }
    std::size_t number = 0;
    for (const auto& entry : *results) {
        ++number;
        if (!entry.is_object()) {
            parsed.problems.push_back({0, number, "not a question"});
            continue;
        }
        SourceQuestion question{.number = number, .text = textMember(entry, "question")};
        const std::string correct = textMember(entry, "correct_answer");
        std::vector<std::string> wrong;
        if (const auto it = entry.find("incorrect_answers"); it != entry.end() && it->is_array()) {
            for (const auto& answer : *it) {
                wrong.push_back(answer.is_string()
                                    ? cleanText(htmlToText(answer.get<std::string>()))
                                    : std::string());
            }
        }
        // The databases list the right answer apart; the game shows options in their order, so
        // it goes into a place of its own for each question rather than always first.
        question.options = wrong;
        const std::size_t slot = std::min(correctSlotFor(question.text), wrong.size());
        question.options.insert(question.options.begin() + static_cast<std::ptrdiff_t>(slot),
                                correct);
        question.correct.assign(question.options.size(), false);
        question.correct[slot] = true;
        parsed.questions.push_back(std::move(question));
    }
    return parsed;
}

ParsedFile parseBankFile(std::string_view text) {
    ParsedFile parsed;
    const auto read = readBankJson(text);
    if (const auto* error = std::get_if<std::string>(&read)) {
        parsed.unreadable = *error;
        return parsed;
    }
    const BankRecord& record = std::get<BankRecord>(read);
    const Subject* subject = subjectOfRecord(record);
    if (!subject) {
        parsed.unreadable = "not a bank: no list of question texts (\"cat1_...\")";
        return parsed;
    }
    for (std::size_t position = 1; position <= questionCountOf(record, *subject); ++position) {
        const Question question = questionAt(record, *subject, position);
        SourceQuestion source{.number = position, .text = cleanText(question.text)};
        const std::string correct = cleanText(question.correct);
        for (const std::string& option : question.options) {
            source.options.push_back(cleanText(option));
            source.correct.push_back(!correct.empty() && source.options.back() == correct);
        }
        parsed.questions.push_back(std::move(source));
    }
    return parsed;
}

}  // namespace brainlure::bankio
