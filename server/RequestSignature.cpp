/*
 * Decides whether a leaderboard request was signed with the secret key. accepts rebuilds the
 * expected signature from the request's parts through sign, then combines that comparison with the
 * checks of key, time and nonce. Nothing changes after construction; the request's own time goes
 * back to the caller through sentAt.
 */
#include "server/RequestSignature.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>
#include <stdexcept>

#include "server/Tokens.h"

namespace brainlure::server {
namespace {

// Whole seconds, digits only: no sign, no spaces, nothing after them.
bool parseSeconds(std::string_view text, std::int64_t& seconds) {
    // Eighteen digits stay below the largest int64, which has 19, so neither the parsing nor the
    // subtraction from the server's time in accepts can overflow on them.
    if (text.empty() || text.size() > 18) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return error == std::errc() && end == text.data() + text.size();
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

RequestSignature::RequestSignature(std::string appKey, std::string secretKey)
    : appKey_(std::move(appKey)), secretKey_(std::move(secretKey)) {}

bool RequestSignature::accepts(const SignedRequest& request, std::int64_t now,
                               std::int64_t& sentAt) const {
    // Every part is checked whatever the others gave, so that the time taken says nothing of
    // which part failed.
    const bool keyMatches = constantTimeEquals(request.key, appKey_);
    std::int64_t sent = 0;
    const bool timeReadable = parseSeconds(request.time, sent);
    // The larger minus the smaller, so never negative: with now at 1000, times 700 and 1300 both
    // give 300 and pass, 1301 fails.
    const std::int64_t skew = sent > now ? sent - now : now - sent;
    const bool timeClose = timeReadable && skew <= kAllowedSkew.count();
    const bool nonceReadable = isLowerHex(request.nonce, kNonceLength);
    const std::string expected =
        sign(secretKey_, request.method, request.target, request.time, request.nonce, request.body);
    const bool signatureMatches = constantTimeEquals(lowerCase(request.signature), expected);
    // Written on a refusal too, as 0 for an unreadable time, so it has a meaning only after true.
    sentAt = sent;
    return keyMatches & timeClose & nonceReadable & signatureMatches;
}

std::string RequestSignature::sign(std::string_view secretKey, std::string_view method,
                                   std::string_view target, std::string_view time,
                                   std::string_view nonce, std::string_view body) {
    std::string message;
    message.reserve(method.size() + target.size() + time.size() + nonce.size() + body.size() + 4);
    // Time and nonce are signed as the received text, and the body goes last, so its own newlines
    // cannot shift an earlier part.
    message.append(method).append("\n").append(target).append("\n").append(time).append("\n");
    message.append(nonce).append("\n").append(body);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), secretKey.data(), static_cast<int>(secretKey.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
             &length) == nullptr) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return toHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace brainlure::server
