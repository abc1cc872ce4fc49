#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brainlure {

// One entry of the leaderboard, as the service returns it.
struct ScoreEntry {
    std::string user;
    std::int64_t value = 0;
    std::string scoreId;
};

// Why a call failed: the service's message and codes, or a transport failure (no network, no
// answer) with an HTTP code of 0.
struct LeaderboardFailure {
    std::string message;
    std::string appErrorCode;
    long httpErrorCode = 0;
    std::string details;
};

// The client of the hosted game-backend service and its leaderboard. It is configured once
// with the application key and the secret key, and signs every request with them; the secret
// key is never written anywhere. Each call returns at once; exactly one of its handlers is
// called later, on the event thread.
class Leaderboard {
public:
    using Failure = std::function<void(const LeaderboardFailure&)>;

    virtual ~Leaderboard() = default;
    virtual void configure(std::string appKey, std::string secretKey) = 0;
    virtual void submitScore(const std::string& game, const std::string& user, std::int64_t value,
                             std::function<void(const std::string& game, const ScoreEntry&)> success,
                             Failure failure) = 0;
    virtual void updateScore(const std::string& scoreId, std::int64_t value,
                             std::function<void(const std::string& game, const ScoreEntry&)> success,
                             Failure failure) = 0;
    virtual void topRankings(const std::string& game,
                             std::function<void(const std::string& game, const std::vector<ScoreEntry>&)> success,
                             Failure failure) = 0;
};

}  // namespace brainlure
