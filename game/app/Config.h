#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace brainlure {

// A secret setting. It can be read where it is used but never printed: there is no stream
// operator and no conversion to text.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string value) : value_(std::move(value)) {}
    const std::string& reveal() const { return value_; }
    bool empty() const { return value_.empty(); }

private:
    std::string value_;
};

// The settings of the build: hosts, keys, links and advert ids, from the TOML configuration
// file (config/brainlure.toml by default). Nothing here is built into the code.
struct Config {
    std::filesystem::path file;

    struct Social {
        std::string appId;                    // 15 decimal digits
        std::string graphHost;                // the picture is fetched from it over plain HTTP
        std::string webHost;                  // watched and probed for a connection
        std::string startupReachabilityHost;  // a general web host, watched at start-up
    } social;

    struct Backend {
        std::string url;       // the leaderboard service
        std::string appKey;    // 64 lower-case hexadecimal characters
        Secret secretKey;      // 64 lower-case hexadecimal characters; never logged
    } backend;

    struct Adverts {
        std::string androidAppId;  // 24 lower-case hexadecimal characters
        std::string iosAppId;
        std::string moreGamesUrl;
    } adverts;

    // Direct-download links of the nine bank files; each link's last path element is the
    // file's name.
    struct Banks {
        std::string math, physics, biology, accounts, maltese, religion, english, history, custom;
    } banks;

    struct Stores {
        std::string googlePlay;
        std::string appStore;
    } stores;

    // The account the game's server makes at its first start. Only the scripted runs read it,
    // to sign in on the log-in page as a player would; empty when the file has none.
    struct FirstAccount {
        std::string name;
        Secret password;
    } firstAccount;

    // The advert id of a platform ("Android" or "iPhone OS"; others use the Android one).
    const std::string& advertAppId(const std::string& platformName) const {
        return platformName == "iPhone OS" ? adverts.iosAppId : adverts.androidAppId;
    }
};

struct ConfigError {
    std::string message;  // names the file, the line where known, and the setting
};

// Reads and checks the configuration file.
std::variant<Config, ConfigError> loadConfig(const std::filesystem::path& file);

// The configuration file to use when none is named: config/brainlure.toml in the working
// folder, else beside the program or one folder above it.
std::filesystem::path defaultConfigFile(const std::filesystem::path& programFolder);

}  // namespace brainlure
