#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "server/Store.h"

namespace brainlure::server {

// Why a name or a password was refused, in words for the player.
struct AccountError {
    std::string message;
};

constexpr std::size_t kLongestName = 50;  // code points
constexpr std::size_t kShortestPassword = 8;
constexpr std::size_t kLongestPassword = 1024;  // bytes

// The name as it is kept (valid UTF-8, trimmed of white space, no control characters, 1 to 50
// code points), or why the typed text cannot be a name.
std::variant<std::string, AccountError> cleanAccountName(std::string_view typed);

// The name as names are compared: letters of the Latin, Greek and Cyrillic alphabets (Maltese's
// Ċ Ġ Ħ Ż among them) folded to one case, so that "ĦAŻNA" and "ħażna" are the same name.
std::string nameKeyOf(std::string_view cleanName);

// The letters a picture shows for a name: the first letter of its first word and of its last,
// in upper case ("Ġorġ Żammit": "ĠŻ"; "Alex": "A").
std::string initialsOf(std::string_view cleanName);

// Why a password cannot be used, if it cannot.
std::optional<AccountError> checkPassword(std::string_view password);

// The social network's accounts: making one with a name and a password (and its own picture),
// signing in to one, and the account the server keeps from its first start.
class AccountBook {
public:
    // The account of the first start keeps this id on every server.
    static constexpr const char* kFirstAccountId = "100004205918345";

    // Pictures are kept in `dataFolder`; the initials on them are drawn with `fontFile`.
    AccountBook(Store& store, std::filesystem::path dataFolder, std::filesystem::path fontFile);

    // Makes or updates the first-start account with this name and password (none: no password
    // signs in to it) and its picture. Throws std::runtime_error for a name that cannot be one,
    // a short password, or a name another account has.
    void keepFirstAccount(const std::string& name, const std::optional<std::string>& password);

    std::variant<Account, AccountError> signUp(std::string_view name, std::string_view password);
    // The account when the name is one and the password is its own. Takes the same slow time
    // whether or not the name is known.
    std::optional<Account> signIn(std::string_view name, std::string_view password);

    std::optional<Account> account(const std::string& id);
    // The bytes of the account's picture (a JPEG); nothing for an unknown id.
    std::optional<std::string> picture(const std::string& id);

private:
    std::string newAccountId();

    Store& store_;
    const std::filesystem::path dataFolder_;
    const std::filesystem::path fontFile_;
    // Checked against when the name is unknown, so that the answer takes as long as for a known
    // one.
    const std::string decoyHash_;
};

}  // namespace brainlure::server
