#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/time/Handle.h"

namespace brainlure {

// Where a social log-in starts from; each place logs in its own way (permissions, the request
// it makes when the session opens, whether it fetches the picture and shows error alerts).
enum class LoginVariant { Startup, Home, Game, Leaderboard, Subject };

std::string_view nameOf(LoginVariant variant);

// The player's social-network session as the screens use it: log-ins, the watches that log in
// whenever a host becomes reachable, the picture post and the friend challenge. Every call
// returns at once; log-ins, requests and downloads finish later through their own events.
class Social {
public:
    virtual ~Social() = default;

    // One log-in in the variant's way: when the session opens, the variant's request; from its
    // result the player's name and id are saved and, in the variants that fetch it, the
    // picture is downloaded into the cache.
    virtual void logIn(LoginVariant variant) = 0;

    // The variant's reachability watch, for as long as the handle lives: the start-up
    // reachability host for the start-up variant, the social web host for the others. Every
    // report that the host is reachable logs in in the variant's way, and every report that it
    // is not runs `unreachable` (when given). Where the platform cannot watch reachability the
    // console says so, nothing logs in and the handle is empty.
    [[nodiscard]] virtual Handle watchAndLogIn(LoginVariant variant,
                                               std::function<void()> unreachable = {}) = 0;

    // The picture post, within whatever session is open, and at once the thank-you alert.
    virtual void postPicture() = 0;

    // The subject screens' log-in and, at once, the friend-request dialog.
    virtual void challengeFriends() = 0;
};

}  // namespace brainlure
