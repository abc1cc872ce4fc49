// The build's settings file: any text is either a configuration or an error naming the file.
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "game/app/Config.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static brainlure::fuzz::FuzzFolder folder;
    folder.place("brainlure.toml", data, size);
    const auto loaded = brainlure::loadConfig(folder.path("brainlure.toml"));
    if (const auto* error = std::get_if<brainlure::ConfigError>(&loaded)) {
        if (error->message.empty()) std::abort();
    }
    return 0;
}
