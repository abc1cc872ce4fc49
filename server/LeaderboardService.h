#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/Http.h"
#include "server/RequestSignature.h"
#include "server/ScoreBoard.h"

namespace brainlure::server {

// The global leaderboard under /leaderboard: score entries made, updated by id and ranked.
// Every request must pass the signature check, and its nonce must be new, before anything else
// is looked at. The ranking's answer is encoded once and kept until the board changes.
class LeaderboardService {
public:
    static constexpr int kLongestRanking = 100;

    // The rankings of at most this many games are kept encoded at once.
    static constexpr std::size_t kMostKeptRankings = 1024;

    LeaderboardService(ScoreBoard& board, SeenNonces& nonces, RequestSignature signature);

    void addRoutes(Router& server);

private:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
    // The handler, run only for a request whose signature is accepted.
    Handler signedOnly(Handler handler) const;

    void submit(const HttpRequest& request, HttpResponse& response);
    void update(const HttpRequest& request, HttpResponse& response);
    void rankings(const HttpRequest& request, HttpResponse& response);

    // The answer to a ranking request, as it was when the board showed `version`.
    struct EncodedRanking {
        std::string version;
        std::shared_ptr<const std::string> body;
    };
    std::shared_ptr<const std::string> encodedRanking(const std::string& game);

    ScoreBoard& board_;
    SeenNonces& nonces_;
    RequestSignature signature_;
    std::mutex rankingsMutex_;
    std::map<std::string, EncodedRanking> rankings_;
};

}  // namespace brainlure::server
