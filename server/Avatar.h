#pragma once

#include <filesystem>
#include <string>

namespace brainlure::server {

// The player's profile picture: a friendly face the server draws itself at its first start and
// keeps as a JPEG in its data folder. Returns the picture's bytes, drawing and saving it first
// when the file is not there. Throws std::runtime_error when it can be neither read nor made.
std::string loadOrMakeAvatar(const std::filesystem::path& file);

// Draws the picture and saves it as a JPEG of `size` by `size` pixels.
void makeAvatar(const std::filesystem::path& file, int size);

// The picture of an account made at sign-up: its initials (any letters the font has, Maltese's
// among them) on colours that come from the account's id, so that no two accounts look alike.
// Saved as a JPEG; throws std::runtime_error when it cannot be drawn or saved.
void makeInitialsAvatar(const std::filesystem::path& file, const std::string& initials,
                        const std::string& accountId, const std::filesystem::path& fontFile);

}  // namespace brainlure::server
