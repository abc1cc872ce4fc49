#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/platform/curl/TestServers.h"

namespace brainlure::testing {

inline const std::string kAppId = "100000000000001";
inline const std::string kPlayerName = "Alex Camilleri";
inline const std::string kPlayerId = "100004205918345";

// A request as the server received it; a multipart form's parts are in `parts`.
struct SocialRequest {
    std::string method;
    std::string target;
    std::string authorization;
    std::string contentType;
    std::string body;
    std::map<std::string, httplib::MultipartFormData> parts;
};

// The social network's side of the game server's protocol, on 127.0.0.1: log-ins for one
// application id, "me", "me/friends", the picture post (only with "publish_actions") and the
// dialogs, every one of them behind a token from a log-in. It keeps every request it received.
class SocialServer {
public:
    SocialServer() : server_([this](httplib::Server& routes) { addRoutes(routes); }) {}

    int port() const { return server_.port(); }
    // The graph host as the settings write it.
    std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

    std::vector<SocialRequest> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<SocialRequest> receivedOn(const std::string& pathStart) const {
        std::vector<SocialRequest> found;
        for (auto& request : received()) {
            if (request.target.rfind(pathStart, 0) == 0) found.push_back(request);
        }
        return found;
    }
    std::vector<std::string> tokensIssued() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> tokens;
        for (const auto& [token, permissions] : sessions_) tokens.push_back(token);
        return tokens;
    }
    // Every token given so far is unknown from now on, as after they expired.
    void forgetSessions() {
        std::lock_guard lock(mutex_);
        sessions_.clear();
    }

private:
    using Json = nlohmann::json;

    static void answer(httplib::Response& response, int status, const Json& body) {
        response.status = status;
        response.set_content(body.dump(), "application/json; charset=utf-8");
    }
    static void refuse(httplib::Response& response, int status, const std::string& message) {
        answer(response, status, {{"error", {{"message", message}, {"code", "refused"}}}});
    }

    void record(const httplib::Request& request) {
        SocialRequest seen{request.method,
                           request.target,
                           request.get_header_value("Authorization"),
                           request.get_header_value("Content-Type"),
                           request.body,
                           {}};
        for (const auto& [name, part] : request.files) seen.parts.emplace(name, part);
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(seen));
    }

    // The session's permissions, or nothing (and a 401) for a missing or unknown token.
    const std::set<std::string>* session(const httplib::Request& request,
                                         httplib::Response& response) {
        const std::string header = request.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        const auto found = header.rfind(prefix, 0) == 0
                               ? sessions_.find(header.substr(prefix.size()))
                               : sessions_.end();
        if (found == sessions_.end()) {
            refuse(response, 401, "log in first");
            return nullptr;
        }
        return &found->second;
    }

    void addRoutes(httplib::Server& routes) {
        routes.Post("/social/login",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        record(request);
                        const Json body = Json::parse(request.body, nullptr, false);
                        if (!body.is_object() || body.value("app_id", "") != kAppId) {
                            return refuse(response, 403, "unknown application");
                        }
                        std::lock_guard lock(mutex_);
                        const std::string token = "token-" + std::to_string(++issued_);
                        sessions_[token] = body.value("permissions", std::set<std::string>{});
                        answer(response, 200, {{"access_token", token}, {"expires_in", 3600}});
                    });
        routes.Get("/social/graph/me",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       std::lock_guard lock(mutex_);
                       if (!session(request, response)) return;
                       answer(response, 200, {{"name", kPlayerName}, {"id", kPlayerId}});
                   });
        routes.Get("/social/graph/me/friends",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       std::lock_guard lock(mutex_);
                       if (!session(request, response)) return;
                       answer(response, 200,
                              {{"data", Json::array({{{"name", "Maria Borg"}, {"id", "7"}}})},
                               {"summary", {{"total_count", 1}}}});
                   });
        routes.Post("/social/graph/me/photos", [this](const httplib::Request& request,
                                                      httplib::Response& response) {
            record(request);
            std::lock_guard lock(mutex_);
            const auto* permissions = session(request, response);
            if (!permissions) return;
            if (!permissions->count("publish_actions"))
                return refuse(response, 403, "no permission to post");
            if (!request.has_file("source") || !request.has_file("message")) {
                return refuse(response, 400, "a picture post needs a message and a source");
            }
            answer(response, 200, {{"id", "9001"}, {"post_id", kPlayerId + "_9001"}});
        });
        routes.Post(R"(/social/dialog/([a-z_]+))",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        record(request);
                        std::lock_guard lock(mutex_);
                        if (!session(request, response)) return;
                        const Json body = Json::parse(request.body, nullptr, false);
                        if (request.matches[1] != "apprequests" || !body.is_object()) {
                            return refuse(response, 400, "no such dialog");
                        }
                        answer(response, 200, {{"request", "req-1"}, {"to", Json::array()}});
                    });
        // Anything else is kept too, and is not there.
        const auto nothing = [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            refuse(response, 404, "no such object");
        };
        routes.Get(".*", nothing);
        routes.Post(".*", nothing);
        routes.Put(".*", nothing);
        routes.Delete(".*", nothing);
    }

    mutable std::mutex mutex_;
    std::vector<SocialRequest> received_;
    std::map<std::string, std::set<std::string>> sessions_;
    int issued_ = 0;
    LocalServer server_;  // last: its threads use everything above
};

}  // namespace brainlure::testing
