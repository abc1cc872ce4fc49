// The global leaderboard: entries made and updated, rankings in order, and the signature every
// request must carry; each kept in the server's own store and in Redis.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/RedisProcess.h"
#include "tests/server/ServerHarness.h"

namespace brainlure::server_testing {
namespace {

// Runs each test twice, once for each BackEnd value, against a server reached over HTTP through
// httplib. The fixture's set-up picks the store, and the tests then submit, update and rank scores
// through shared helpers that hand back a Reply with its status and parsed body. Ids returned by
// submissions carry a test forward: updates are addressed by them, and later rankings are compared
// with them. Tests that expect a refusal also read the board afterwards where a wrong acceptance
// would show. Entries in a ranking are compared in order, so the order of submissions inside a
// test matters.
enum class BackEnd { Sqlite, Redis };

class LeaderboardTest : public ServerTest, public ::testing::WithParamInterface<BackEnd> {
protected:
    // The Redis process and the option that names it must be in place before the base set-up runs,
    // so this override calls the base last. In the Sqlite runs options_ is left as it was.
    void SetUp() override {
        if (GetParam() == BackEnd::Redis) {
            redis_ = std::make_unique<RedisProcess>();
            options_ = {"--leaderboard", redis_->url(3)};
        }
        ServerTest::SetUp();
    }

    // Null in the Sqlite runs. GoogleTest builds a new fixture for each test, so no two Redis
    // tests share this object.
    std::unique_ptr<RedisProcess> redis_;
};

// The lambda gives the runs readable names, ending in /Sqlite or /Redis where GoogleTest would
// otherwise put /0 and /1. Such names must be unique and may hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(EachBackEnd, LeaderboardTest,
                         ::testing::Values(BackEnd::Sqlite, BackEnd::Redis), [](const auto& info) {
                             return info.param == BackEnd::Sqlite ? "Sqlite" : "Redis";
                         });

TEST_P(LeaderboardTest, ASubmittedScoreIsAnEntryWithAnIdThatUpdatesKeep) {
    httplib::Client client = server_.client();
    Reply made = submitScore(client, "Alex Camilleri", 42);
    EXPECT_EQ(made.status, 201);
    EXPECT_EQ(made.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(made.body["game"], "Brainlure");
    // A reference into made.body, so made has to outlive it.
    json& entry = made.body["score"];
    EXPECT_EQ(entry["user"], "Alex Camilleri");
    EXPECT_EQ(entry["value"], 42);
    // Fatal on purpose: turning a value that is not a string into std::string on the next line
    // would throw.
    ASSERT_TRUE(entry["id"].is_string());
    const std::string id = entry["id"];
    EXPECT_FALSE(id.empty());

    Reply updated = updateScore(client, id, 57);
    EXPECT_EQ(updated.status, 200);
    // Compares the whole body, so a missing, extra or renamed field fails the test, not just a
    // wrong value. The order of the keys does not matter.
    EXPECT_EQ(updated.body,
              json({{"game", "Brainlure"},
                    {"score", {{"user", "Alex Camilleri"}, {"value", 57}, {"id", id}}}}));

    // An update sets the value, lower ones too; the entry stays one entry.
    EXPECT_EQ(updateScore(client, id, 3).body["score"]["value"], 3);
    Reply ranking = rankings(client);
    // The additional pair of braces makes "ranking" an array with one object in it. A second entry
    // left behind by either update would fail here.
    EXPECT_EQ(ranking.body,
              json({{"game", "Brainlure"},
                    {"ranking", {{{"user", "Alex Camilleri"}, {"value", 3}, {"id", id}}}}}));

    // The same user and value once more still make a new entry with a new id: submissions are not
    // merged by name.
    Reply second = submitScore(client, "Alex Camilleri", 42);
    EXPECT_NE(second.body["score"]["id"], id);
}

TEST_P(LeaderboardTest, UpdatingAnUnknownIdIsNotFound) {
    httplib::Client client = server_.client();
    submitScore(client, "Maria", 10);
    // The last id is SQL text in percent-encoding. If it became part of a statement, the update
    // could reach Maria's entry, and the check after the loop would find 99 in place of 10.
    for (const std::string id : {"0123456789abcdef01234567", "nope", "%27%20OR%201%3D1--"}) {
        SCOPED_TRACE(id);
        Reply reply = updateScore(client, id, 99);
        EXPECT_EQ(reply.status, 404);
        json& error = reply.body["error"];
        EXPECT_TRUE(error["message"].is_string() && error["code"].is_string() &&
                    error["details"].is_string())
            << reply.body;
    }
    EXPECT_EQ(rankings(client).body["ranking"][0]["value"], 10);
}

// An update finds its entry's game by the id alone, whatever the game is called: one byte or
// the longest allowed, digits and line breaks in it, one game's name the start of another's.
TEST_P(LeaderboardTest, AnUpdateMovesTheEntryOnItsOwnGamesBoardWhateverTheGameIsCalled) {
    httplib::Client client = server_.client();
    const std::vector<std::string> games{
        "G", "GG", "12", "07\nBoard 12\n", "Ġħ Maltese", std::string(63, 'x') + "9"};
    // Runs parallel to games: ids[i] is the entry made for games[i].
    std::vector<std::string> ids;
    for (const std::string& game : games) {
        Reply made = submitScore(client, "Maria", 10, game);
        ASSERT_EQ(made.status, 201) << game;
        ids.push_back(made.body["score"]["id"]);
    }
    for (std::size_t i = 0; i < games.size(); ++i) {
        SCOPED_TRACE(games[i]);
        // Each game gets a value of its own, 20 to 25, so a mix-up can be told from the number:
        // "12" is at index 2 and must end at 22, while "GG" must end at 21.
        Reply updated = updateScore(client, ids[i], 20 + static_cast<int>(i));
        ASSERT_EQ(updated.status, 200);
        EXPECT_EQ(updated.body["game"], games[i]);
        EXPECT_EQ(updated.body["score"]["user"], "Maria");
    }
    // Percent-encodes a name for the query: letters and digits stay, any other byte becomes % and
    // two hex digits. "07\nBoard 12\n" turns into "07%0ABoard%2012%0A".
    const auto inQuery = [](const std::string& game) {
        std::string encoded;
        // The bytes must be unsigned. A negative char is not a valid argument for isalnum, and
        // %02X would print it with leading F digits that do not fit the buffer, which would spoil
        // names such as the Maltese one.
        for (const unsigned char c : game) {
            // Room for the percent sign, two digits and the closing zero.
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : escape;
        }
        return encoded;
    };
    // A second loop, so that the boards are read only after all updates are done. An update that
    // also touched the board of an earlier game would go unnoticed if each board were read
    // straight after its own update.
    for (std::size_t i = 0; i < games.size(); ++i) {
        SCOPED_TRACE(games[i]);
        EXPECT_EQ(rankings(client, inQuery(games[i])).body["ranking"],
                  json::array(
                      {{{"user", "Maria"}, {"value", 20 + static_cast<int>(i)}, {"id", ids[i]}}}));
    }
}

// Highest value first; of equal values the entry made earlier, whatever was updated since.
TEST_P(LeaderboardTest, RankingsPutTheHighestFirstAndTheOlderOfEqualValues) {
    httplib::Client client = server_.client();
    // Keeps the id under the user's name, which works because no name is submitted twice to this
    // map.
    std::map<std::string, std::string> ids;
    for (const auto& [user, value] : std::vector<std::pair<std::string, int>>{
             {"Anna", 50}, {"Ben", 80}, {"Carl", 50}, {"Dora", 80}, {"Emma", 10}}) {
        ids[user] = submitScore(client, user, value).body["score"]["id"];
    }
    // Ben and Dora share 80 and Anna and Carl share 50; in both pairs the one submitted first
    // leads.
    EXPECT_EQ(rankedUsers(rankings(client)),
              (std::vector<std::string>{"Ben", "Dora", "Anna", "Carl", "Emma"}));

    updateScore(client, ids["Emma"], 80);  // the newest entry joins the top: it ranks after
    updateScore(client, ids["Anna"], 80);  // the oldest entry joins the top: it ranks first
    // Four entries now hold 80 and rank in the order they were made: Anna, Ben, Dora, Emma.
    // Ordering ties by the time of the update would put Emma before Anna and both behind Dora.
    EXPECT_EQ(rankedUsers(rankings(client)),
              (std::vector<std::string>{"Anna", "Ben", "Dora", "Emma", "Carl"}));

    // Another game's board is its own.
    submitScore(client, "Fred", 1000, "Mathlure");
    // Fred's 1000 beats every other value, so he would head the first game's board if the two were
    // mixed. The next check shows that board unchanged.
    EXPECT_EQ(rankedUsers(rankings(client, "Mathlure")), std::vector<std::string>{"Fred"});
    EXPECT_EQ(rankedUsers(rankings(client)),
              (std::vector<std::string>{"Anna", "Ben", "Dora", "Emma", "Carl"}));
}

TEST_P(LeaderboardTest, RankingsHoldTheTopHundred) {
    httplib::Client client = server_.client();
    // Submitted from lowest to highest, so a board that merely kept the first hundred entries
    // would hold 1 to 100 and fail below.
    for (int value = 1; value <= 105; ++value) {
        ASSERT_EQ(submitScore(client, "Player " + std::to_string(value), value).status, 201);
    }
    Reply ranking = rankings(client);
    ASSERT_EQ(ranking.body["ranking"].size(), 100u);
    EXPECT_EQ(ranking.body["ranking"].front()["value"], 105);
    // The hundred best of 105 values run from 105 down to 6; the entries with 1 to 5 are left out.
    EXPECT_EQ(ranking.body["ranking"].back()["value"], 6);
    // A game with no scores has an empty array for its ranking, not null or a missing field.
    EXPECT_EQ(rankings(client, "Nobody").body["ranking"], json::array());
}

TEST_P(LeaderboardTest, RefusesBodiesThatAreNotAScore) {
    httplib::Client client = server_.client();
    // One good entry serves two ends: the PUT cases need an id that exists, or they could be
    // answered as unknown, and its value shows at the end that nothing got through.
    const std::string id = submitScore(client, "Maria", 10).body["score"]["id"];
    // Each request is written as method, one space and target. The bodies go wrong in one way at a
    // time: not JSON, not an object, a value that is missing, text, a fraction, negative or huge,
    // and a user or game that is empty, of the wrong type or absent. The last case has no body and
    // lacks the game in its query.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"POST /leaderboard/scores", "not json"},
        {"POST /leaderboard/scores", "[]"},
        {"POST /leaderboard/scores", R"({"game":"Brainlure","user":"Ann"})"},
        {"POST /leaderboard/scores", R"({"game":"Brainlure","user":"Ann","value":"12"})"},
        {"POST /leaderboard/scores", R"({"game":"Brainlure","user":"Ann","value":1.5})"},
        {"POST /leaderboard/scores", R"({"game":"Brainlure","user":"Ann","value":-1})"},
        {"POST /leaderboard/scores", R"({"game":"Brainlure","user":"Ann","value":1e300})"},
        {"POST /leaderboard/scores", R"({"game":"Brainlure","user":"","value":1})"},
        {"POST /leaderboard/scores", R"({"game":"Brainlure","user":7,"value":1})"},
        {"POST /leaderboard/scores", R"({"user":"Ann","value":1})"},
        {"PUT /leaderboard/scores/" + id, R"({"value":"high"})"},
        {"PUT /leaderboard/scores/" + id, R"({})"},
        {"GET /leaderboard/rankings", ""},
    };
    for (const auto& [request, body] : cases) {
        SCOPED_TRACE(request + " " + body);
        // Cut at the first space: "PUT /leaderboard/scores/..." gives "PUT" here and the rest as
        // the target below.
        const std::string method = request.substr(0, request.find(' '));
        const std::string target = request.substr(request.find(' ') + 1);
        // Signed over exactly what is sent. With a bad signature these requests would be refused
        // with 401 before they could show the 400 expected here.
        const httplib::Headers headers = signedHeaders(method, target, body);
        Reply reply =
            replyOf(method == "POST"  ? client.Post(target, headers, body, "application/json")
                    : method == "PUT" ? client.Put(target, headers, body, "application/json")
                                      : client.Get(target, headers));
        EXPECT_EQ(reply.status, 400);
        EXPECT_TRUE(reply.body["error"]["details"].is_string() &&
                    !reply.body["error"]["details"].get<std::string>().empty())
            << reply.body;
    }
    // Still one entry at its old value: no refused POST added one, and neither PUT moved it.
    EXPECT_EQ(rankings(client).body["ranking"].size(), 1u);
    EXPECT_EQ(rankings(client).body["ranking"][0]["value"], 10);
}

// Each case signs one thing and sends another, or leaves a part out. All are refused alike,
// and none changes the board.
TEST_P(LeaderboardTest, RefusesEveryRequestThatIsNotSignedRight) {
    httplib::Client client = server_.client();
    const std::string body = R"({"game":"Brainlure","user":"Mallory","value":999})";
    const std::string target = "/leaderboard/scores";
    // The defaults describe a rightly signed request, so a case names only the part it changes.
    // The signed fields go into the signature alone; what is sent stays the same target, body and
    // method for all cases.
    struct Case {
        const char* what;
        Signing signing;
        std::string signedTarget = "/leaderboard/scores";
        std::string signedBody = R"({"game":"Brainlure","user":"Mallory","value":999})";
        std::string signedMethod = "POST";
        std::optional<std::string> sentNonce;  // replaces the signed one
        int status = 401;
    };
    // The times bracket the window from both sides: 60 seconds back and 240 ahead are accepted,
    // 330 either way is not. The half minute beyond five minutes leaves room for the time a
    // request takes. The two accepted cases also show that the request itself is good, so the
    // refusals come from what each case changed.
    const std::vector<Case> cases = {
        {.what = "no key", .signing = {.key = std::nullopt}},
        {.what = "an empty key", .signing = {.key = ""}},
        {.what = "a wrong key", .signing = {.key = std::string(64, 'b')}},
        {.what = "the key in capitals",
         .signing = {.key = "A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F90"}},
        {.what = "a wrong secret", .signing = {.secret = std::string(64, 'c')}},
        {.what = "the key as the secret", .signing = {.secret = kAppKey}},
        {.what = "a time well over five minutes old", .signing = {.timeOffset = -330}},
        {.what = "a time an hour old", .signing = {.timeOffset = -3600}},
        {.what = "a time well over five minutes ahead", .signing = {.timeOffset = 330}},
        {.what = "a changed body",
         .signing = {},
         .signedBody = R"({"game":"Brainlure","user":"Mallory","value":1})"},
        {.what = "a changed path",
         .signing = {},
         .signedTarget = "/leaderboard/rankings?game=Brainlure"},
        {.what = "a changed method", .signing = {}, .signedMethod = "PUT"},
        {.what = "no signature", .signing = {.signature = ""}},
        {.what = "a signature of another request",
         .signing = {.signature = hmacHex(kSecretKey, "GET\n/\n0\n")}},
        {.what = "no nonce", .signing = {.nonce = ""}},
        {.what = "a short nonce", .signing = {.nonce = "0123456789abcdef"}},
        {.what = "a nonce in capitals", .signing = {.nonce = std::string(32, 'A')}},
        {.what = "a nonce that is not hexadecimal", .signing = {.nonce = std::string(32, 'g')}},
        {.what = "another nonce than signed", .signing = {}, .sentNonce = randomNonce()},
        {.what = "a time a minute old", .signing = {.timeOffset = -60}, .status = 201},
        {.what = "a time four minutes ahead", .signing = {.timeOffset = 240}, .status = 201},
    };
    // Collects the bodies of the refusals. Equal ones fall together, so one element at the end
    // means they were all the same.
    std::set<std::string> refusals;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Headers headers =
            signedHeaders(c.signedMethod, c.signedTarget, c.signedBody, c.signing);
        // An empty signature in a case means no header at all, so the header is taken out after
        // signing.
        if (c.signing.signature && c.signing.signature->empty())
            headers.erase("X-Brainlure-Signature");
        if (c.sentNonce) {
            // httplib::Headers can hold a name more than once, so emplace alone would send both
            // nonces. The swap comes after signing, which leaves the signature made over the old
            // one.
            headers.erase("X-Brainlure-Nonce");
            headers.emplace("X-Brainlure-Nonce", *c.sentNonce);
        }
        const auto result = client.Post(target, headers, body, "application/json");
        Reply reply = replyOf(result);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 401) {
            EXPECT_EQ(reply.body["error"]["code"], "unauthorized");
            // Without a response the result is empty and cannot be read. The empty text added
            // instead would count as a second kind of refusal.
            refusals.insert(result ? result->body : "");
        }
    }
    EXPECT_EQ(refusals.size(), 1u) << "the refusals must not say which part failed";
    // Just the two cases that expect 201 left an entry.
    EXPECT_EQ(rankings(client).body["ranking"].size(), 2u);
}

TEST_P(LeaderboardTest, TheSignatureCoversTheQueryAndEveryAddressUnderTheBoard) {
    httplib::Client client = server_.client();
    submitScore(client, "Maria", 10);
    const std::string asked = "/leaderboard/rankings?game=Brainlure";
    struct Case {
        const char* what;
        std::string sent;
        httplib::Headers headers;
        int status;
    };
    // The last two cases fix the order of the checks: an unknown address gives 401 while the
    // request is unsigned and 404 only once it is signed, so a caller without the keys cannot
    // learn which addresses exist.
    const std::vector<Case> cases = {
        {"signed as sent", asked, signedHeaders("GET", asked, ""), 200},
        {"another game than signed", "/leaderboard/rankings?game=Other",
         signedHeaders("GET", asked, ""), 401},
        {"the query left out of the signature", asked,
         signedHeaders("GET", "/leaderboard/rankings", ""), 401},
        {"a body signed that was not sent", asked, signedHeaders("GET", asked, "{}"), 401},
        {"an unknown address, unsigned", "/leaderboard/everything", {}, 401},
        {"an unknown address, signed", "/leaderboard/everything",
         signedHeaders("GET", "/leaderboard/everything", ""), 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(replyOf(client.Get(c.sent, c.headers)).status, c.status);
    }
}

// Many clients at once: every entry is kept, each under an id of its own.
TEST_P(LeaderboardTest, KeepsEveryEntryOfClientsSubmittingAtOnce) {
    constexpr int kClients = 8;
    constexpr int kEach = 10;
    // Sized before the threads start. Each thread appends only to its own inner vector and the
    // outer one does not change, so no lock is needed.
    std::vector<std::vector<std::string>> ids(kClients);
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        // c is captured by value because the loop goes on changing it; the rest is shared by
        // reference and lives until after the joins.
        threads.emplace_back([&, c] {
            httplib::Client client = server_.client();
            for (int i = 0; i < kEach; ++i) {
                // Gives every submission a different value: client 0 sends 0 to 9, client 7 sends
                // 70 to 79.
                Reply reply = submitScore(client, "Player " + std::to_string(c), c * kEach + i);
                ids[c].push_back(scoreIdOf(reply));
            }
        });
    }
    // All threads must have ended before ids is read.
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> distinct;
    for (const auto& list : ids) distinct.insert(list.begin(), list.end());
    // An empty id is no entry, so it must not count as one of the distinct ids.
    distinct.erase("");
    EXPECT_EQ(distinct.size(), std::size_t{kClients * kEach});
    httplib::Client client = server_.client();
    Reply ranking = rankings(client);
    // 8 times 10 is 80 entries, below the hundred a ranking holds, so none can be missing because
    // of that limit.
    ASSERT_EQ(ranking.body["ranking"].size(), std::size_t{kClients * kEach});
    // The highest value is 7 * 10 + 9 = 79, one less than the number of entries.
    EXPECT_EQ(ranking.body["ranking"][0]["value"], kClients * kEach - 1);
}

}  // namespace
}  // namespace brainlure::server_testing
