#include "game/state/SettingsFile.h"

#include "platform/api/Files.h"

namespace brainlure {

SettingsFile::SettingsFile(const Files& files) : files_(files) {
    const auto text = files_.read(Folder::Documents, kFileName, 1024 * 1024);
    if (!text) return;
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_object()) values_ = std::move(parsed);
}

std::optional<std::int64_t> SettingsFile::number(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

bool SettingsFile::set(std::string_view key, std::int64_t value) {
    values_[std::string(key)] = value;
    return files_.writeAtomically(Folder::Documents, kFileName, values_.dump(2) + "\n");
}

}  // namespace brainlure
