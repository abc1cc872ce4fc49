#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/api/App.h"

namespace brainlure {

// How a scripted run is set up (see the README's automation section).
struct HeadlessOptions {
    std::filesystem::path dataFolder;
    std::filesystem::path tempFolder;
    std::filesystem::path assetFolder;
    std::filesystem::path contentFolder;  // the question banks shipped with the game
    std::filesystem::path script;
    std::filesystem::path trace;  // empty: standard output
    std::string platformName;
    std::string deviceModel;
    int width = 640;
    int height = 1136;
    std::uint32_t seed = 0;
    std::string moreGamesUrl;
};

// Runs the game with no window, no sound device and a virtual clock that only the script
// advances, writing the trace of what happens. Returns the process exit code: 0 when the script
// ran (errors of its commands are trace events), 2 when it could not be read.
int runHeadless(const HeadlessOptions& options, const AppFactory& makeApp);

}  // namespace brainlure
