#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brainlure::server {

// One leaderboard entry.
struct ScoreRecord {
    std::string id;
    std::string game;
    std::string user;
    std::int64_t value = 0;
};

// Where the leaderboard's entries are kept: SQLite beside the server's store, or Redis shared by
// several servers. Every change is durable before its call returns. Safe from many threads.
// Failures of the back end throw StoreError.
class ScoreBoard {
public:
    virtual ~ScoreBoard() = default;

    // False when the id is taken (the caller makes another).
    virtual bool add(const ScoreRecord& score) = 0;
    // The entry with its new value, or nothing for an unknown id.
    virtual std::optional<ScoreRecord> update(const std::string& id, std::int64_t value) = 0;
    // The game's entries, highest value first; of equal values the earlier entry first.
    virtual std::vector<ScoreRecord> ranking(const std::string& game, int limit) = 0;
    // A mark that changes whenever the game's ranking may have changed, by this server or by
    // any other on the same back end; read before the ranking, it lets an encoded ranking be
    // kept until the mark moves.
    virtual std::string version(const std::string& game) = 0;
};

// The nonces of signed requests seen within the signature's time window, so that a copied
// request is refused. Safe from many threads.
class SeenNonces {
public:
    enum class Outcome { Fresh, Replayed, Full };

    virtual ~SeenNonces() = default;

    // Records `nonce` until `forgetAfter` (seconds since 1970); Replayed when it is already
    // there, Full when it cannot be remembered (the request must then be refused too).
    virtual Outcome remember(std::string_view nonce, std::int64_t forgetAfter,
                             std::int64_t now) = 0;
};

}  // namespace brainlure::server
