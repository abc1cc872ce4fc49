#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/api/Files.h"

namespace brainlure {

// How much of a text the game is willing to read as JSON.
struct JsonLimits {
    std::size_t maxBytes = 1024 * 1024;
    // The top-level object or list is depth 1; each one inside another adds one.
    std::size_t maxDepth = 16;
};

// Why a text or file could not be read as JSON, in words for the console: for a text a phrase
// such as "not JSON" or "nested deeper than 16 levels", for a file a sentence naming it.
struct JsonError {
    std::string reason;
};

template <class Json>
using JsonResult = std::variant<Json, JsonError>;

// The one way the game reads its own JSON files (settings, notifications, banks, the custom
// bank). The size limit is checked first and the depth limit during the same single pass that
// builds the tree, so no input, however damaged, costs more than one bounded pass or nests deep
// enough to strain the stack. Never throws: text that is not JSON (invalid UTF-8 included), is
// too large or nests too deep gives the reason instead. `Json` is nlohmann::json or
// nlohmann::ordered_json (which keeps the members in their order).
template <class Json>
JsonResult<Json> parseJson(std::string_view text, const JsonLimits& limits);

// The same for a file of one of the app's folders; the reasons name the file. A missing file,
// a folder in its place or one that cannot be opened are reasons too.
template <class Json>
JsonResult<Json> readJsonFile(const Files& files, Folder folder, std::string_view name,
                              const JsonLimits& limits);

extern template JsonResult<nlohmann::json> parseJson(std::string_view, const JsonLimits&);
extern template JsonResult<nlohmann::ordered_json> parseJson(std::string_view, const JsonLimits&);
extern template JsonResult<nlohmann::json> readJsonFile(const Files&, Folder, std::string_view,
                                                        const JsonLimits&);
extern template JsonResult<nlohmann::ordered_json> readJsonFile(const Files&, Folder,
                                                                std::string_view,
                                                                const JsonLimits&);

// Reads of a tree that never throw, whatever the tree holds: a wrong type reads as nothing.
namespace json_read {

// The member `key` of an object; nothing when `value` is not an object or has no such member.
template <class Json>
const Json* member(const Json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(std::string(key));
    return it == value.end() ? nullptr : &*it;
}

// A whole number that fits 64 bits; a fraction, a text or anything else reads as nothing.
template <class Json>
std::optional<std::int64_t> integer(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto number = value->template get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) return value->template get<std::int64_t>();
    return std::nullopt;
}

template <class Json>
std::optional<std::string> text(const Json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return value->template get<std::string>();
}

}  // namespace json_read

}  // namespace brainlure
