#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace brainlure::server {

// What a signed leaderboard request carries, as received.
struct SignedRequest {
    std::string_view method;
    std::string_view target;  // the path with its query, exactly as sent
    std::string_view body;
    std::string_view key;        // X-Brainlure-Key
    std::string_view time;       // X-Brainlure-Time, seconds since 1970 (UTC)
    std::string_view nonce;      // X-Brainlure-Nonce, 32 lower-case hexadecimal characters
    std::string_view signature;  // X-Brainlure-Signature, hexadecimal
};

// The check every leaderboard request passes: the application key, a time close to the
// server's own, a nonce of 16 random bytes and an HMAC-SHA256 signature, made with the secret
// key, of the method, the path, the time, the nonce and the body. The answer is only yes or no,
// never why. Whether the nonce was seen before is the caller's to check (SeenNonces).
class RequestSignature {
public:
    static constexpr std::chrono::seconds kAllowedSkew{300};
    static constexpr std::size_t kNonceLength = 32;

    RequestSignature(std::string appKey, std::string secretKey);

    // `now` is the server's time in seconds since 1970. When accepted, `sentAt` is the
    // request's own time: a copy of it can be accepted until sentAt + kAllowedSkew.
    bool accepts(const SignedRequest& request, std::int64_t now, std::int64_t& sentAt) const;

    // The lower-case hexadecimal signature of a request.
    static std::string sign(std::string_view secretKey, std::string_view method,
                            std::string_view target, std::string_view time, std::string_view nonce,
                            std::string_view body);

private:
    std::string appKey_;
    std::string secretKey_;
};

}  // namespace brainlure::server
