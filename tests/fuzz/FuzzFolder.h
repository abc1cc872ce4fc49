#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/api/Files.h"

namespace brainlure::fuzz {

// A documents and a temporary folder of the fuzzer's own, made once per process, into which each
// input is written as the file under test, so that the readers are fuzzed through the same path
// the game takes at start-up.
class FuzzFolder {
public:
    FuzzFolder()
        : root_(std::filesystem::temp_directory_path() /
                ("brainlure-fuzz-" + std::to_string(::getpid()))),
          files_(root_ / "documents", root_ / "temporary") {}
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Replaces the named file of the documents folder with the input's bytes (plainly, without
    // the game's flush to disk, which would make each input cost a disk write).
    void place(std::string_view name, const std::uint8_t* data, std::size_t size) {
        std::ofstream(path(name), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    std::filesystem::path path(std::string_view name) const {
        return *files_.pathOf(Folder::Documents, name);
    }
    const Files& files() const { return files_; }

private:
    std::filesystem::path root_;
    Files files_;
};

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace brainlure::fuzz
