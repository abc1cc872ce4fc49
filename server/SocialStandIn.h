#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "server/Http.h"
#include "server/Store.h"

namespace brainlure::server {

// Stands in for the social network: the log-in dialog (taken as confirmed), the player's record
// and friends, the profile picture, picture posts and the friend-request dialog. Sessions are
// kept in the store, so they outlive a restart of the server.
class SocialStandIn {
public:
    static constexpr int kSessionSeconds = 3600;
    static constexpr const char* kPublishPermission = "publish_actions";

    // `photoFolder` receives the posted pictures, under names the server makes.
    SocialStandIn(Store& store, std::string appId, std::string avatarJpeg,
                  std::filesystem::path photoFolder);

    void addRoutes(Router& server);

private:
    void logIn(const HttpRequest& request, HttpResponse& response);
    void me(HttpResponse& response);
    void friends(HttpResponse& response);
    void postPhoto(const Session& session, const HttpRequest& request, HttpResponse& response);
    void appRequest(const HttpRequest& request, HttpResponse& response);
    void picture(const std::string& id, HttpResponse& response);

    // The open session of the request's bearer token, or a 401 answer and nothing.
    std::optional<Session> sessionOf(const HttpRequest& request, HttpResponse& response);

    Store& store_;
    const std::string appId_;
    const std::string avatarJpeg_;
    const std::filesystem::path photoFolder_;
};

}  // namespace brainlure::server
