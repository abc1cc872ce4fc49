#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/api/App.h"

namespace brainlure {

struct DesktopOptions {
    std::filesystem::path dataFolder;
    std::filesystem::path tempFolder;
    std::filesystem::path assetFolder;
    std::filesystem::path contentFolder;  // the question banks shipped with the game
    std::string platformName;  // empty: the real one
    std::string deviceModel;   // empty: "Desktop"
    int width = 0;             // 0: a 9:16 window that fits the display
    int height = 0;
    std::uint32_t seed = 0;
    std::string moreGamesUrl;
};

// Runs the game in a resizable window with sound, until the player closes it or the game asks
// to close. Returns the process exit code.
int runDesktop(const DesktopOptions& options, const AppFactory& makeApp);

}  // namespace brainlure
