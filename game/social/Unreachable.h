#pragma once

#include "platform/api/SocialNetwork.h"

namespace brainlure {

// A social-network client that never opens a session: a log-in stays pending for good, so
// nothing is requested, saved or downloaded, and no failure is reported either.
class UnreachableSocialNetwork final : public SocialNetwork {
public:
    void logIn(std::string_view, std::vector<std::string>, SocialListener) override {}
    void request(std::string_view, std::string_view, std::map<std::string, std::string>,
                 std::optional<SocialImage>) override {}
    void showDialog(std::string_view, std::map<std::string, std::string>) override {}
};

}  // namespace brainlure
