/*
 * Reads the TOML settings, checks the form of each one and returns either a full Config or the
 * first error. The Reader remembers that error and answers later reads with empty text, so
 * loadConfig() can run straight through its settings and test for failure once, at the end. A file
 * that does not parse is reported before any setting is read.
 */
#include "game/app/Config.h"

#include "platform/api/WebAddress.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <sstream>

namespace brainlure {
namespace {

bool allOf(const std::string& text, std::size_t length, const std::function<bool(char)>& accept) {
    return text.size() == length && std::all_of(text.begin(), text.end(), accept);
}
// The cast matters because std::isdigit is undefined for negative values, which a plain char can
// hold for non-ASCII bytes.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }
// A whole http or https address, as the HTTP client's own parser reads it.
bool isHttpLink(const std::string& text) { return parseWebAddress(text).has_value(); }

// Keeps references to the table and the path, so both must outlive it.
class Reader {
public:
    Reader(const toml::table& table, const std::filesystem::path& file) : table_(table), file_(file) {}

    // The text at `path` ("banks.math"); records the first error met.
    std::string text(const std::string& path, const std::function<bool(const std::string&)>& valid = {},
                     const char* shape = nullptr) {
        // Once an error is recorded nothing more is looked up, which keeps a later failure from
        // replacing it.
        if (error_) return {};
        const toml::node_view<const toml::node> node = table_.at_path(path);
        if (!node) {
            // An absent setting has no place in the file, so its message carries no line number.
            fail(std::nullopt, "missing setting " + path);
            return {};
        }
        const auto value = node.value<std::string>();
        // Only a TOML string gives a value here: digits written without quotes are an integer and
        // end in this error.
        if (!value) {
            fail(node.node()->source(), "setting " + path + " must be a text in quotes");
            return {};
        }
        // A caller that passes a check must pass shape as well, since it is joined to the message
        // and must not be null.
        if (valid && !valid(*value)) {
            fail(node.node()->source(), "setting " + path + " must be " + shape);
            return {};
        }
        return *value;
    }

    // The text at `path`, or nothing when the setting is absent.
    std::string optionalText(const std::string& path) {
        // Absence is no error here, but a setting that is present with another type still fails in
        // text().
        if (error_ || !table_.at_path(path)) return {};
        return text(path);
    }

    const std::optional<ConfigError>& error() const { return error_; }

private:
    void fail(std::optional<toml::source_region> where, const std::string& what) {
        std::ostringstream message;
        message << file_.string();
        if (where) message << ":" << where->begin.line;
        message << ": " << what;
        error_ = ConfigError{message.str()};
    }

    const toml::table& table_;
    const std::filesystem::path& file_;
    std::optional<ConfigError> error_;
};

}  // namespace

std::variant<Config, ConfigError> loadConfig(const std::filesystem::path& file) {
    toml::table table;
    try {
        table = toml::parse_file(file.string());
    } catch (const toml::parse_error& error) {
        std::ostringstream message;
        message << file.string();
        // Lines count from 1, so 0 means the position is unknown and is left out.
        if (error.source().begin.line > 0) message << ":" << error.source().begin.line;
        message << ": " << error.description();
        // toml++ also throws parse_error for a file it cannot open; a description containing
        // "open" swaps the whole message for a plainer one.
        if (error.description().find("open") != std::string_view::npos) {
            message.str(file.string() + ": cannot read the configuration file");
        }
        return ConfigError{message.str()};
    }

    Reader read(table, file);
    auto digits15 = [](const std::string& s) { return allOf(s, 15, isDigit); };
    auto hex64 = [](const std::string& s) { return allOf(s, 64, isLowerHex); };
    auto hex24 = [](const std::string& s) { return allOf(s, 24, isLowerHex); };
    auto host = [](const std::string& s) {
        return !s.empty() && s.find_first_of(" /") == std::string::npos;
    };
    auto link = [](const std::string& s) { return isHttpLink(s); };
    auto bankLink = [](const std::string& name) {
        // The address's path, not its query, names the file.
        return [name](const std::string& s) {
            const auto address = parseWebAddress(s);
            const std::string ending = "/" + name;
            // The slash belongs to the ending, so for "math_questions.json" the path
            // "/files/math_questions.json" passes and "/files/old_math_questions.json" does not.
            // The size is compared first because the subtraction would wrap on a shorter path.
            return address && address->path.size() >= ending.size() &&
                   address->path.compare(address->path.size() - ending.size(), ending.size(), ending) == 0;
        };
    };

    Config config;
    config.file = file;
    config.social.appId = read.text("social.app_id", digits15, "15 decimal digits");
    config.social.graphHost = read.text("social.graph_host", host, "a host name, with a port if needed");
    config.social.webHost = read.text("social.web_host", host, "a host name, with a port if needed");
    config.social.startupReachabilityHost =
        read.text("social.startup_reachability_host", host, "a host name, with a port if needed");
    config.backend.url = read.text("backend.url", link, "an http:// or https:// address");
    config.backend.appKey = read.text("backend.app_key", hex64, "64 lower-case hexadecimal characters");
    config.backend.secretKey =
        Secret(read.text("backend.secret_key", hex64, "64 lower-case hexadecimal characters"));
    config.adverts.androidAppId =
        read.text("adverts.android_app_id", hex24, "24 lower-case hexadecimal characters");
    config.adverts.iosAppId = read.text("adverts.ios_app_id", hex24, "24 lower-case hexadecimal characters");
    config.adverts.moreGamesUrl = read.text("adverts.more_games_url", link, "an http:// or https:// address");

    struct BankSetting {
        const char* key;
        const char* file;
        // A pointer to member lets one loop fill a different string of config.banks for each row.
        std::string Config::Banks::*field;
    };
    const BankSetting banks[] = {
        {"banks.math", "math_questions.json", &Config::Banks::math},
        {"banks.physics", "physics_questions.json", &Config::Banks::physics},
        {"banks.biology", "biology_questions.json", &Config::Banks::biology},
        {"banks.accounts", "accounts_questions.json", &Config::Banks::accounts},
        {"banks.maltese", "maltese_questions.json", &Config::Banks::maltese},
        {"banks.religion", "religion_questions.json", &Config::Banks::religion},
        {"banks.english", "english_questions.json", &Config::Banks::english},
        {"banks.history", "history_questions.json", &Config::Banks::history},
        {"banks.custom", "custom_questions.json", &Config::Banks::custom},
    };
    for (const BankSetting& bank : banks) {
        // The joined description is a temporary that lasts until the end of this statement, so its
        // c_str() stays valid throughout the read.
        config.banks.*(bank.field) =
            read.text(bank.key, bankLink(bank.file),
                      (std::string("an http:// or https:// link ending in /") + bank.file).c_str());
    }
    config.stores.googlePlay = read.text("stores.google_play", link, "an http:// or https:// address");
    config.stores.appStore = read.text("stores.app_store", link, "an http:// or https:// address");

    // These two may be missing from the file; every setting above is required.
    config.firstAccount.name = read.optionalText("server.first_account_name");
    config.firstAccount.password = Secret(read.optionalText("server.first_account_password"));

    // The partly filled config is dropped when any read failed, so a caller does not receive one
    // with gaps.
    if (read.error()) return *read.error();
    return config;
}

// For the program folder build/bin it tries config/, build/bin/config/ and build/config/, and the
// first regular file wins. When none exists it still returns the relative path, so that loading it
// produces an error naming that file.
std::filesystem::path defaultConfigFile(const std::filesystem::path& programFolder) {
    const std::filesystem::path relative = std::filesystem::path("config") / "brainlure.toml";
    std::error_code error;
    for (const auto& candidate : {relative, programFolder / relative, programFolder.parent_path() / relative}) {
        // The overload with an error code does not throw, so an unreadable folder just moves the
        // search on.
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return relative;
}

}  // namespace brainlure
