#pragma once

// Small banks and stores for the tests of the question bank and the quiz round.

#include <string>
#include <utility>
#include <vector>

#include "game/quiz/QuestionBank.h"
#include "platform/api/PreferenceStore.h"
#include "platform/memory/MemoryPreferenceStore.h"

namespace brainlure::testing {

// A store in memory that also remembers every save, in order, so a test can tell "saved the
// same value again" from "saved nothing".
class RecordingStore final : public PreferenceStore {
public:
    using PreferenceStore::save;

    std::optional<PrefValue> get(std::string_view key) const override { return store_.get(key); }
    void save(std::string_view key, PrefValue value) override {
        saves.emplace_back(std::string(key), value);
        store_.save(key, std::move(value));
    }
    std::vector<std::pair<std::string, PrefValue>> snapshot() const override {
        return store_.snapshot();
    }

    std::optional<bool> flag(std::string_view key) const {
        const auto value = get(key);
        if (value && std::holds_alternative<bool>(*value)) return std::get<bool>(*value);
        return std::nullopt;
    }

    // The keys saved, in the order of the saves.
    std::vector<std::string> savedKeys() const {
        std::vector<std::string> keys;
        for (const auto& [key, value] : saves) keys.push_back(key);
        return keys;
    }
    std::size_t savesOf(std::string_view key) const {
        std::size_t n = 0;
        for (const auto& [saved, value] : saves) n += saved == key ? 1 : 0;
        return n;
    }

    std::vector<std::pair<std::string, PrefValue>> saves;

private:
    MemoryPreferenceStore store_;
};

// A bank of these questions, in this order.
inline QuestionBank bankOf(const std::vector<Question>& questions) {
    QuestionBank bank;
    for (const Question& q : questions) {
        bank.lists[QuestionBank::Questions].push_back(q.text);
        for (std::size_t k = 0; k < 4; ++k)
            bank.lists[QuestionBank::Options1 + k].push_back(q.options[k]);
        bank.lists[QuestionBank::Correct].push_back(q.correct);
    }
    return bank;
}

// A bank of `count` questions "Q1" ... whose options are "A1", "B1", "C1", "D1" ... and whose
// correct answer is always the second option, so answer 2 is right and the others are wrong.
inline QuestionBank numberedBank(std::size_t count, const std::string& prefix = "") {
    QuestionBank bank;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        bank.lists[QuestionBank::Questions].push_back(prefix + "Q" + n);
        bank.lists[QuestionBank::Options1].push_back(prefix + "A" + n);
        bank.lists[QuestionBank::Options2].push_back(prefix + "B" + n);
        bank.lists[QuestionBank::Options3].push_back(prefix + "C" + n);
        bank.lists[QuestionBank::Options4].push_back(prefix + "D" + n);
        bank.lists[QuestionBank::Correct].push_back(prefix + "B" + n);
    }
    return bank;
}

inline constexpr int kRightOption = 2;
inline constexpr int kWrongOption = 3;

}  // namespace brainlure::testing
