#pragma once

#include <string>
#include <string_view>

namespace brainlure::server {

// A salted, slow digest of a password (Argon2id from libsodium, at its interactive limits: about
// a tenth of a second and 64 MiB each), in the self-describing text form that keeps its salt and
// costs. Throws std::runtime_error when the memory cannot be had.
std::string hashPassword(std::string_view password);

// Whether `password` is the one `hash` was made from; false for an empty or malformed hash.
bool passwordMatches(const std::string& hash, std::string_view password);

}  // namespace brainlure::server
