#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brainlure {

class Files;

// The second, small store: "settings.json" in the documents folder, which holds the run counter
// `timesRun`. Read once when made; every set is written at once (to a temporary file renamed
// over the old one). A missing or unreadable file reads as empty.
class SettingsFile {
public:
    static constexpr std::string_view kFileName = "settings.json";
    static constexpr std::string_view kTimesRun = "timesRun";

    explicit SettingsFile(const Files& files);

    std::optional<std::int64_t> number(std::string_view key) const;
    // Returns whether the file was written.
    bool set(std::string_view key, std::int64_t value);

private:
    const Files& files_;
    nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace brainlure
