#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace brainlure::server {

// The few settings of the game's configuration file that the server shares with the game, so
// that both sides read them from one place.
struct ServerSettings {
    std::string socialAppId;  // [social] app_id
    std::string appKey;       // [backend] app_key
    std::string secretKey;    // [backend] secret_key
    // The social network's account made at the first start: [server] first_account_name (this
    // name when not set) and first_account_password (when not set, no password signs in to it).
    std::string firstAccountName = "Alex Camilleri";
    std::optional<std::string> firstAccountPassword;
};

struct SettingsError {
    std::string message;  // names the file and the setting, never a value
};

std::variant<ServerSettings, SettingsError> loadSettings(const std::filesystem::path& file);

}  // namespace brainlure::server
