#pragma once

#include "game/social/Social.h"
#include "platform/api/System.h"

namespace brainlure {

// Stands in for the social-network module until it is built: every call writes one console
// line and nothing else happens.
class PendingSocial final : public Social {
public:
    explicit PendingSocial(Console& console) : console_(console) {}
    void logIn(LoginVariant variant) override;
    Handle watchAndLogIn(LoginVariant variant) override;
    void postPicture() override;
    void challengeFriends() override;

private:
    Console& console_;
};

}  // namespace brainlure
