/*
 * Answers each social request with one console line and does nothing else, so no log-in, watch,
 * post or challenge takes place.
 */
#include "game/social/PendingSocial.h"

#include "game/social/Sharing.h"

namespace brainlure {

// The views point at string literals, so they outlive the call. Without a default case, compilers
// can warn about a variant left unnamed.
std::string_view nameOf(LoginVariant variant) {
    switch (variant) {
        case LoginVariant::Startup:
            return "start-up";
        case LoginVariant::Home:
            return "home";
        case LoginVariant::Game:
            return "game";
        case LoginVariant::Leaderboard:
            return "leaderboard";
        case LoginVariant::Subject:
            return "subject";
    }
    return "unknown";
}

void PendingSocial::logIn(LoginVariant variant) {
    // Copied into a string because + can't join a literal to a string_view.
    console_.line("Social log-in (" + std::string(nameOf(variant)) + ") is not available yet");
}

Handle PendingSocial::watchAndLogIn(LoginVariant variant) {
    console_.line("Social reachability watch (" + std::string(nameOf(variant)) +
                  ") is not available yet");
    // No watch was started, so the handle is default-constructed.
    return Handle();
}

void PendingSocial::postPicture() {
    console_.line("Picture post of " + std::string(sharing::kPicture) + " is not available yet");
}

void PendingSocial::challengeFriends() { console_.line("Friend challenge is not available yet"); }

}  // namespace brainlure
