#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/FormFields.h"

namespace brainlure::server {

// A log-in request of an application (the authorization-code flow with PKCE, as native apps
// use it), checked: the configured application, a loopback redirect, a state and an S256
// challenge.
struct AuthorizationRequest {
    std::string clientId;
    std::string redirectUri;
    std::string state;
    std::string codeChallenge;
    std::vector<std::string> permissions;  // the scope, each named once
};

struct RequestRefused {
    std::string message;  // for the player's browser: the request is never redirected
};

// Reads the fields of the log-in dialog's address or of its forms.
std::variant<AuthorizationRequest, RequestRefused> readAuthorizationRequest(
    const Fields& fields, const std::string& appId);

// Whether `uri` is http://127.0.0.1:PORT/..., http://[::1]:PORT/... or http://localhost:PORT/...:
// an answer there reaches only a program on the player's own machine.
bool isLoopbackRedirect(std::string_view uri);
// The Content-Security-Policy source that lets a form be redirected to a loopback address:
// its origin, "http://HOST:PORT". Browsers cannot name an IPv6 address in a policy, so
// http://[::1]:PORT is let through as any host on that port ("http://*:PORT").
std::string formActionSourceOf(std::string_view loopbackUri);

// The address with the fields added to its query (kept when it has one), each percent-encoded.
std::string withFields(const std::string& uri,
                       const std::vector<std::pair<std::string, std::string>>& fields);

// PKCE: whether base64url(SHA-256(verifier)), without padding, is the challenge. The verifier
// must be 43 to 128 unreserved characters; the comparison takes the same time wherever the
// texts differ.
bool verifierMatches(std::string_view verifier, std::string_view challenge);

// What a log-in granted, kept behind a code until the application exchanges it for a token.
struct CodeGrant {
    std::string accountId;
    std::string clientId;
    std::string redirectUri;
    std::string codeChallenge;
    std::int64_t expiresAt = 0;
};

// The codes of finished log-ins, kept in memory for about a minute. A code is good once:
// handing it in forgets it, whatever comes of the exchange. Safe from any thread.
class AuthorizationCodes {
public:
    static constexpr std::int64_t kCodeSeconds = 60;

    // A new code for the grant, which expires kCodeSeconds after `now`.
    std::string issue(CodeGrant grant, std::int64_t now);
    // The grant of a code still good at `now`, forgetting it.
    std::optional<CodeGrant> redeem(const std::string& code, std::int64_t now);

private:
    std::mutex mutex_;
    std::map<std::string, CodeGrant> grants_;  // by the code's digest
};

struct TokenError {
    std::string error;  // as OAuth 2.0 names it: invalid_request, invalid_grant ...
    std::string description;
};

// The token endpoint's checks of a form: the grant type, the code, the application, the
// redirect and the verifier. The code is used up by any exchange that names it.
std::variant<CodeGrant, TokenError> redeemCode(const Fields& form, const std::string& appId,
                                               AuthorizationCodes& codes, std::int64_t now);

// Counts failed sign-ins by a key (a name, a client address) and holds the key back once it
// has `limit` failures within one window of `windowSeconds`, until that window ends. Times are
// given by the caller, so the counting is the same at any speed. Safe from any thread.
class AttemptLimit {
public:
    AttemptLimit(int limit, std::int64_t windowSeconds) : limit_(limit), window_(windowSeconds) {}

    // When the key may try again, if it is held back at `now`.
    std::optional<std::int64_t> heldUntil(const std::string& key, std::int64_t now);
    void fail(const std::string& key, std::int64_t now);
    void forget(const std::string& key);

private:
    struct Window {
        std::int64_t start = 0;
        int failures = 0;
    };
    void dropEnded(std::int64_t now);

    const int limit_;
    const std::int64_t window_;
    std::mutex mutex_;
    std::map<std::string, Window> windows_;
};

}  // namespace brainlure::server
