/*
 * Hashes and checks passwords with libsodium, which each call first makes sure is started.
 */
#include "server/Passwords.h"

#include <sodium.h>

#include <stdexcept>

namespace brainlure::server {
namespace {

void startSodium() {
    // Runs once even with several threads, and a failure is kept for later calls; sodium_init
    // gives 1 when already started.
    static const bool started = sodium_init() >= 0;
    if (!started) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

std::string hashPassword(std::string_view password) {
    startSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw std::runtime_error("not enough memory to hash a password");
    }
    return hash;
}

bool passwordMatches(const std::string& hash, std::string_view password) {
    startSodium();
    // crypto_pwhash_STRBYTES counts the closing null, so a real hash is always shorter.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace brainlure::server
