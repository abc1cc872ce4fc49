#pragma once

#include <filesystem>
#include <string>

#include "platform/api/App.h"

namespace brainlure {

// How a scripted run is set up (see the README's automation section). The screen is
// 640 x 1136 unless a size is given; the platform is "Linux" and the model "Desktop" unless
// named.
struct HeadlessOptions : PlatformOptions {
    std::filesystem::path script;
    std::filesystem::path trace;  // empty: standard output
    // The account the social log-in page is confirmed as, unless the script says otherwise:
    // the one the game's server makes at its first start.
    std::string firstAccountName;
    std::string firstAccountPassword;
};

// Runs the game with no window, no sound device and a virtual clock that only the script
// advances, writing the trace of what happens. Returns the process exit code: 0 when the script
// ran (errors of its commands are trace events), 2 when it could not be read.
int runHeadless(const HeadlessOptions& options, const AppFactory& makeApp);

}  // namespace brainlure
