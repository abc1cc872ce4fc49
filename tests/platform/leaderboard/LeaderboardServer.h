#pragma once

#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/platform/curl/TestServers.h"
#include "tests/support/Signing.h"

namespace brainlure::testing {

inline const std::string kAppKey =
    "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
inline const std::string kSecretKey =
    "5ec4e75ec4e75ec4e75ec4e75ec4e75ec4e75ec4e75ec4e75ec4e75ec4e7aa";

// A request as the server received it.
struct SignedRequest {
    std::string method;
    std::string target;  // the path with its query, as sent
    std::map<std::string, std::string> headers;
    std::string body;
    bool accepted = false;  // whether its signature held
};

// The leaderboard's side of the game server's protocol on 127.0.0.1, checking every request's
// signature the way the protocol says: the key, a time within 300 seconds of its own, a nonce of
// 32 lower-case hexadecimal characters, and the HMAC of method, path and query, time, nonce and
// body, compared in constant time. It keeps every request it received.
class LeaderboardServer {
public:
    LeaderboardServer() : server_([this](httplib::Server& routes) { addRoutes(routes); }) {}

    std::string url() const { return server_.url("/leaderboard"); }
    int port() const { return server_.port(); }
    std::vector<SignedRequest> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    using Json = nlohmann::json;
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    struct Score {
        std::string game;
        std::string user;
        std::int64_t value = 0;
        std::string id;
        int order = 0;  // of creation
    };

    static void fail(httplib::Response& response, int status, const std::string& message,
                     const std::string& code, const std::string& details) {
        response.status = status;
        response.set_content(
            Json{{"error", {{"message", message}, {"code", code}, {"details", details}}}}.dump(),
            "application/json");
    }

    static bool signedRight(const httplib::Request& request) {
        const std::string time = request.get_header_value("X-Brainlure-Time");
        const std::string given = request.get_header_value("X-Brainlure-Signature");
        const std::string nonce = request.get_header_value("X-Brainlure-Nonce");
        if (request.get_header_value("X-Brainlure-Key") != kAppKey || time.empty()) return false;
        if (nonce.size() != 32 || nonce.find_first_not_of("0123456789abcdef") != std::string::npos)
            return false;
        char* end = nullptr;
        const long long seconds = std::strtoll(time.c_str(), &end, 10);
        if (*end != '\0' || std::llabs(seconds - secondsNow()) > 300) return false;
        const std::string expected =
            hmacHex(kSecretKey, request.method + "\n" + request.target + "\n" + time + "\n" +
                                    nonce + "\n" + request.body);
        return given.size() == expected.size() &&
               CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
    }

    static Json scoreJson(const Score& score) {
        return {{"user", score.user}, {"value", score.value}, {"id", score.id}};
    }

    // Checks and records the request; the route's own handling only when it is signed.
    Handler guarded(Handler handler) {
        return [this, handler](const httplib::Request& request, httplib::Response& response) {
            SignedRequest seen{
                request.method, request.target, {}, request.body, signedRight(request)};
            for (const auto& [name, value] : request.headers) seen.headers[name] = value;
            std::lock_guard lock(mutex_);
            received_.push_back(seen);
            if (!seen.accepted) return fail(response, 401, "not signed", "unauthorized", "");
            handler(request, response);
        };
    }

    void addRoutes(httplib::Server& routes) {
        routes.Post("/leaderboard/scores",
                    guarded([this](const httplib::Request& request, httplib::Response& response) {
                        const Json body = Json::parse(request.body, nullptr, false);
                        if (!body.is_object() || !body.value("user", Json()).is_string() ||
                            !body.value("value", Json()).is_number_integer()) {
                            return fail(response, 400, "not a score", "bad_request", request.body);
                        }
                        Score score{body.value("game", ""), body["user"].get<std::string>(),
                                    body["value"].get<std::int64_t>(),
                                    "s" + std::to_string(scores_.size() + 1),
                                    static_cast<int>(scores_.size())};
                        scores_[score.id] = score;
                        response.status = 201;
                        response.set_content(
                            Json{{"game", score.game}, {"score", scoreJson(score)}}.dump(),
                            "application/json");
                    }));
        routes.Put(
            R"(/leaderboard/scores/([^/]+))",
            guarded([this](const httplib::Request& request, httplib::Response& response) {
                const auto found = scores_.find(request.matches[1]);
                if (found == scores_.end()) {
                    return fail(response, 404, "no such score", "not_found",
                                "score " + std::string(request.matches[1]));
                }
                const Json body = Json::parse(request.body, nullptr, false);
                if (!body.is_object() || !body.value("value", Json()).is_number_integer()) {
                    return fail(response, 400, "not a value", "bad_request", request.body);
                }
                found->second.value = body["value"].get<std::int64_t>();
                response.set_content(
                    Json{{"game", found->second.game}, {"score", scoreJson(found->second)}}.dump(),
                    "application/json");
            }));
        routes.Get("/leaderboard/rankings",
                   guarded([this](const httplib::Request& request, httplib::Response& response) {
                       const std::string game = request.get_param_value("game");
                       std::vector<Score> ranking;
                       for (const auto& [id, score] : scores_) {
                           if (score.game == game) ranking.push_back(score);
                       }
                       std::sort(
                           ranking.begin(), ranking.end(), [](const Score& a, const Score& b) {
                               return a.value != b.value ? a.value > b.value : a.order < b.order;
                           });
                       if (ranking.size() > 100) ranking.resize(100);
                       Json entries = Json::array();
                       for (const auto& score : ranking) entries.push_back(scoreJson(score));
                       response.set_content(Json{{"game", game}, {"ranking", entries}}.dump(),
                                            "application/json");
                   }));
        // Anything else, signed right, is not there.
        const auto nothing =
            guarded([](const httplib::Request& request, httplib::Response& response) {
                fail(response, 404, "no such thing", "not_found", request.path);
            });
        routes.Get(".*", nothing);
        routes.Post(".*", nothing);
        routes.Put(".*", nothing);
    }

    mutable std::mutex mutex_;
    std::vector<SignedRequest> received_;
    std::map<std::string, Score> scores_;
    LocalServer server_;  // last: its threads use everything above
};

}  // namespace brainlure::testing
