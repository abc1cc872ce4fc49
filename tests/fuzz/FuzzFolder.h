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
// the game takes at start-up. The folders lie in memory where the system offers it, so that the
// game's flushes to disk cost nothing and no fuzzer waits on another's disk writes.
class FuzzFolder {
public:
    FuzzFolder()
        : root_(scratchFolder() / ("brainlure-fuzz-" + std::to_string(::getpid()))),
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
    static std::filesystem::path scratchFolder() {
        std::error_code error;
        if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path root_;
    Files files_;
};

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace brainlure::fuzz
