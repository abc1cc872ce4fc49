#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "server/Store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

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

    void addRoutes(httplib::Server& server);

private:
    void logIn(const httplib::Request& request, httplib::Response& response);
    void me(httplib::Response& response);
    void friends(httplib::Response& response);
    void postPhoto(const Session& session, const httplib::Request& request,
                   httplib::Response& response);
    void appRequest(const httplib::Request& request, httplib::Response& response);
    void picture(const std::string& id, httplib::Response& response);

    // The open session of the request's bearer token, or a 401 answer and nothing.
    std::optional<Session> sessionOf(const httplib::Request& request, httplib::Response& response);

    Store& store_;
    const std::string appId_;
    const std::string avatarJpeg_;
    const std::filesystem::path photoFolder_;
};

}  // namespace brainlure::server
