#pragma once

// The trace a scripted run writes: one JSON event a line.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace brainlure::testing {

// Every event of a trace file, in order.
inline std::vector<nlohmann::json> readTraceFile(const std::filesystem::path& file) {
    std::vector<nlohmann::json> events;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) events.push_back(nlohmann::json::parse(line));
    }
    return events;
}

// The events of one kind in a trace file, without their time and kind.
inline std::vector<nlohmann::json> traceEventsOf(const std::filesystem::path& file,
                                                 const std::string& kind) {
    std::vector<nlohmann::json> events;
    for (nlohmann::json event : readTraceFile(file)) {
        if (event["ev"] != kind) continue;
        event.erase("t");
        event.erase("ev");
        events.push_back(event);
    }
    return events;
}

}  // namespace brainlure::testing
