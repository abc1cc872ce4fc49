/*
 * Makes the random and hashed texts of a log-in from OpenSSL's random source and SHA-256. Both
 * public functions produce raw bytes and pass them through one base64url encoder, and
 * ProofKey::make chains them: random verifier first, then its hash.
 */
#include "platform/social/Pkce.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace brainlure {
namespace {

std::string base64Url(const unsigned char* data, std::size_t size) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    // Rounds 4/3 of the size up: 32 bytes give 130 / 3 = 43 characters.
    text.reserve((size * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned value = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        text += kAlphabet[(value >> 18) & 63];
        text += kAlphabet[(value >> 12) & 63];
        text += kAlphabet[(value >> 6) & 63];
        text += kAlphabet[value & 63];
    }
    // One or two bytes can be left over; zero bits fill the last character. The bytes FB FF split
    // into 62, 63 and 60, which gives "-_8".
    if (size - i == 1) {
        const unsigned value = data[i] << 16;
        text += kAlphabet[(value >> 18) & 63];
        text += kAlphabet[(value >> 12) & 63];
    } else if (size - i == 2) {
        const unsigned value = (data[i] << 16) | (data[i + 1] << 8);
        text += kAlphabet[(value >> 18) & 63];
        text += kAlphabet[(value >> 12) & 63];
        text += kAlphabet[(value >> 6) & 63];
    }
    return text;
}

}  // namespace

std::string randomUrlSafeText(std::size_t bytes) {
    std::string raw(bytes, '\0');
    // A failure throws, so the zero-filled buffer is never passed off as random text.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
        throw std::runtime_error("the system's random source failed");
    }
    return base64Url(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string sha256UrlSafe(std::string_view text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return base64Url(digest, sizeof digest);
}

ProofKey ProofKey::make() {
    ProofKey key;
    key.verifier = randomUrlSafeText(32);  // 43 characters, the shortest verifier allowed
    // The hash is taken over the verifier's 43 characters, not the 32 bytes behind them, because
    // the characters are what the server later receives and hashes.
    key.challenge = sha256UrlSafe(key.verifier);
    return key;
}

}  // namespace brainlure
