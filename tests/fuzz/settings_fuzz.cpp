// "settings.json": any content reads as some run counter or none, and a set still writes.
#include <cstdint>
#include <cstdlib>

#include "game/state/SettingsFile.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static brainlure::fuzz::FuzzFolder folder;
    folder.place(brainlure::SettingsFile::kFileName, data, size);
    brainlure::SettingsFile settings(folder.files());
    const auto times = settings.number(brainlure::SettingsFile::kTimesRun).value_or(0);
    settings.set(brainlure::SettingsFile::kTimesRun, times + 1);
    brainlure::SettingsFile reread(folder.files());
    if (reread.number(brainlure::SettingsFile::kTimesRun) != times + 1) std::abort();
    return 0;
}
