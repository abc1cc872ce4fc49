#pragma once

#include <filesystem>
#include <string>

#include "game/bankio/BankFiles.h"

namespace brainlure {

struct Services;

// What became of a file dropped on the custom subject's screens.
struct DropOutcome {
    bankio::ImportResult result;
    bool saved = false;   // the custom bank file was rewritten
    std::string failure;  // why nothing was imported, when nothing could be
};

// Imports the questions of a teacher's file (any format the bank tool reads) into the custom
// bank: they are appended after its last question in one atomic write, `submitcounter` moves
// past them so that the editor never writes over one, and the six custom lists of the store
// are refreshed so that the next round plays them. A custom bank file that exists but cannot
// be read is left as it is and nothing is imported.
DropOutcome importDroppedFile(Services& services, const std::filesystem::path& file);

// The "Brainlure" alert's message: how many were added and skipped, the reasons of the first
// few skipped.
std::string dropMessage(const DropOutcome& outcome, const std::string& fileName);

// Imports the file and shows the alert; the question list's own screens call it.
DropOutcome importDroppedFileAndTell(Services& services, const std::filesystem::path& file);

// The other screens take no file: the alert tells the player where to drop one. Returns false,
// the file not being taken.
inline constexpr const char* kDropOnCustom =
    "To add the questions of a file to Custom, drop it on the Custom screen or on its question "
    "list.";
bool tellWhereToDrop(Services& services);

}  // namespace brainlure
