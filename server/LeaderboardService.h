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
// Every request must pass the signature check before anything else is looked at, and its nonce
// must be new before it is answered; the nonce is taken together with the board's operation (in
// one step where the board keeps the nonces itself), so that a copy changes nothing. The
// ranking's answer is encoded once and kept until the board changes.
class LeaderboardService {
public:
    static constexpr int kLongestRanking = 100;

    // The rankings of at most this many games are kept encoded at once.
    static constexpr std::size_t kMostKeptRankings = 1024;

    LeaderboardService(ScoreBoard& board, SeenNonces& nonces, RequestSignature signature);

    void addRoutes(Router& server);

private:
    // The nonce of a request whose signature is accepted, taken once: by the handler with the
    // board's operation, or else after the handler's answer, which a nonce that is not Fresh
    // replaces.
    struct PendingNonce {
        NonceClaim claim;
        bool taken = false;

        // The claim, marked as taken by whoever it is handed to.
        const NonceClaim& take() {
            taken = true;
            return claim;
        }
    };
    using Handler = std::function<void(const HttpRequest&, HttpResponse&, PendingNonce&)>;
    // The handler, run only for a request whose signature is accepted.
    HttpHandler signedOnly(Handler handler) const;

    void submit(const HttpRequest& request, HttpResponse& response, PendingNonce& nonce);
    void update(const HttpRequest& request, HttpResponse& response, PendingNonce& nonce);
    void rankings(const HttpRequest& request, HttpResponse& response, PendingNonce& nonce);

    // The answer to a ranking request, as it was when the board showed `version`.
    struct EncodedRanking {
        std::string version;
        std::shared_ptr<const std::string> body;
    };
    // Nothing when the nonce is not Fresh: `response` then holds the refusal.
    std::shared_ptr<const std::string> encodedRanking(const std::string& game,
                                                      const NonceClaim& claim,
                                                      HttpResponse& response);

    ScoreBoard& board_;
    SeenNonces& nonces_;
    RequestSignature signature_;
    std::mutex rankingsMutex_;
    std::map<std::string, EncodedRanking> rankings_;
};

}  // namespace brainlure::server
