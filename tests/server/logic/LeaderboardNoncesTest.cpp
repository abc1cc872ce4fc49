// The leaderboard's nonces in-process, on the way a board that keeps no nonces of its own takes
// them (the server's memory first, then the board): a copied request and one whose nonce cannot
// be remembered are refused without the board being asked anything, whatever the request.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/LeaderboardService.h"
#include "server/MemoryNonces.h"
#include "tests/support/Signing.h"

namespace brainlure::server {
namespace {

using nlohmann::json;

const std::string kAppKey = "c1bee4cfdc6c43be43a864ee6d81147c4395dab78e4ff8071310dd4435edf67e";
// This key goes into the signature and into no header; signedRequest sends the other key in the
// open.
const std::string kSecretKey = "2f13c2b25d855d3352e38625c81395f4dd6139b77ab7fc0235e15981339e444f";
// The board's first entry and the path of the update share this id. If they differed, update()
// would find no entry and the PUT could not give its 200.
const std::string kKnownId = "00112233445566778899aabb";

// A board in memory that counts every call made of it.
class CountingBoard final : public ScoreBoard {
public:
    CountingBoard() { entries.push_back({kKnownId, "Brainlure", "Ann", 5}); }

    bool add(const ScoreRecord& score) override {
        // The count goes up before anything else in all four methods, so a call that finds or
        // changes nothing is seen too.
        ++calls;
        entries.push_back(score);
        return true;
    }
    std::optional<ScoreRecord> update(const std::string& id, std::int64_t value) override {
        ++calls;
        for (ScoreRecord& entry : entries) {
            if (entry.id != id) continue;
            entry.value = value;
            return entry;
        }
        return std::nullopt;
    }
    // The game and the limit are ignored, because the tests look at the status of a ranking and
    // not at its order.
    std::vector<ScoreRecord> ranking(const std::string&, int) override {
        ++calls;
        return entries;
    }
    std::string version(const std::string&) override {
        ++calls;
        return std::to_string(entries.size());
    }

    std::vector<ScoreRecord> entries;
    int calls = 0;
};

struct Request {
    const char* what;
    std::string method;
    std::string target;
    std::string body;
    int status;  // with a fresh nonce
};

// The bad body and the unknown path are here because the nonce has to be checked before either is
// looked at. FullNoncesTest takes the ranking by its index, 2, so the order matters.
const std::vector<Request> kRequests = {
    {"a submission", "POST", "/leaderboard/scores",
     R"({"game":"Brainlure","user":"Ben","value":7})", 201},
    {"an update", "PUT", "/leaderboard/scores/" + kKnownId, R"({"value":9})", 200},
    {"a ranking", "GET", "/leaderboard/rankings?game=Brainlure", "", 200},
    {"a bad body", "POST", "/leaderboard/scores", R"({"game":"Brainlure"})", 400},
    {"an unknown path", "GET", "/leaderboard/nothing", "", 404},
};

HttpRequest signedRequest(const Request& sent, const std::string& nonce) {
    HttpRequest request;
    request.method = sent.method;
    request.target = sent.target;
    const std::size_t question = sent.target.find('?');
    // "/leaderboard/rankings?game=Brainlure" is split into the path "/leaderboard/rankings" and
    // the query "game=Brainlure". Without a question mark, substr gets npos as its length and
    // takes the whole target.
    request.path = sent.target.substr(0, question);
    if (question != std::string::npos) request.query = sent.target.substr(question + 1);
    request.body = sent.body;
    const std::string time = std::to_string(testing::secondsNow());
    // The header and the signature must hold the same time and nonce, so both are made once and
    // used twice. The signature covers the whole target, query included.
    request.headers = {
        {"X-Brainlure-Key", kAppKey},
        {"X-Brainlure-Time", time},
        {"X-Brainlure-Nonce", nonce},
        {"X-Brainlure-Signature",
         RequestSignature::sign(kSecretKey, sent.method, sent.target, time, nonce, sent.body)},
    };
    return request;
}

class LeaderboardNoncesTest : public ::testing::Test {
protected:
    explicit LeaderboardNoncesTest(std::size_t capacity = MemoryNonces::kDefaultCapacity)
        : nonces_(capacity) {
        service_.addRoutes(routes_);
    }

    // Each call signs anew with the current time, so a second send of the same nonce is valid in
    // all but the nonce, even if a second has passed. dispatch must return true for the unknown
    // path as well: its 404 comes from a route and not from the lack of one.
    HttpResponse send(const Request& sent, const std::string& nonce) {
        HttpRequest request = signedRequest(sent, nonce);
        HttpResponse response;
        EXPECT_TRUE(routes_.dispatch(request, response));
        return response;
    }

    CountingBoard board_;
    MemoryNonces nonces_;
    // Members are built in the order of their declaration, so the board and the nonces must stand
    // above the service that is given them.
    LeaderboardService service_{board_, nonces_, RequestSignature(kAppKey, kSecretKey)};
    Router routes_;
};

std::string errorCode(const HttpResponse& response) {
    // With exceptions turned off, a malformed body gives a discarded value, which is no object,
    // and so an empty code. An object has to hold "error", since a const json cannot add a missing
    // key.
    const json body = json::parse(response.body, nullptr, false);
    return body.is_object() ? body["error"].value("code", "") : "";
}

TEST_F(LeaderboardNoncesTest, ACopyIsRefusedWithoutTheBoardBeingAsked) {
    for (const Request& sent : kRequests) {
        SCOPED_TRACE(sent.what);
        const std::string nonce = testing::randomNonce();
        EXPECT_EQ(send(sent, nonce).status, sent.status);
        // The count is taken after the first send, so that the calls of the accepted request do
        // not hide one made for the copy.
        const int calls = board_.calls;
        const HttpResponse copy = send(sent, nonce);
        EXPECT_EQ(copy.status, 401);
        EXPECT_EQ(errorCode(copy), "unauthorized");
        EXPECT_EQ(board_.calls, calls);
    }
    // The seeded entry and one submission make two; a copy that got through would have made three.
    EXPECT_EQ(board_.entries.size(), 2u);
    EXPECT_EQ(board_.entries[0].value, 9);
}

// Room for one nonce, taken before the requests are sent.
class FullNoncesTest : public LeaderboardNoncesTest {
protected:
    FullNoncesTest() : LeaderboardNoncesTest(1) {}
};

TEST_F(FullNoncesTest, ARequestWhoseNonceCannotBeRememberedIsBusyAndChangesNothing) {
    // This ranking takes the one place there is, so none of the fresh nonces below can be
    // remembered.
    EXPECT_EQ(send(kRequests[2], testing::randomNonce()).status, 200);
    const int calls = board_.calls;
    for (const Request& sent : kRequests) {
        SCOPED_TRACE(sent.what);
        const HttpResponse busy = send(sent, testing::randomNonce());
        EXPECT_EQ(busy.status, 503);
        EXPECT_EQ(errorCode(busy), "unavailable");
        EXPECT_EQ(busy.headers, (HttpHeaders{{"Retry-After", "1"}}));
    }
    EXPECT_EQ(board_.calls, calls);
    EXPECT_EQ(board_.entries.size(), 1u);
}

}  // namespace
}  // namespace brainlure::server
