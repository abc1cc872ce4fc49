#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brainlure::server {

// One leaderboard entry.
struct ScoreRecord {
    std::string id;
    std::string game;
    std::string user;
    std::int64_t value = 0;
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

// A signed request's nonce, to be taken together with what the request does: a request whose
// nonce is not Fresh changes nothing.
struct NonceClaim {
    std::string_view nonce;
    std::int64_t forgetAfter = 0;  // seconds since 1970
    std::int64_t now = 0;

    SeenNonces::Outcome takeIn(SeenNonces& nonces) const {
        return nonces.remember(nonce, forgetAfter, now);
    }
};

// What an operation with a nonce claim came to: the claim's outcome and, only when it was
// Fresh, the operation's result.
template <typename Result>
struct Claimed {
    SeenNonces::Outcome nonce = SeenNonces::Outcome::Fresh;
    Result result{};
};

// A game's ranking as far as a reader needs it: the board's version mark, and the ranking read
// at that mark unless the reader already had it.
struct RankingRead {
    std::string version;
    std::optional<std::vector<ScoreRecord>> ranking;  // nothing: unchanged since `knownVersion`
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

    // The claimed forms take the request's nonce and do the operation only when it is Fresh.
    // Here the nonce is taken in `nonces` first and the operation follows; a back end that
    // keeps the nonces itself (the same ones `nonces` holds) takes it within the operation's
    // own step and leaves `nonces` alone.

    // The result is add()'s: false when the id is taken, with the nonce taken all the same
    // (the caller adds the entry under another id with add()).
    virtual Claimed<bool> claimAndAdd(const NonceClaim& claim, SeenNonces& nonces,
                                      const ScoreRecord& score) {
        const SeenNonces::Outcome outcome = claim.takeIn(nonces);
        if (outcome != SeenNonces::Outcome::Fresh) return {outcome, false};
        return {outcome, add(score)};
    }
    virtual Claimed<std::optional<ScoreRecord>> claimAndUpdate(const NonceClaim& claim,
                                                               SeenNonces& nonces,
                                                               const std::string& id,
                                                               std::int64_t value) {
        const SeenNonces::Outcome outcome = claim.takeIn(nonces);
        if (outcome != SeenNonces::Outcome::Fresh) return {outcome, std::nullopt};
        return {outcome, update(id, value)};
    }
    // The version, and the ranking of at most `limit` entries when the version is not
    // `knownVersion` (empty: none known).
    virtual Claimed<RankingRead> claimAndRead(const NonceClaim& claim, SeenNonces& nonces,
                                              const std::string& game, int limit,
                                              const std::string& knownVersion) {
        const SeenNonces::Outcome outcome = claim.takeIn(nonces);
        if (outcome != SeenNonces::Outcome::Fresh) return {outcome, {}};
        RankingRead read{version(game), std::nullopt};
        if (read.version != knownVersion) read.ranking = ranking(game, limit);
        return {outcome, std::move(read)};
    }
};

}  // namespace brainlure::server
