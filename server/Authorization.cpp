/*
 * Checks both halves of an authorization-code log-in and holds what must be remembered between
 * them. readAuthorizationRequest vets the application's request; once a log-in is finished,
 * AuthorizationCodes::issue puts its grant behind a random code, and redeemCode later trades that
 * code back for the grant if the form agrees with it. Grants live only in memory, so codes do not
 * outlast the process. AttemptLimit stands apart and counts failures by key. Both classes guard
 * their map with their own mutex and take the time from the caller.
 */
#include "server/Authorization.h"

#include <openssl/evp.h>

#include <algorithm>
#include <set>

#include "platform/social/UrlEncoding.h"
#include "server/Tokens.h"

namespace brainlure::server {
namespace {

constexpr std::size_t kLongestState = 512;
constexpr std::size_t kLongestRedirect = 1024;
constexpr std::size_t kLongestPermission = 64;
constexpr std::size_t kMostPermissions = 32;
// Written in hex, a code is twice as long, 64 characters, and redeem checks for exactly that
// length.
constexpr std::size_t kCodeBytes = 32;
// Also the number of keys above which AttemptLimit clears out ended windows.
constexpr std::size_t kMostCodes = 10000;

bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// 43 to 128 unreserved characters: the form of a PKCE verifier and of an S256 challenge.
bool isPkceText(std::string_view text, std::size_t shortest) {
    return text.size() >= shortest && text.size() <= 128 &&
           std::all_of(text.begin(), text.end(), isUnreserved);
}

bool isPermissionName(std::string_view name) {
    return !name.empty() && name.size() <= kLongestPermission &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '.';
           });
}

// The permissions of a scope, separated by commas or spaces; nothing when one is no name.
std::optional<std::vector<std::string>> permissionsOf(std::string_view scope) {
    std::vector<std::string> permissions;
    std::set<std::string> seen;
    std::size_t start = 0;
    // The last name ends at the end of the text, and `start` then becomes size + 1, which stops
    // the loop before substr could throw. "email,,name email" gives email and name: the empty
    // piece is skipped and the repeat is dropped, in the order of first mention.
    while (start <= scope.size()) {
        std::size_t end = scope.find_first_of(", ", start);
        if (end == std::string_view::npos) end = scope.size();
        const std::string_view name = scope.substr(start, end - start);
        if (!name.empty()) {
            if (!isPermissionName(name)) return std::nullopt;
            if (seen.insert(std::string(name)).second) permissions.emplace_back(name);
        }
        start = end + 1;
    }
    // Counts distinct names, so repeats do not use up the limit. An empty scope is accepted as an
    // empty list.
    if (permissions.size() > kMostPermissions) return std::nullopt;
    return permissions;
}

std::string base64UrlSha256(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    // Base64 makes four characters of every three bytes, rounded up, and EVP_EncodeBlock adds a
    // closing zero that its returned size leaves out. The 32 bytes of SHA-256 become 44
    // characters, the last of them "=", so 43 remain after trimming.
    unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    std::string text64(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(size));
    while (!text64.empty() && text64.back() == '=') text64.pop_back();
    // The URL alphabet of base64 differs from the ordinary one only in these two characters.
    for (char& c : text64) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return text64;
}

}  // namespace

bool isLoopbackRedirect(std::string_view uri) {
    if (uri.size() > kLongestRedirect) return false;
    // Printable ASCII only, and no fragment: the answer's fields go into the query.
    for (const char c : uri) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is refused because browsers read it as a slash in http addresses, so they
        // could see another host or path than the checks below do.
        if (byte <= 0x20 || byte >= 0x7f || c == '#' || c == '\\') return false;
    }
    constexpr std::string_view kScheme = "http://";
    if (uri.substr(0, kScheme.size()) != kScheme) return false;
    std::string_view rest = uri.substr(kScheme.size());
    bool named = false;
    // Each text ends with the colon, so the host must end exactly there and a port must follow:
    // "localhost.example:80" matches none of them.
    for (const std::string_view host : {"127.0.0.1:", "[::1]:", "localhost:"}) {
        if (rest.substr(0, host.size()) == host) {
            rest.remove_prefix(host.size());
            named = true;
            break;
        }
    }
    if (!named) return false;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    // The digit count is tested first, so stoi sees at most 99999 and cannot overflow. Ports 1 to
    // 65535 pass; 0 and 65536 do not.
    if (digits == 0 || digits > 5 || std::stoi(std::string(rest.substr(0, digits))) > 65535 ||
        std::stoi(std::string(rest.substr(0, digits))) == 0) {
        return false;
    }
    // The slash must come straight after the port. In "localhost:80@example/" the part before the
    // @ would be user information and the real host would be the one after it.
    return digits < rest.size() && rest[digits] == '/';
}

std::string formActionSourceOf(std::string_view loopbackUri) {
    const std::size_t pathStart = loopbackUri.find('/', std::string_view("http://").size());
    const std::string origin(loopbackUri.substr(0, pathStart));
    constexpr std::string_view kIpv6 = "http://[::1]:";
    if (origin.starts_with(kIpv6)) return "http://*:" + origin.substr(kIpv6.size());
    return origin;
}

std::string withFields(const std::string& uri,
                       const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string address = uri;
    const std::size_t question = address.find('?');
    char separator = '?';
    // An address ending in its first "?" needs no separator before the first field, "?a=1" needs
    // "&", and one without a query needs "?". Fields go at the very end, so the address must have
    // no fragment; isLoopbackRedirect refuses those.
    if (question != std::string::npos) separator = question + 1 == address.size() ? '\0' : '&';
    for (const auto& [name, value] : fields) {
        if (separator != '\0') address += separator;
        address += percentEncode(name) + "=" + percentEncode(value);
        separator = '&';
    }
    return address;
}

bool verifierMatches(std::string_view verifier, std::string_view challenge) {
    // The challenge needs no check of its own here, as one of the wrong form cannot equal the
    // computed text.
    if (!isPkceText(verifier, 43)) return false;
    return constantTimeEquals(base64UrlSha256(verifier), challenge);
}

std::variant<AuthorizationRequest, RequestRefused> readAuthorizationRequest(
    const Fields& fields, const std::string& appId) {
    AuthorizationRequest request;
    request.clientId = fieldOr(fields, "client_id");
    // The application and the redirect are checked before the rest, and the first failed check
    // decides the message.
    if (request.clientId.empty() || !constantTimeEquals(request.clientId, appId)) {
        return RequestRefused{"This application is not known to the social network."};
    }
    request.redirectUri = fieldOr(fields, "redirect_uri");
    if (!isLoopbackRedirect(request.redirectUri)) {
        return RequestRefused{
            "The application asked to be answered at an address outside this computer, which "
            "the social network never does."};
    }
    if (fieldOr(fields, "response_type") != "code") {
        return RequestRefused{"The application asked for an answer of an unknown kind."};
    }
    request.state = fieldOr(fields, "state");
    if (request.state.empty() || request.state.size() > kLongestState) {
        return RequestRefused{"The application's request has no state to check the answer by."};
    }
    request.codeChallenge = fieldOr(fields, "code_challenge");
    if (!isPkceText(request.codeChallenge, 43)) {
        return RequestRefused{"The application's request has no code challenge."};
    }
    // In PKCE a request that leaves the method out means "plain", so a missing method is refused
    // as well.
    if (fieldOr(fields, "code_challenge_method") != "S256") {
        return RequestRefused{"The application's code challenge must be made with S256."};
    }
    auto permissions = permissionsOf(fieldOr(fields, "scope"));
    if (!permissions) return RequestRefused{"The application asked for permissions unknown here."};
    request.permissions = std::move(*permissions);
    return request;
}

std::string AuthorizationCodes::issue(CodeGrant grant, std::int64_t now) {
    const std::string code = randomHex(kCodeBytes);
    // Replaces any expiry the caller had set. A code issued at 1000 is good up to 1059 and expired
    // at 1060.
    grant.expiresAt = now + kCodeSeconds;
    std::lock_guard lock(mutex_);
    // Codes nobody handed in are forgotten once they expire, or when far too many are waiting.
    std::erase_if(grants_, [now](const auto& entry) { return entry.second.expiresAt <= now; });
    // The map is ordered by digest, so the first entry is in effect a random one, not the oldest.
    // Dropping it keeps the map within kMostCodes once the new grant is in.
    if (grants_.size() >= kMostCodes) grants_.erase(grants_.begin());
    // Only the digest is kept: the code itself exists nowhere but in the returned text.
    grants_[sha256Hex(code)] = std::move(grant);
    return code;
}

std::optional<CodeGrant> AuthorizationCodes::redeem(const std::string& code, std::int64_t now) {
    if (!isLowerHex(code, kCodeBytes * 2)) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto found = grants_.find(sha256Hex(code));
    if (found == grants_.end()) return std::nullopt;
    CodeGrant grant = std::move(found->second);
    // Finding and erasing happen under one lock, so two threads that hand in the same code cannot
    // both get the grant. The entry goes before the expiry test, so a late code is forgotten too.
    grants_.erase(found);
    if (grant.expiresAt <= now) return std::nullopt;
    return grant;
}

std::variant<CodeGrant, TokenError> redeemCode(const Fields& form, const std::string& appId,
                                               AuthorizationCodes& codes, std::int64_t now) {
    if (fieldOr(form, "grant_type") != "authorization_code") {
        return TokenError{"unsupported_grant_type", "Only authorization_code is granted here"};
    }
    // These checks come before redeem, so a form with a missing field does not cost the
    // application its code.
    for (const char* needed : {"code", "redirect_uri", "client_id", "code_verifier"}) {
        if (fieldOr(form, needed).empty()) {
            return TokenError{"invalid_request",
                              std::string("The field ") + needed + " is missing"};
        }
    }
    // From here on the code is spent: a wrong client, redirect or verifier below means a new
    // log-in.
    std::optional<CodeGrant> grant = codes.redeem(fieldOr(form, "code"), now);
    if (!grant) {
        return TokenError{"invalid_grant", "The code is unknown, used or expired"};
    }
    if (!constantTimeEquals(fieldOr(form, "client_id"), appId) ||
        fieldOr(form, "client_id") != grant->clientId) {
        return TokenError{"invalid_client", "The code was given to another application"};
    }
    if (fieldOr(form, "redirect_uri") != grant->redirectUri) {
        return TokenError{"invalid_grant", "The redirect_uri is not the log-in's"};
    }
    if (!verifierMatches(fieldOr(form, "code_verifier"), grant->codeChallenge)) {
        return TokenError{"invalid_grant", "The code_verifier does not match the challenge"};
    }
    return *grant;
}

std::optional<std::int64_t> AttemptLimit::heldUntil(const std::string& key, std::int64_t now) {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(key);
    if (found == windows_.end()) return std::nullopt;
    // The window is fixed and runs from its first failure. With a limit of 5 and a window of 60,
    // five failures from 100 to 110 hold the key until 160, not 170.
    const std::int64_t end = found->second.start + window_;
    if (now >= end || found->second.failures < limit_) return std::nullopt;
    return end;
}

void AttemptLimit::fail(const std::string& key, std::int64_t now) {
    std::lock_guard lock(mutex_);
    // Walking the whole map is put off until it has grown large. Only ended windows go, so a key
    // that is held back stays held.
    if (windows_.size() > kMostCodes) dropEnded(now);
    Window& window = windows_[key];
    // A key seen for the first time has no failures and starts its window now; an ended window
    // starts again from zero. Later failures inside a window leave its start alone.
    if (window.failures == 0 || now >= window.start + window_) window = {now, 0};
    ++window.failures;
}

void AttemptLimit::forget(const std::string& key) {
    std::lock_guard lock(mutex_);
    // The next failure of this key opens a new window; an unknown key changes nothing.
    windows_.erase(key);
}

// The caller must already hold mutex_: locking it again here would be undefined for a std::mutex.
// The end test is the one heldUntil uses, so a dropped window could no longer hold its key back.
void AttemptLimit::dropEnded(std::int64_t now) {
    std::erase_if(windows_, [&](const auto& entry) { return now >= entry.second.start + window_; });
}

}  // namespace brainlure::server
