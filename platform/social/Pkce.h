#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brainlure {

// Text of `bytes` random bytes from the system's secure source, in unpadded base64url: a
// log-in's `state` and its code verifier.
std::string randomUrlSafeText(std::size_t bytes);

// Unpadded base64url of the SHA-256 of `text`.
std::string sha256UrlSafe(std::string_view text);

// The proof key of one authorization-code exchange (RFC 7636): the verifier stays with the
// game until the code is exchanged; only its S256 challenge goes to the log-in page.
struct ProofKey {
    std::string verifier;   // 43 characters of the unreserved set
    std::string challenge;  // base64url(SHA-256(verifier))

    static ProofKey make();
};

}  // namespace brainlure
