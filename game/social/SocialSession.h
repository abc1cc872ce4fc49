#pragma once

#include <memory>
#include <string>

#include "game/app/Config.h"
#include "game/social/Social.h"
#include "platform/api/Http.h"
#include "platform/api/PreferenceStore.h"
#include "platform/api/SocialNetwork.h"
#include "platform/api/System.h"

namespace brainlure {

class Alerts;

// The social log-in in its five variants, the reachability watches that start it, the picture
// post and the friend challenge, on the platform's social-network client.
//
// A log-in asks for the variant's permissions; when its session opens it sends the variant's
// request ("me" or "me/friends") and takes the first request result that reaches its listener
// after that as the answer: a top-level `name` is saved as `id_user`, an `id` as `id_number`,
// and in the variants that fetch it the picture of that id is downloaded into the cached
// `profile_pic.jpg`. Results of other requests (a picture post) that reach the listener later
// are not the log-in's and change nothing. The home and game variants tell the player about a
// failed log-in, request or download; the others only write to the console.
class SocialSession final : public Social {
public:
    SocialSession(SocialNetwork& network, ReachabilityWatch& reachability, Http& http,
                  PreferenceStore& prefs, Alerts& alerts, Console& console,
                  const Config::Social& settings);
    ~SocialSession() override;
    SocialSession(const SocialSession&) = delete;
    SocialSession& operator=(const SocialSession&) = delete;

    void logIn(LoginVariant variant) override;
    [[nodiscard]] Handle watchAndLogIn(LoginVariant variant,
                                       std::function<void()> unreachable = {}) override;
    void postPicture() override;
    void challengeFriends() override;

    // Where the picture of a player's id is fetched from: plain HTTP on the graph host.
    static std::string pictureUrl(const std::string& graphHost, const std::string& playerId);

private:
    struct PendingLogin;

    void handle(PendingLogin& login, const SocialEvent& event);
    void savePlayer(const PendingLogin& login, const std::string& response);
    void downloadPicture(const PendingLogin& login, const std::string& playerId);
    void tellPlayer(const PendingLogin& login, const char* message);

    SocialNetwork& network_;
    ReachabilityWatch& reachability_;
    Http& http_;
    PreferenceStore& prefs_;
    Alerts& alerts_;
    Console& console_;
    const Config::Social& settings_;
    // Callbacks that the platform may still hold look at this before they touch the session.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brainlure
