#pragma once

#include "platform/api/App.h"

namespace brainlure {

// The window is a 9:16 one that fits the display unless a size is given.
using DesktopOptions = PlatformOptions;

// Runs the game in a resizable window with sound, until the player closes it or the game asks
// to close. Returns the process exit code.
int runDesktop(const DesktopOptions& options, const AppFactory& makeApp);

}  // namespace brainlure
