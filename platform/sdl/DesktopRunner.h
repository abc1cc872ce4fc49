#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/api/App.h"

namespace brainlure {

// The window is a 9:16 one that fits the display unless a size is given.
struct DesktopOptions : PlatformOptions {
    // The command with which the desktop session shows the reminders while the game is closed
    // (the game's own program with its folders, ending in --deliver-reminders); empty: the
    // session is not given them (a benchmark's window, say).
    std::vector<std::string> reminderDelivery;
};

// Runs the game in a resizable window with sound, until the player closes it or the game asks
// to close. Returns the process exit code.
int runDesktop(const DesktopOptions& options, const AppFactory& makeApp);

// What the desktop session runs while the game is closed (`brainlure --deliver-reminders`): shows
// every reminder of the game's schedule that has come due, as a desktop notification, and takes
// it off the schedule; with `waitForLater`, stays on to show the later ones at their time, for as
// long as any is scheduled. Shows nothing while the game runs (it shows its own), and nothing
// while the preference `switchKey` is not true (the reminders due then are dropped).
int deliverReminders(const PlatformOptions& options, bool waitForLater, std::string_view switchKey);

}  // namespace brainlure
