#pragma once

#include <map>

#include "platform/api/PreferenceStore.h"

namespace brainlure {

// A preference store that lives only in memory, for unit tests of the game's rules.
class MemoryPreferenceStore final : public PreferenceStore {
public:
    using PreferenceStore::save;

    std::optional<PrefValue> get(std::string_view key) const override {
        const auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }

    void save(std::string_view key, PrefValue value) override {
        values_.insert_or_assign(std::string(key), std::move(value));
        ++saves_;
    }

    std::vector<std::pair<std::string, PrefValue>> snapshot() const override {
        return {values_.begin(), values_.end()};
    }

    std::size_t saveCount() const { return saves_; }

private:
    std::map<std::string, PrefValue, std::less<>> values_;
    std::size_t saves_ = 0;
};

}  // namespace brainlure
