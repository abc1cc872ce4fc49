/*
 * Reads the server's settings from a TOML file and stops at the first thing wrong, returning a
 * SettingsError in place of the settings. The three required texts are copied first, then the
 * optional first account is read and held to the account rules of cleanAccountName and
 * checkPassword.
 */
#include "server/ServerSettings.h"

#include <toml++/toml.h>

#include "server/Accounts.h"

namespace brainlure::server {

std::variant<ServerSettings, SettingsError> loadSettings(const std::filesystem::path& file) {
    toml::table table;
    try {
        table = toml::parse_file(file.string());
    } catch (const toml::parse_error& error) {
        // Gives the place as file:line: description, the form in which compilers report errors.
        return SettingsError{file.string() + ":" + std::to_string(error.source().begin.line) +
                             ": " + std::string(error.description())};
    }

    ServerSettings settings;
    // Pairs each key with the member it fills, so a further required text takes one more row.
    const struct {
        const char* path;
        std::string ServerSettings::*field;
    } wanted[] = {
        {"social.app_id", &ServerSettings::socialAppId},
        {"backend.app_key", &ServerSettings::appKey},
        {"backend.secret_key", &ServerSettings::secretKey},
    };
    for (const auto& setting : wanted) {
        // A missing key and a value that is not a string both give no value here, so one test
        // covers them and the empty text.
        const auto value = table.at_path(setting.path).value<std::string>();
        if (!value || value->empty()) {
            return SettingsError{file.string() + ": setting " + setting.path +
                                 " must be a text in quotes, not empty"};
        }
        settings.*setting.field = *value;
    }
    const toml::node_view<toml::node> name = table.at_path("server.first_account_name");
    const toml::node_view<toml::node> password = table.at_path("server.first_account_password");
    // A missing key gives a view that tests false and is allowed. A password written without
    // quotes, such as 12345678, is a number and is refused rather than ignored.
    if ((name && !name.is_string()) || (password && !password.is_string())) {
        return SettingsError{file.string() +
                             ": the settings first_account_name and first_account_password "
                             "of [server] must be texts in quotes"};
    }
    if (name) settings.firstAccountName = *name.value<std::string>();
    if (password) settings.firstAccountPassword = *password.value<std::string>();
    // Runs for the default name as well, when the file sets none.
    const auto cleanName = cleanAccountName(settings.firstAccountName);
    if (const auto* error = std::get_if<AccountError>(&cleanName)) {
        return SettingsError{file.string() +
                             ": setting server.first_account_name: " + error->message};
    }
    if (settings.firstAccountPassword) {
        if (const auto error = checkPassword(*settings.firstAccountPassword)) {
            return SettingsError{file.string() +
                                 ": setting server.first_account_password: " + error->message};
        }
    }
    return settings;
}

}  // namespace brainlure::server
