/*
 * Makes random tokens and digests as lower-case hexadecimal text, and compares or checks such
 * text. randomHex() and sha256Hex() both pass their raw bytes through toHex().
 */
#include "server/Tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace brainlure::server {

// The text is twice as long as `bytes`: 16 bytes give 32 characters.
std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
        throw std::runtime_error("the secure random source gave no bytes");
    }
    return toHex(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
}

std::string toHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // char may be signed; without the cast, bytes from 0x80 up would give a negative index.
        const auto value = static_cast<unsigned char>(byte);
        // High half first: 0xAF gives 10, then 15, so "af".
        text += kDigits[value >> 4];
        text += kDigits[value & 0x0f];
    }
    return text;
}

std::string sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return toHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Empty views may hold null pointers, so they do not reach CRYPTO_memcmp.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool isLowerHex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace brainlure::server
