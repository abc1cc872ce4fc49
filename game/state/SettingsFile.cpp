/*
 * Keeps the settings as one JSON object in memory, loaded by the constructor and written out whole
 * by each set, so members it does not touch survive.
 */
#include "game/state/SettingsFile.h"

#include "platform/api/Files.h"
#include "platform/api/JsonReader.h"

namespace brainlure {
namespace {

// The file holds a few numbers: anything larger or deeper is damage.
constexpr JsonLimits kLimits{1024 * 1024, 8};

}  // namespace

SettingsFile::SettingsFile(const Files& files) : files_(files) {
    if (const auto bytes = files_.read(Folder::Documents, kFileName, kLimits.maxBytes)) {
        values_ = valuesOf(*bytes);
    }
}

nlohmann::json SettingsFile::valuesOf(std::string_view bytes) {
    auto read = parseJson<nlohmann::json>(bytes, kLimits);
    auto* parsed = std::get_if<nlohmann::json>(&read);
    // values_ has to stay an object, because set() indexes it by a text key, which throws on an
    // array. A readable `[1]` therefore also becomes `{}`.
    if (parsed && parsed->is_object()) return std::move(*parsed);
    return nlohmann::json::object();
}

std::optional<std::int64_t> SettingsFile::number(std::string_view key) const {
    return json_read::integer(json_read::member(values_, key));
}

bool SettingsFile::set(std::string_view key, std::int64_t value) {
    values_[std::string(key)] = value;
    writeFailure_ =
        files_.writeAtomicallyOrReason(Folder::Documents, kFileName, values_.dump(2) + "\n");
    return writeFailure_.empty();
}

}  // namespace brainlure
