/*
 * Reads whole files into memory, and replaces files in one step by renaming a finished partial
 * copy.
 */
#include "server/DataFiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace brainlure::server {

std::optional<std::string> readFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // An empty file gives an empty string, not nothing.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

void writeFileReplacing(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::path partial = file;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        // One check covers opening, writing and flushing, since a failed stream stays failed; the
        // old file is then still untouched.
        if (!out) throw std::runtime_error("cannot write " + file.filename().string());
    }
    std::filesystem::rename(partial, file);
}

}  // namespace brainlure::server
