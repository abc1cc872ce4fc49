#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brainlure::server {

// The whole file's bytes; nothing when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& file);

// Writes beside the final name and renames over it, so that no half file is ever served.
// Throws std::runtime_error when it cannot be written.
void writeFileReplacing(const std::filesystem::path& file, const std::string& bytes);

}  // namespace brainlure::server
