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
    std::string_view signature;  // X-Brainlure-Signature, hexadecimal
};

// The check every leaderboard request passes: the application key, a time close to the
// server's own and an HMAC-SHA256 signature, made with the secret key, of the method, the path,
// the time and the body. The answer is only yes or no, never why.
class RequestSignature {
public:
    static constexpr std::chrono::seconds kAllowedSkew{300};

    RequestSignature(std::string appKey, std::string secretKey);

    // `now` is the server's time in seconds since 1970.
    bool accepts(const SignedRequest& request, std::int64_t now) const;

    // The lower-case hexadecimal signature of a request.
    static std::string sign(std::string_view secretKey, std::string_view method,
                            std::string_view target, std::string_view time, std::string_view body);

private:
    std::string appKey_;
    std::string secretKey_;
};

}  // namespace brainlure::server
