#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace brainlure::testing {

using TraceEvent = nlohmann::json;
using Trace = std::vector<TraceEvent>;

// Runs the game headless with fresh folders (kept across runs of one Scenario, as the game's
// folders are kept across restarts) and reads back its trace.
class Scenario {
public:
    Scenario();
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    // Runs one start of the game with this script; `options` are extra command-line words
    // ("--platform", "iPhone OS", ...).
    Trace run(const std::string& script, const std::vector<std::string>& options = {});

    // A configuration file whose links and hosts point at a server on 127.0.0.1:port.
    void useServerOnPort(int port);
    void setConfig(const std::filesystem::path& file) { config_ = file; }

    const std::filesystem::path& dataFolder() const { return data_; }
    const std::filesystem::path& tempFolder() const { return temp_; }
    const std::filesystem::path& folder() const { return root_; }

private:
    std::filesystem::path root_;
    std::filesystem::path data_;
    std::filesystem::path temp_;
    std::filesystem::path config_;
    int runs_ = 0;
};

// True when every field of `pattern` equals the event's (nested objects compared the same way).
bool matches(const TraceEvent& event, const TraceEvent& pattern);
std::vector<TraceEvent> select(const Trace& trace, const TraceEvent& pattern);
std::size_t count(const Trace& trace, const TraceEvent& pattern);
// The events as text, for failure messages.
std::string describe(const Trace& trace, std::size_t limit = 400);

// The built game, its asset folder and the source tree, for tests that need them.
std::filesystem::path gameExecutable();
std::filesystem::path sourceFolder();

}  // namespace brainlure::testing
