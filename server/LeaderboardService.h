#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "server/RequestSignature.h"
#include "server/Store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace brainlure::server {

// The global leaderboard under /leaderboard: score entries made, updated by id and ranked.
// Every request must pass the signature check before anything else is looked at.
class LeaderboardService {
public:
    static constexpr int kLongestRanking = 100;

    LeaderboardService(Store& store, RequestSignature signature);

    void addRoutes(httplib::Server& server);

private:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // The handler, run only for a request whose signature is accepted.
    Handler signedOnly(Handler handler) const;

    void submit(const httplib::Request& request, httplib::Response& response);
    void update(const httplib::Request& request, httplib::Response& response);
    void rankings(const httplib::Request& request, httplib::Response& response);

    Store& store_;
    RequestSignature signature_;
};

}  // namespace brainlure::server
