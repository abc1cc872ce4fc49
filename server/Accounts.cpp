/*
 * Turns typed names and passwords into accounts, and keeps a picture file for each one under the
 * data folder. A typed name goes through cleanAccountName first; its result feeds nameKeyOf, which
 * gives the key that look-ups use, and initialsOf, which gives the letters for the picture.
 * AccountBook runs those checks, hashes the password and draws the picture before it hands the
 * account to the store. The store has the last word on whether a name is free, and it keeps
 * picture paths relative to the data folder.
 */
#include "server/Accounts.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "engine/core/Utf8.h"
#include "server/Avatar.h"
#include "server/Clock.h"
#include "server/Passwords.h"
#include "server/Tokens.h"

namespace brainlure::server {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFirstPictureFile = "profile_picture.jpg";
constexpr const char* kPictureFolder = "pictures";
// Bounds the search in signUp for an id that no account has yet.
constexpr int kIdAttempts = 16;

// Covers the Unicode spaces and line breaks, and also U+FEFF, the byte order mark, which Unicode
// does not class as white space but which would be an invisible edge on a name.
bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' ||
           c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// U+2028 and U+2029 are separators rather than control characters, but inside a name they would
// break the line just the same.
bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Upper-case letters and their lower-case ones, as ranges where every letter of the range
// moves by the same step: whole blocks, or pairs where the upper-case letter comes first.
struct CaseRange {
    char32_t first;
    char32_t last;
    // In a range of pairs this is 1, as the lower-case letter directly follows its upper-case one.
    char32_t offset;  // added to an upper-case letter
    bool pairs;       // only every other letter, from `first`, is upper case
};
// The gaps are deliberate limits of the rule: 0xD7 is the multiplication sign, and 0x0130 and
// 0x0131 are the dotted and dotless i, which do not form a pair. In a range of pairs, `first` and
// `last` must both be upper-case letters, or the even-distance test picks the wrong half.
constexpr CaseRange kCaseRanges[] = {
    {U'A', U'Z', 0x20, false},     {0xC0, 0xD6, 0x20, false},     {0xD8, 0xDE, 0x20, false},
    {0x0100, 0x012E, 1, true},     {0x0132, 0x0136, 1, true},     {0x0139, 0x0147, 1, true},
    {0x014A, 0x0176, 1, true},     {0x0179, 0x017D, 1, true},     {0x0391, 0x03A1, 0x20, false},
    {0x03A3, 0x03AB, 0x20, false}, {0x0400, 0x040F, 0x50, false}, {0x0410, 0x042F, 0x20, false},
    {0x0460, 0x0480, 1, true},     {0x048A, 0x04BE, 1, true},     {0x1E00, 0x1E94, 1, true},
    {0x1EA0, 0x1EFE, 1, true},
};

char32_t lowerCase(char32_t c) {
    if (c == 0x0178) return 0xFF;  // Ÿ
    for (const CaseRange& range : kCaseRanges) {
        if (c < range.first || c > range.last) continue;
        // In a range of pairs an even distance marks the upper-case letter: 0x0120 is 0x20 from
        // 0x0100 and becomes 0x0121, while 0x0121 is at an odd distance and falls through
        // unchanged.
        if (!range.pairs || (c - range.first) % 2 == 0) return c + range.offset;
    }
    return c;
}

char32_t upperCase(char32_t c) {
    if (c == 0xFF) return 0x0178;  // ÿ
    for (const CaseRange& range : kCaseRanges) {
        // The same table read backwards: each range is shifted by its offset to cover the
        // lower-case letters. For 0xE9 the range 0xC0 to 0xD6 becomes 0xE0 to 0xF6, and the result
        // is 0xC9.
        if (c < range.first + range.offset || c > range.last + range.offset) continue;
        if (!range.pairs || (c - range.first - range.offset) % 2 == 0) return c - range.offset;
    }
    return c;
}

}  // namespace

std::variant<std::string, AccountError> cleanAccountName(std::string_view typed) {
    const std::optional<std::u32string> decoded = utf8::decode(typed);
    if (!decoded) return AccountError{"The name is not valid text: please type it again."};
    // Trimming comes before the other checks, so white space at the ends is neither counted nor
    // refused: "Ann" with a line break after it is kept as "Ann", while a line break between two
    // letters is refused below as a control character.
    std::u32string name = *decoded;
    while (!name.empty() && isSpace(name.back())) name.pop_back();
    std::size_t start = 0;
    while (start < name.size() && isSpace(name[start])) ++start;
    name.erase(0, start);
    if (name.empty()) return AccountError{"Please type a name."};
    for (const char32_t c : name) {
        if (isControl(c)) return AccountError{"A name cannot hold control characters."};
    }
    if (name.size() > kLongestName) {
        return AccountError{"A name can be at most " + std::to_string(kLongestName) +
                            " characters long."};
    }
    std::string kept;
    for (const char32_t c : name) kept += utf8::encode(c);
    return kept;
}

// Text that does not decode gives an empty key, so callers pass a name that cleanAccountName
// returned. The key is stored with the account: after a change to kCaseRanges, a name may no
// longer lead to the key it was stored under.
std::string nameKeyOf(std::string_view cleanName) {
    const std::u32string name = utf8::decode(cleanName).value_or(std::u32string());
    std::string key;
    for (const char32_t c : name) key += utf8::encode(lowerCase(c));
    return key;
}

std::string initialsOf(std::string_view cleanName) {
    const std::u32string name = utf8::decode(cleanName).value_or(std::u32string());
    std::u32string initials;
    bool wordStart = true;
    for (const char32_t c : name) {
        if (isSpace(c)) {
            wordStart = true;
        } else if (wordStart) {
            // The second place always holds the latest word's letter. "Ana Maria Vella" gives A,
            // then AM, and at the third word M makes way for V: AV.
            if (initials.size() == 2) initials.pop_back();
            initials += upperCase(c);
            wordStart = false;
        }
    }
    std::string text;
    for (const char32_t c : initials) text += utf8::encode(c);
    return text;
}

std::optional<AccountError> checkPassword(std::string_view password) {
    if (utf8::length(password) < kShortestPassword) {
        return AccountError{"A password needs at least " + std::to_string(kShortestPassword) +
                            " characters."};
    }
    // This limit is on bytes, not characters, so it bounds the amount of text given to the hash.
    if (password.size() > kLongestPassword) {
        return AccountError{"A password can be at most " + std::to_string(kLongestPassword) +
                            " characters long."};
    }
    return std::nullopt;
}

AccountBook::AccountBook(Store& store, fs::path dataFolder, fs::path fontFile)
    : store_(store),
      dataFolder_(std::move(dataFolder)),
      fontFile_(std::move(fontFile)),
      decoyHash_(hashPassword(randomHex(16))) {
    // Also makes the data folder itself when needed; folders that already exist are no error, and
    // a failure throws.
    fs::create_directories(dataFolder_ / kPictureFolder);
}

void AccountBook::keepFirstAccount(const std::string& name,
                                   const std::optional<std::string>& password) {
    const auto cleaned = cleanAccountName(name);
    if (const auto* error = std::get_if<AccountError>(&cleaned)) {
        throw std::runtime_error("the first account's name: " + error->message);
    }
    const std::optional<AccountRecord> kept = store_.accountById(kFirstAccountId);
    std::string hash;
    // Without a password the hash stays empty, and signIn refuses an account whose hash is empty.
    if (password) {
        if (const auto error = checkPassword(*password)) {
            throw std::runtime_error("the first account's password: " + error->message);
        }
        // The setting is the password: a kept digest of another one is replaced.
        hash = kept && passwordMatches(kept->passwordHash, *password) ? kept->passwordHash
                                                                      : hashPassword(*password);
    }
    // Called for the file it leaves in place; the returned bytes are not used here.
    loadOrMakeAvatar(dataFolder_ / kFirstPictureFile);
    NewAccount account{{kFirstAccountId, std::get<std::string>(cleaned)},
                       nameKeyOf(std::get<std::string>(cleaned)),
                       hash,
                       kFirstPictureFile,
                       unixSeconds()};
    if (!store_.putAccount(account)) {
        throw std::runtime_error("the first account's name is another account's");
    }
}

std::string AccountBook::newAccountId() {
    // Fifteen decimal digits, as the social network's ids have.
    const unsigned long long random = std::stoull(randomHex(8), nullptr, 16);
    char id[16];
    std::snprintf(id, sizeof id, "10000%010llu", random % 10000000000ULL);
    return id;
}

std::variant<Account, AccountError> AccountBook::signUp(std::string_view typedName,
                                                        std::string_view password) {
    const auto cleaned = cleanAccountName(typedName);
    if (const auto* error = std::get_if<AccountError>(&cleaned)) return *error;
    const std::string& name = std::get<std::string>(cleaned);
    if (const auto error = checkPassword(password)) return *error;
    const AccountError taken{"The name " + name + " is taken: please choose another."};
    // An early answer that spares the slow hash and the drawing. It does not settle the matter:
    // two sign-ups with one name can both get past it, and addAccount then decides.
    if (store_.accountByNameKey(nameKeyOf(name))) return taken;

    const std::string hash = hashPassword(password);
    for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
        const std::string id = newAccountId();
        const std::string pictureFile = std::string(kPictureFolder) + "/" + id + ".jpg";
        // Drawn before the account is stored, so an exception here leaves no account behind.
        makeInitialsAvatar(dataFolder_ / pictureFile, initialsOf(name), id, fontFile_);
        const NewAccount account{{id, name}, nameKeyOf(name), hash, pictureFile, unixSeconds()};
        const Store::AddResult added = store_.addAccount(account);
        if (added == Store::AddResult::added) return account.account;
        // With an error code, remove does not throw: a file that cannot be deleted must not hide
        // the answer that the name is taken.
        std::error_code ignored;
        if (added == Store::AddResult::nameTaken) {
            fs::remove(dataFolder_ / pictureFile, ignored);
            return taken;
        }
    }
    throw std::runtime_error("no free account id");
}

std::optional<Account> AccountBook::signIn(std::string_view typedName, std::string_view password) {
    const auto cleaned = cleanAccountName(typedName);
    const std::optional<AccountRecord> record =
        std::holds_alternative<std::string>(cleaned)
            ? store_.accountByNameKey(nameKeyOf(std::get<std::string>(cleaned)))
            : std::nullopt;
    if (!record || record->passwordHash.empty()) {
        // The result is dropped, as the call is made for the time it takes. An account without a
        // password comes this way too, so its answer looks like that for an unknown name.
        passwordMatches(decoyHash_, password);
        return std::nullopt;
    }
    if (!passwordMatches(record->passwordHash, password)) return std::nullopt;
    return record->account;
}

std::optional<Account> AccountBook::account(const std::string& id) {
    if (const auto record = store_.accountById(id)) return record->account;
    return std::nullopt;
}

std::optional<std::string> AccountBook::picture(const std::string& id) {
    const std::optional<AccountRecord> record = store_.accountById(id);
    if (!record) return std::nullopt;
    const fs::path file = dataFolder_ / record->pictureFile;
    std::error_code error;
    // The first account's picture is not drawn from initials, so its file is left to
    // loadOrMakeAvatar. For the others a missing file, or one whose state cannot be read, is drawn
    // again from the stored name.
    if (record->account.id != kFirstAccountId && !fs::is_regular_file(file, error)) {
        makeInitialsAvatar(file, initialsOf(record->account.name), record->account.id, fontFile_);
    }
    return loadOrMakeAvatar(file);
}

}  // namespace brainlure::server
