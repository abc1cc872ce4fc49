#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "server/Http.h"
#include "server/RequestSignature.h"
#include "server/Store.h"

namespace brainlure::server {

// The global leaderboard under /leaderboard: score entries made, updated by id and ranked.
// Every request must pass the signature check before anything else is looked at.
class LeaderboardService {
public:
    static constexpr int kLongestRanking = 100;

    LeaderboardService(Store& store, RequestSignature signature);

    void addRoutes(Router& server);

private:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
    // The handler, run only for a request whose signature is accepted.
    Handler signedOnly(Handler handler) const;

    void submit(const HttpRequest& request, HttpResponse& response);
    void update(const HttpRequest& request, HttpResponse& response);
    void rankings(const HttpRequest& request, HttpResponse& response);

    Store& store_;
    RequestSignature signature_;
};

}  // namespace brainlure::server
