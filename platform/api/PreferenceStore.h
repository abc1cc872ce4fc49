#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/time/Signal.h"

namespace brainlure {

using TextList = std::vector<std::string>;

// One stored value: a whole number, a boolean, a text or a list of texts. It reads back with
// the type it was saved with.
using PrefValue = std::variant<std::int64_t, bool, std::string, TextList>;

// Whether saves reach the disk, as the store last found out.
struct SavingState {
    bool reachesDisk = true;
    std::string reason;  // why they do not ("database or disk is full"); empty when they do
};

// The persistent key-value store through which every screen shares state. A key never saved
// reads as no value, which equals neither true, false, 0 nor an empty text. Used only from the
// event thread. Reads come from memory, and a saved value reads back at once; it reaches the
// disk shortly after (see the implementation), and one that cannot stays in memory for the run.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    // Heard on the event thread each time saves stop reaching the disk (with the reason) and
    // when they reach it again. A store that never reaches a disk says so once, at the first
    // frame.
    [[nodiscard]] virtual Handle listenToSaving(std::function<void(const SavingState&)> listener) {
        return saving_.connect(std::move(listener));
    }

    virtual std::optional<PrefValue> get(std::string_view key) const = 0;
    virtual void save(std::string_view key, PrefValue value) = 0;

    // Every key and value, in key order. Only diagnostics and the automation driver list keys;
    // the game itself never does.
    virtual std::vector<std::pair<std::string, PrefValue>> snapshot() const = 0;

    // --- typed reads: no value when the key is missing or holds another type
    std::optional<std::int64_t> number(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    // The caller's own copy: changing it changes nothing stored until it is saved.
    std::optional<TextList> list(std::string_view key) const;
    // A switch counts as on only when its key holds true.
    bool isTrue(std::string_view key) const;

    void save(std::string_view key, std::int64_t value) { save(key, PrefValue{value}); }
    void save(std::string_view key, int value) { save(key, PrefValue{std::int64_t{value}}); }
    void save(std::string_view key, bool value) { save(key, PrefValue{value}); }
    void save(std::string_view key, const char* value) { save(key, PrefValue{std::string(value)}); }
    void save(std::string_view key, std::string value) { save(key, PrefValue{std::move(value)}); }
    void save(std::string_view key, TextList value) { save(key, PrefValue{std::move(value)}); }

protected:
    // For implementations: tells the listeners, on the event thread.
    void tellSaving(const SavingState& state) { saving_.emit(state); }

private:
    Signal<const SavingState&> saving_;
};

inline std::optional<std::int64_t> PreferenceStore::number(std::string_view key) const {
    const auto value = get(key);
    if (value && std::holds_alternative<std::int64_t>(*value))
        return std::get<std::int64_t>(*value);
    return std::nullopt;
}

inline std::optional<std::string> PreferenceStore::text(std::string_view key) const {
    auto value = get(key);
    if (value && std::holds_alternative<std::string>(*value)) {
        return std::get<std::string>(std::move(*value));
    }
    return std::nullopt;
}

inline std::optional<TextList> PreferenceStore::list(std::string_view key) const {
    auto value = get(key);
    if (value && std::holds_alternative<TextList>(*value))
        return std::get<TextList>(std::move(*value));
    return std::nullopt;
}

inline bool PreferenceStore::isTrue(std::string_view key) const {
    const auto value = get(key);
    return value && std::holds_alternative<bool>(*value) && std::get<bool>(*value);
}

}  // namespace brainlure
