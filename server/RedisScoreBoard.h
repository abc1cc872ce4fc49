#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "server/ScoreBoard.h"

struct redisContext;

namespace brainlure::server {

// Where a Redis server is: redis://HOST:PORT/N (the port 6379 and the database 0 when left out).
struct RedisAddress {
    std::string host;
    int port = 6379;
    int database = 0;

    std::string text() const;
    // Nothing when `url` is not of that form.
    static std::optional<RedisAddress> parse(const std::string& url);
};

// Connections to one Redis server, each used by one thread at a time and opened when needed; a
// connection that fails is closed, and the next call opens a fresh one. Every failure throws
// StoreError.
class RedisConnections {
public:
    // Connects once to find out that Redis answers; throws StoreError when it does not.
    explicit RedisConnections(RedisAddress address);
    ~RedisConnections();
    RedisConnections(const RedisConnections&) = delete;
    RedisConnections& operator=(const RedisConnections&) = delete;

    // One reply: its type and what it holds, the elements of an array in order.
    struct Reply {
        enum class Kind { Text, Number, Nil, List, Error } kind = Kind::Nil;
        std::string text;  // a string, a status or an error
        std::int64_t number = 0;
        std::vector<Reply> list;
    };
    using Command = std::vector<std::string>;

    // Sends the commands in one round trip and reads their replies in order.
    std::vector<Reply> run(std::span<const Command> commands);
    Reply run(const Command& command) { return std::move(run(std::span(&command, 1)).front()); }

    const RedisAddress& address() const { return address_; }

private:
    redisContext* borrow();
    void giveBack(redisContext* connection);

    const RedisAddress address_;
    std::mutex mutex_;
    std::vector<redisContext*> idle_;
};

// The leaderboard in Redis, shared by every server process that names the same database:
//   brainlure:board:GAME     a sorted set: each entry's value as its score, its member the
//                            entry's order (counted down, so that of equal values the earlier
//                            entry sorts first), id and user
//   brainlure:score:ID       a hash: the entry's game and member
//   brainlure:entries        the count of entries made, for their order
//   brainlure:version:GAME   counted up by every change of the game's board
//   brainlure:nonces:SECOND:HH  the seen nonces whose window ends at SECOND and that start with
//                            HH (RedisNonces), a set that Redis drops at that second
// Each submission and update is one script, so it is whole or not at all; with a nonce claim,
// the nonce is taken in the same script, and a ranking request's claim, its version and (when
// the version moved) its ranking are one more. How durable an
// acknowledged change is depends on Redis's own persistence (see `persistenceWarnings`).
class RedisScoreBoard final : public ScoreBoard {
public:
    explicit RedisScoreBoard(RedisConnections& redis);

    bool add(const ScoreRecord& score) override;
    std::optional<ScoreRecord> update(const std::string& id, std::int64_t value) override;
    std::vector<ScoreRecord> ranking(const std::string& game, int limit) override;
    std::string version(const std::string& game) override;

    // Each one script: the nonce is taken in the same step as the operation, in one round trip.
    Claimed<bool> claimAndAdd(const NonceClaim& claim, SeenNonces& nonces,
                              const ScoreRecord& score) override;
    Claimed<std::optional<ScoreRecord>> claimAndUpdate(const NonceClaim& claim, SeenNonces& nonces,
                                                       const std::string& id,
                                                       std::int64_t value) override;
    Claimed<RankingRead> claimAndRead(const NonceClaim& claim, SeenNonces& nonces,
                                      const std::string& game, int limit,
                                      const std::string& knownVersion) override;

private:
    // The plain and the claimed forms: `claim` is nothing for the plain one.
    Claimed<bool> added(const NonceClaim* claim, const ScoreRecord& score);
    Claimed<std::optional<ScoreRecord>> updated(const NonceClaim* claim, const std::string& id,
                                                std::int64_t value);
    RedisConnections::Reply script(const std::string& source, const std::string& digest,
                                   std::vector<std::string> keys,
                                   std::vector<std::string> arguments);

    RedisConnections& redis_;
};

// The seen nonces in Redis, in sets by the second their windows end and their first two
// characters (brainlure:nonces:SECOND:HH) that Redis drops at that second, so that every server
// on the database refuses a request any of them has taken.
class RedisNonces final : public SeenNonces {
public:
    explicit RedisNonces(RedisConnections& redis) : redis_(redis) {}

    Outcome remember(std::string_view nonce, std::int64_t forgetAfter, std::int64_t now) override;

private:
    RedisConnections& redis_;
};

// The version (major, minor) in Redis's answer to INFO server; nothing when it names none.
std::optional<std::pair<int, int>> redisVersionIn(std::string_view info);

// Throws StoreError when Redis says it is older than the leaderboard's scripts need (7.0, for
// EXPIRE ... NX); a Redis that does not say lets the server start.
void requireRedisVersion(RedisConnections& redis);

// What the server says at its start when Redis would lose acknowledged scores on a crash:
// nothing when its persistence keeps them (appendonly yes with appendfsync everysec or always).
std::vector<std::string> persistenceWarnings(RedisConnections& redis);

}  // namespace brainlure::server
