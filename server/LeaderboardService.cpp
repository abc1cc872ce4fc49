/*
 * Serves signed requests that add scores, change them by id and read a game's ranking. signedOnly
 * checks the signature and runs the handler with a PendingNonce; the handler validates its input
 * first and only then hands the claim to the board. If it stops earlier, signedOnly takes the
 * nonce afterwards and may replace the answer. Helpers that return an optional have already
 * written the refusal when they return nothing, so callers just return. Threads share the encoded
 * rankings under rankingsMutex_, which is not held during board calls.
 */
#include "server/LeaderboardService.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "server/Clock.h"
#include "server/Replies.h"
#include "server/Tokens.h"

namespace brainlure::server {
using nlohmann::json;

namespace {

// Two hex digits for each byte make the 24 characters RedisScoreBoard demands of an id; it throws
// for another length, so the two must change together.
constexpr std::size_t kScoreIdBytes = 12;
// Counted in bytes, and within the 99 that RedisScoreBoard can store, since it writes a game's
// length in two digits.
constexpr std::size_t kLongestGame = 64;
constexpr std::size_t kLongestUser = 200;
// The largest whole number every JSON reader keeps exactly.
constexpr std::int64_t kLargestValue = (std::int64_t{1} << 53) - 1;

json entryJson(const ScoreRecord& score) {
    return {{"user", score.user}, {"value", score.value}, {"id", score.id}};
}

void badRequest(HttpResponse& response, const std::string& details) {
    replyLeaderboardError(response, 400, "The request is not understood", "bad_request", details);
}

// The request's JSON object, or a 400 answer and nothing.
std::optional<json> objectBody(const HttpRequest& request, HttpResponse& response) {
    // With exceptions off, malformed text gives a discarded value, which is no object, so the one
    // check below covers both cases.
    json body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
        badRequest(response, "the body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

// A name field of 1 to `longest` bytes, or a 400 answer and nothing.
std::optional<std::string> nameField(const json& body, const char* field, std::size_t longest,
                                     HttpResponse& response) {
    const auto found = body.find(field);
    if (found == body.end() || !found->is_string() ||
        found->get_ref<const std::string&>().empty() ||
        found->get_ref<const std::string&>().size() > longest) {
        badRequest(response, std::string(field) + " must be a text of 1 to " +
                                 std::to_string(longest) + " bytes");
        return std::nullopt;
    }
    return found->get<std::string>();
}

// The score's value: a whole number from 0 up, or a 400 answer and nothing.
std::optional<std::int64_t> valueField(const json& body, HttpResponse& response) {
    const auto found = body.find("value");
    // The parser keeps whole numbers without a minus sign as unsigned, so they are compared as
    // such: 18446744073709551615 read as signed would turn into -1. 9007199254740991 passes,
    // 9007199254740992 does not, and 5.0 is refused as a floating-point number.
    if (found == body.end() || !found->is_number_integer() ||
        (found->is_number_unsigned() &&
         found->get<std::uint64_t>() > std::uint64_t(kLargestValue)) ||
        (!found->is_number_unsigned() &&
         (found->get<std::int64_t>() < 0 || found->get<std::int64_t>() > kLargestValue))) {
        badRequest(response,
                   "value must be a whole number from 0 to " + std::to_string(kLargestValue));
        return std::nullopt;
    }
    return found->get<std::int64_t>();
}

void refuseUnsigned(HttpResponse& response) {
    // A copied request is refused as any other that is not signed right, saying nothing more.
    replyLeaderboardError(response, 401, "The request is not signed for this leaderboard",
                          "unauthorized", "");
}

// Writes the refusal of a nonce that is not Fresh; false for a Fresh one.
bool refusedNonce(SeenNonces::Outcome outcome, HttpResponse& response) {
    switch (outcome) {
        case SeenNonces::Outcome::Fresh:
            return false;
        case SeenNonces::Outcome::Replayed:
            refuseUnsigned(response);
            return true;
        case SeenNonces::Outcome::Full:
            response.setHeader("Retry-After", "1");
            replyLeaderboardError(response, 503, "The leaderboard is busy: try again",
                                  "unavailable", "");
            return true;
    }
    return true;
}

}  // namespace

// The board and the nonces are kept by reference, so they must outlive this service.
LeaderboardService::LeaderboardService(ScoreBoard& board, SeenNonces& nonces,
                                       RequestSignature signature)
    : board_(board), nonces_(nonces), signature_(std::move(signature)) {}

// The returned function keeps `this`, so the service must live as long as that function can be
// called.
HttpHandler LeaderboardService::signedOnly(Handler handler) const {
    return
        [this, handler = std::move(handler)](const HttpRequest& request, HttpResponse& response) {
            const std::string key = request.header("X-Brainlure-Key");
            const std::string time = request.header("X-Brainlure-Time");
            const std::string nonce = request.header("X-Brainlure-Nonce");
            const std::string signature = request.header("X-Brainlure-Signature");
            const SignedRequest signedRequest{request.method, request.target, request.body, key,
                                              time,           nonce,          signature};
            // One reading of the clock serves both the signature check and the claim, so the two
            // agree on the time.
            const std::int64_t now = unixSeconds();
            std::int64_t sentAt = 0;
            if (!signature_.accepts(signedRequest, now, sentAt)) {
                refuseUnsigned(response);
                return;
            }
            // A copy of this request would pass the signature until sentAt + the allowed skew.
            PendingNonce pending{{nonce, sentAt + RequestSignature::kAllowedSkew.count(), now}};
            handler(request, response, pending);
            // A request the board was not asked about (a bad one, or an unknown path) is answered
            // only once its nonce is taken, as any other.
            if (!pending.taken) {
                const SeenNonces::Outcome outcome = pending.claim.takeIn(nonces_);
                if (outcome != SeenNonces::Outcome::Fresh) {
                    // The handler has already written its 400 or 404 here, so that answer is wiped
                    // before the refusal goes in its place.
                    response = HttpResponse{};
                    refusedNonce(outcome, response);
                }
            }
        };
}

void LeaderboardService::addRoutes(Router& server) {
    using Request = HttpRequest;
    using Response = HttpResponse;
    server.post("/leaderboard/scores",
                signedOnly([this](const Request& request, Response& response, PendingNonce& nonce) {
                    submit(request, response, nonce);
                }));
    server.put(R"(/leaderboard/scores/([^/]+))",
               signedOnly([this](const Request& request, Response& response, PendingNonce& nonce) {
                   update(request, response, nonce);
               }));
    server.get("/leaderboard/rankings",
               signedOnly([this](const Request& request, Response& response, PendingNonce& nonce) {
                   rankings(request, response, nonce);
               }));
    // Anything else here is signed too before it is told there is nothing.
    const HttpHandler unknown = signedOnly([](const Request&, Response& response, PendingNonce&) {
        replyLeaderboardError(response, 404, "There is nothing here", "not_found", "");
    });
    // Covers /leaderboard itself and everything below it, the three paths above included, so it is
    // registered after them. The handler leaves its nonce alone, and signedOnly takes it.
    const char* const anyPath = R"(/leaderboard(/.*)?)";
    server.get(anyPath, unknown);
    server.post(anyPath, unknown);
    server.put(anyPath, unknown);
    server.del(anyPath, unknown);
    server.patch(anyPath, unknown);
}

// The fields are checked in turn and the first bad one is answered; none of these early exits
// takes the nonce.
void LeaderboardService::submit(const HttpRequest& request, HttpResponse& response,
                                PendingNonce& nonce) {
    const auto body = objectBody(request, response);
    if (!body) return;
    const auto game = nameField(*body, "game", kLongestGame, response);
    if (!game) return;
    const auto user = nameField(*body, "user", kLongestUser, response);
    if (!user) return;
    const auto value = valueField(*body, response);
    if (!value) return;

    ScoreRecord score{randomHex(kScoreIdBytes), *game, *user, *value};
    const Claimed<bool> added = board_.claimAndAdd(nonce.take(), nonces_, score);
    if (refusedNonce(added.nonce, response)) return;
    // A false result means the id was already in use while the nonce has been spent, so the
    // retries go through plain add: claiming the same nonce again would come back as Replayed.
    // Each try draws a new id, and the answer shows the one that was stored.
    if (!added.result) {
        do score.id = randomHex(kScoreIdBytes);
        while (!board_.add(score));
    }
    replyJson(response, 201, {{"game", score.game}, {"score", entryJson(score)}});
}

void LeaderboardService::update(const HttpRequest& request, HttpResponse& response,
                                PendingNonce& nonce) {
    const auto body = objectBody(request, response);
    if (!body) return;
    const auto value = valueField(*body, response);
    if (!value) return;
    const std::string id = request.matches[1];
    // RedisScoreBoard takes the nonce before it looks for the id, so an unknown id uses it up as
    // well: the first request gets 404, an exact copy 401.
    const Claimed<std::optional<ScoreRecord>> score =
        board_.claimAndUpdate(nonce.take(), nonces_, id, *value);
    if (refusedNonce(score.nonce, response)) return;
    if (!score.result) {
        replyLeaderboardError(response, 404, "There is no score with this id", "not_found",
                              "no score entry has the id given in the path");
        return;
    }
    replyJson(response, 200, {{"game", score.result->game}, {"score", entryJson(*score.result)}});
}

void LeaderboardService::rankings(const HttpRequest& request, HttpResponse& response,
                                  PendingNonce& nonce) {
    const std::string game = request.param("game");
    if (game.empty() || game.size() > kLongestGame) {
        badRequest(response, "the query must name the game: ?game=NAME");
        return;
    }
    const auto body = encodedRanking(game, nonce.take(), response);
    if (!body) return;
    response.status = 200;
    response.setContent(*body, kJsonType);
}

std::shared_ptr<const std::string> LeaderboardService::encodedRanking(const std::string& game,
                                                                      const NonceClaim& claim,
                                                                      HttpResponse& response) {
    // Stays empty for a game not kept here. RedisScoreBoard gives "0" for a game without a
    // version, which differs from the empty text, so the ranking is then read and the null body is
    // not returned.
    EncodedRanking known;
    {
        // Held only to copy the entry; the shared pointer keeps the body alive even if another
        // thread clears the map meanwhile.
        std::lock_guard lock(rankingsMutex_);
        const auto kept = rankings_.find(game);
        if (kept != rankings_.end()) known = kept->second;
    }
    // The version comes with the claim, so a change made through any server is seen at once;
    // the ranking is read only when the version moved, and never older than its version.
    Claimed<RankingRead> read =
        board_.claimAndRead(claim, nonces_, game, kLongestRanking, known.version);
    if (refusedNonce(read.nonce, response)) return nullptr;
    if (!read.result.ranking) return known.body;
    json ranking = json::array();
    for (const ScoreRecord& score : *read.result.ranking) ranking.push_back(entryJson(score));
    auto body = std::make_shared<const std::string>(
        jsonText({{"game", game}, {"ranking", std::move(ranking)}}));
    // Threads may encode the same game at once, and the last to write wins. If that leaves an
    // older version here, it differs from the board's at the next request and the ranking is read
    // again.
    std::lock_guard lock(rankingsMutex_);
    // With 1024 games kept, one more empties the whole map and starts it again, while replacing a
    // game already kept clears nothing.
    if (rankings_.size() >= kMostKeptRankings && !rankings_.contains(game)) rankings_.clear();
    rankings_[game] = {std::move(read.result.version), body};
    return body;
}

}  // namespace brainlure::server
