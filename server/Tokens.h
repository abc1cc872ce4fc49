#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brainlure::server {

// Lower-case hexadecimal of `bytes` random bytes from the system's secure source (OpenSSL
// RAND_bytes): session tokens and the ids of scores, photos and friend requests. Throws when
// the source cannot give them.
std::string randomHex(std::size_t bytes);

// Lower-case hexadecimal of raw bytes.
std::string toHex(std::string_view bytes);

// Lower-case hexadecimal SHA-256 digest: the store keeps this of each token, never the token.
std::string sha256Hex(std::string_view text);

// Compares two texts in a time that depends only on their lengths, never on where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

// Whether every character is a lower-case hexadecimal digit and the length is `length`.
bool isLowerHex(std::string_view text, std::size_t length);

}  // namespace brainlure::server
