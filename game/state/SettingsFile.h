#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brainlure {

class Files;

// The second, small store: "settings.json" in the documents folder, which holds the run counter
// `timesRun`. Read once when made; every set is written at once (to a temporary file renamed
// over the old one). A missing, unreadable or damaged file (not JSON, nested too deep, too large,
// not an object) reads as empty.
class SettingsFile {
public:
    static constexpr std::string_view kFileName = "settings.json";
    static constexpr std::string_view kTimesRun = "timesRun";

    explicit SettingsFile(const Files& files);

    // The values a settings file's bytes hold: an empty object for bytes that are damaged in
    // any way. Never throws.
    static nlohmann::json valuesOf(std::string_view bytes);

    std::optional<std::int64_t> number(std::string_view key) const;
    // Returns whether the file was written; the value is kept for the run either way.
    bool set(std::string_view key, std::int64_t value);
    // Why the last set could not write the file; empty after one that did.
    const std::string& writeFailure() const { return writeFailure_; }

private:
    const Files& files_;
    nlohmann::json values_ = nlohmann::json::object();
    std::string writeFailure_;
};

}  // namespace brainlure
