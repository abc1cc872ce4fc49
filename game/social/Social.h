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
// whenever a host becomes reachable, the picture post and the friend challenge.
class Social {
public:
    virtual ~Social() = default;
    virtual void logIn(LoginVariant variant) = 0;
    // Logs in in the variant's way whenever its host is reported reachable, for as long as the
    // handle lives.
    [[nodiscard]] virtual Handle watchAndLogIn(LoginVariant variant) = 0;
    virtual void postPicture() = 0;
    virtual void challengeFriends() = 0;
};

}  // namespace brainlure
