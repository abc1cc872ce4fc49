/*
 * Runs the signed leaderboard client over HTTP against a server living inside the test, and checks
 * what reaches that server as well as what comes back to the caller. A call returns before it has
 * a result; settle() then waits for the transfers and drains the task queue, where a success or
 * failure handler runs and fills an Outcome. Outcomes are therefore declared before the call and
 * read for results after settling or draining. A table of failure cases varies the server, the
 * clock or the secret under the same three calls. The last fixture wraps the client in tracing and
 * a network switch, sharing the base fixture's transport and queue.
 */
#include "platform/leaderboard/SignedLeaderboard.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "platform/curl/CurlHttp.h"
#include "platform/headless/HeadlessServices.h"
#include "tests/platform/leaderboard/LeaderboardServer.h"
#include "tests/support/SettleHttp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TraceFile.h"

namespace brainlure {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::kAppKey;
using testing::kSecretKey;
using testing::LeaderboardServer;

// What a call's handlers were told: exactly one of them should be, once.
struct Outcome {
    // Counted rather than flagged, so that a handler run twice shows as 2 and fails the checks for
    // exactly 1.
    int calls = 0;
    std::string game;
    std::vector<ScoreEntry> entries;
    std::optional<LeaderboardFailure> failure;
    // Where the last handler ran; compared with the draining thread to show that handlers do not
    // run on a thread of the transport.
    std::thread::id thread;

    bool done() const { return calls > 0; }
    // The handler captures this, so the Outcome must stay alive and in place until the queue has
    // been drained; a copy of it would not receive the result. A single entry is stored as a list
    // of one, so submit, update and ranking results can be checked alike.
    auto onEntry() {
        return [this](const std::string& g, const ScoreEntry& entry) {
            ++calls;
            game = g;
            entries = {entry};
            thread = std::this_thread::get_id();
        };
    }
    auto onRanking() {
        return [this](const std::string& g, const std::vector<ScoreEntry>& ranking) {
            ++calls;
            game = g;
            entries = ranking;
            thread = std::this_thread::get_id();
        };
    }
    // Leaves game and entries as they were, so after a failure alone they are still empty.
    Leaderboard::Failure onFailure() {
        return [this](const LeaderboardFailure& why) {
            ++calls;
            failure = why;
            thread = std::this_thread::get_id();
        };
    }
};

// Text for assertion messages, with the four failure fields in a row, for example "failed: no such
// score / not_found / 404 / score s404". It looks at failure alone; whether a handler ran at all
// is told by calls.
std::string describe(const Outcome& outcome) {
    if (!outcome.failure) return "succeeded";
    return "failed: " + outcome.failure->message + " / " + outcome.failure->appErrorCode + " / " +
           std::to_string(outcome.failure->httpErrorCode) + " / " + outcome.failure->details;
}

class SignedLeaderboardTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so queue_ exists before http_ although
    // this list leaves it out. The transport is given both files_ and queue_, hence http_ comes
    // last.
    SignedLeaderboardTest()
        : root_("brainlure-board"),
          files_(root_ / "documents", root_ / "temporary"),
          http_(std::make_unique<CurlHttp>(files_, queue_)) {}
    // Ends the transport while the queue and files it was given still exist. Members of a derived
    // fixture are already gone at this point.
    ~SignedLeaderboardTest() override { http_.reset(); }

    // Returns a client with its keys already set. The skew, in seconds, is added to the real time
    // at each reading of the clock: 330 stamps a request five and a half minutes into the future,
    // -330 as far into the past.
    std::unique_ptr<SignedLeaderboard> board(std::string url, std::int64_t skew = 0,
                                             std::string secret = kSecretKey) {
        auto board = std::make_unique<SignedLeaderboard>(
            *http_, queue_, std::move(url), [skew] { return testing::secondsNow() + skew; });
        board->configure(kAppKey, std::move(secret));
        return board;
    }

    // Calls made before one settle() may be under way together, so a test that relies on their
    // order settles after each of them.
    void settle() { testing::settle(*http_, queue_); }

    testing::TempFolder root_;
    Files files_;
    TaskQueue queue_;
    std::unique_ptr<CurlHttp> http_;
};

TEST_F(SignedLeaderboardTest, SubmitsUpdatesAndListsTheRankingAsTheServiceKeepsIt) {
    LeaderboardServer server;
    const auto leaderboard = board(server.url());
    Outcome maria, other;
    leaderboard->submitScore("Brainlure", "Maria Borg", 120, maria.onEntry(), maria.onFailure());
    settle();
    leaderboard->submitScore("Brainlure", "Not Available", 300, other.onEntry(), other.onFailure());
    settle();
    ASSERT_FALSE(maria.failure) << describe(maria);
    ASSERT_FALSE(other.failure) << describe(other);
    EXPECT_EQ(maria.game, "Brainlure");
    ASSERT_EQ(maria.entries.size(), 1u);
    EXPECT_EQ(maria.entries[0].user, "Maria Borg");
    EXPECT_EQ(maria.entries[0].value, 120);
    ASSERT_FALSE(maria.entries[0].scoreId.empty());
    // The ids are given out by the service; the update below relies on this one naming Maria's
    // entry and not the other.
    EXPECT_NE(maria.entries[0].scoreId, other.entries[0].scoreId);

    Outcome updated, ranking;
    // Before this, 120 stood below the other entry's 300. Raising it to 500 also changes the
    // order, so the ranking shows the new value and the new first place.
    leaderboard->updateScore(maria.entries[0].scoreId, 500, updated.onEntry(), updated.onFailure());
    settle();
    leaderboard->topRankings("Brainlure", ranking.onRanking(), ranking.onFailure());
    settle();

    ASSERT_FALSE(updated.failure) << describe(updated);
    EXPECT_EQ(updated.game, "Brainlure");
    ASSERT_EQ(updated.entries.size(), 1u);
    EXPECT_EQ(updated.entries[0].user, "Maria Borg") << "an update keeps the name of the entry";
    EXPECT_EQ(updated.entries[0].value, 500);
    EXPECT_EQ(updated.entries[0].scoreId, maria.entries[0].scoreId);
    ASSERT_FALSE(ranking.failure) << describe(ranking);
    EXPECT_EQ(ranking.game, "Brainlure");
    ASSERT_EQ(ranking.entries.size(), 2u);
    EXPECT_EQ(ranking.entries[0].user, "Maria Borg");
    EXPECT_EQ(ranking.entries[0].value, 500);
    EXPECT_EQ(ranking.entries[1].user, "Not Available");
    EXPECT_EQ(ranking.entries[1].value, 300);
    for (const Outcome* outcome : {&maria, &other, &updated, &ranking})
        EXPECT_EQ(outcome->calls, 1);
}

TEST_F(SignedLeaderboardTest, EveryRequestCarriesTheKeyTheTimeAndTheSignatureOfWhatWasSent) {
    LeaderboardServer server;
    // The extra slash must not double up: the targets expected below still have a single slash
    // before "scores".
    const auto leaderboard = board(server.url() + "/");
    Outcome submitted, updated, ranked, missing;
    // Letters outside ASCII, quotes, an ampersand and a negative value must survive the JSON
    // encoding and the signature, which covers the body exactly as sent.
    leaderboard->submitScore("Brainlure", "Ċikku Żammit \"&\"", -7, submitted.onEntry(),
                             submitted.onFailure());
    settle();
    ASSERT_FALSE(submitted.failure) << describe(submitted);
    leaderboard->updateScore(submitted.entries[0].scoreId, 9, updated.onEntry(),
                             updated.onFailure());
    // A refused signature would give 401, so the 404 expected for this id shows that the escaped
    // target was signed the way the server read it.
    leaderboard->updateScore("no such/score?x=1", 9, missing.onEntry(), missing.onFailure());
    leaderboard->topRankings("Brain lure & co", ranked.onRanking(), ranked.onFailure());
    settle();

    EXPECT_FALSE(updated.failure) << describe(updated);
    EXPECT_FALSE(ranked.failure) << describe(ranked);
    ASSERT_TRUE(missing.failure);
    EXPECT_EQ(missing.failure->httpErrorCode, 404) << "signed right, and not there";

    const auto received = server.received();
    ASSERT_EQ(received.size(), 4u);
    // The last three requests were started together and may arrive in any order, so targets are
    // compared as a set.
    std::set<std::string> targets;
    std::set<std::string> nonces;
    for (const auto& request : received) {
        SCOPED_TRACE(request.method + " " + request.target);
        targets.insert(request.method + " " + request.target);
        // Checked here again, beside the server's own check, so that a server that accepts
        // anything cannot pass this test.
        ASSERT_TRUE(request.headers.count("X-Brainlure-Time"));
        const std::string time = request.headers.at("X-Brainlure-Time");
        // The stamp is in whole seconds; 5 of them allow for a slow run between sending and this
        // check.
        EXPECT_LE(std::llabs(std::stoll(time) - testing::secondsNow()), 5);
        EXPECT_EQ(request.headers.at("X-Brainlure-Key"), kAppKey);
        ASSERT_TRUE(request.headers.count("X-Brainlure-Nonce"));
        const std::string nonce = request.headers.at("X-Brainlure-Nonce");
        nonces.insert(nonce);
        // The signed text is method, target, time, nonce and body, joined by line feeds. With an
        // empty body it still ends in the line feed after the nonce.
        EXPECT_EQ(request.headers.at("X-Brainlure-Signature"),
                  testing::hmacHex(kSecretKey, request.method + "\n" + request.target + "\n" +
                                                   time + "\n" + nonce + "\n" + request.body));
        EXPECT_TRUE(request.accepted);
    }
    EXPECT_EQ(nonces.size(), received.size()) << "a fresh nonce with every request";
    // An id is one path segment, so its slash becomes %2F, and its question mark %3F so that no
    // query starts there. In the game's name the ampersand becomes %26, which would otherwise
    // begin a second parameter, and spaces become %20 rather than a plus sign.
    EXPECT_EQ(targets, (std::set<std::string>{
                           "POST /leaderboard/scores",
                           "PUT /leaderboard/scores/" + submitted.entries[0].scoreId,
                           "PUT /leaderboard/scores/no%20such%2Fscore%3Fx%3D1",
                           "GET /leaderboard/rankings?game=Brain%20lure%20%26%20co",
                       }));
    // The submit was settled before the other calls, so it is surely the first received. Comparing
    // parsed trees leaves the order of the members free.
    EXPECT_EQ(Json::parse(received[0].body),
              Json({{"game", "Brainlure"}, {"user", "Ċikku Żammit \"&\""}, {"value", -7}}));
    EXPECT_EQ(submitted.entries[0].user, "Ċikku Żammit \"&\"");
    EXPECT_EQ(submitted.entries[0].value, -7);
}

// Where a case's calls go.
enum class Where { Service, Raw, Refused };

// The defaults describe a client with the right clock and secret, so a case states only what it
// changes.
struct FailureCase {
    const char* name;
    Where where;
    std::string reply;  // Raw: sent as it is
    std::int64_t skew = 0;
    std::string secret = kSecretKey;
    LeaderboardFailure expected;  // an empty message: any text
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

// Content-Length counts bytes and is written for an empty body too, as 0, so the client knows
// where the answer ends without waiting for the connection to close.
std::string reply(const std::string& statusLine, const std::string& body) {
    return "HTTP/1.1 " + statusLine +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Each case is run through submit, update and rankings, so one reply has to be wrong for all
// three. In success_of_another_shape the score's value is text, which spoils the first two, and
// the ranking holds a number instead of an entry, which spoils the third. An unreadable success
// keeps its status 200 beside the code bad_answer.
const FailureCase kFailures[] = {
    {.name = "wrong_secret_key",
     .where = Where::Service,
     .secret = std::string(64, 'f'),
     .expected = {"not signed", "unauthorized", 401, ""}},
    {.name = "clock_too_far_ahead",
     .where = Where::Service,
     .skew = 330,
     .expected = {"not signed", "unauthorized", 401, ""}},
    {.name = "clock_too_far_behind",
     .where = Where::Service,
     .skew = -330,
     .expected = {"not signed", "unauthorized", 401, ""}},
    {.name = "service_error_with_details",
     .where = Where::Raw,
     .reply =
         reply("503 Service Unavailable",
               R"({"error":{"message":"down for upkeep","code":"upkeep","details":"back at 9"}})"),
     .expected = {"down for upkeep", "upkeep", 503, "back at 9"}},
    {.name = "error_status_without_a_body",
     .where = Where::Raw,
     .reply = reply("500 Internal Server Error", ""),
     .expected = {"HTTP 500", "", 500, ""}},
    {.name = "success_that_cannot_be_read",
     .where = Where::Raw,
     .reply = reply("200 OK", "not json!"),
     .expected = {"", "bad_answer", 200, ""}},
    {.name = "success_of_another_shape",
     .where = Where::Raw,
     .reply = reply("200 OK", R"({"score":{"value":"a lot"},"ranking":[1]})"),
     .expected = {"", "bad_answer", 200, ""}},
    {.name = "no_connection", .where = Where::Refused, .expected = {"", "", 0, ""}},
};

class LeaderboardFailureTest : public SignedLeaderboardTest,
                               public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LeaderboardFailureTest, EachCallEndsOnceInItsFailureHandlerWithWhatWentWrong) {
    const FailureCase& c = GetParam();
    LeaderboardServer service;
    testing::RefusingPort refusing;
    // Started for Raw cases only, but declared out here so that it outlives the switch and still
    // answers while the calls settle.
    std::optional<testing::RawServer> raw;
    std::string url;
    switch (c.where) {
        case Where::Service:
            url = service.url();
            break;
        case Where::Raw:
            raw.emplace(c.reply);
            url = raw->url("/leaderboard");
            break;
        case Where::Refused:
            url = testing::localUrl(refusing.port(), "/leaderboard");
            break;
    }
    const auto leaderboard = board(url, c.skew, c.secret);
    Outcome submitted, updated, ranked;
    leaderboard->submitScore("Brainlure", "Maria Borg", 120, submitted.onEntry(),
                             submitted.onFailure());
    leaderboard->updateScore("s1", 130, updated.onEntry(), updated.onFailure());
    leaderboard->topRankings("Brainlure", ranked.onRanking(), ranked.onFailure());
    // The queue has not been drained yet, so even a failure known at once has to wait. Callers can
    // rely on a handler not running before their call has returned.
    EXPECT_FALSE(submitted.done() || updated.done() || ranked.done()) << "never during the call";
    settle();

    for (const Outcome* outcome : {&submitted, &updated, &ranked}) {
        EXPECT_EQ(outcome->calls, 1);
        ASSERT_TRUE(outcome->failure) << describe(*outcome);
        const LeaderboardFailure& failure = *outcome->failure;
        // With no text to compare, as for a refused connection, there must still be some message
        // to show.
        if (c.expected.message.empty()) {
            EXPECT_FALSE(failure.message.empty());
        } else {
            EXPECT_EQ(failure.message, c.expected.message);
        }
        EXPECT_EQ(failure.appErrorCode, c.expected.appErrorCode);
        EXPECT_EQ(failure.httpErrorCode, c.expected.httpErrorCode);
        EXPECT_EQ(failure.details, c.expected.details);
        // Compares with the secret this client signed with, which in wrong_secret_key is the row
        // of f's.
        EXPECT_EQ(failure.message.find(c.secret), std::string::npos);
    }
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EachWayToFail, LeaderboardFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The accepting side of the clock cases: 240 seconds either way passes here, while 330 is refused
// with 401 in the table above. The margins keep a slow run from crossing the limit.
TEST_F(SignedLeaderboardTest, ClockWithinFiveMinutesOfTheServiceIsAccepted) {
    LeaderboardServer server;
    for (const std::int64_t skew : {-240, 240}) {
        SCOPED_TRACE(skew);
        Outcome ranked;
        board(server.url(), skew)->topRankings("Brainlure", ranked.onRanking(), ranked.onFailure());
        settle();
        EXPECT_FALSE(ranked.failure) << describe(ranked);
    }
}

TEST_F(SignedLeaderboardTest, CallBeforeTheKeysAreGivenFailsAtTheNextDrainUnsent) {
    LeaderboardServer server;
    // Built directly because board() would call configure(), and this test needs a client without
    // keys.
    SignedLeaderboard leaderboard(*http_, queue_, server.url());
    Outcome ranked;
    leaderboard.topRankings("Brainlure", ranked.onRanking(), ranked.onFailure());
    EXPECT_FALSE(ranked.done());
    // Draining alone, with no wait for the transport, is enough to deliver the failure. The later
    // settle() gives a request sent by mistake the time to reach the server and be counted.
    queue_.drain();
    ASSERT_TRUE(ranked.failure);
    EXPECT_EQ(ranked.failure->httpErrorCode, 0);
    EXPECT_EQ(ranked.calls, 1);
    settle();
    EXPECT_TRUE(server.received().empty());
}

TEST_F(SignedLeaderboardTest, HandlersRunOnTheDrainingThreadAlsoWhenTheClientIsAlreadyGone) {
    LeaderboardServer server;
    Outcome ranked;
    // The client is a temporary and is destroyed at the end of this statement, so its handlers
    // must not depend on it.
    board(server.url())->topRankings("Brainlure", ranked.onRanking(), ranked.onFailure());
    // Waits for the transfer without draining, which leaves the handler queued for the other
    // thread to run.
    ASSERT_TRUE(http_->waitUntilIdle(60s));
    const std::thread::id drainer = testing::drainOnAnotherThread(queue_);
    ASSERT_TRUE(ranked.done());
    EXPECT_EQ(ranked.thread, drainer);
}

// The leaderboard of a scripted run: traced, and switched off with the script's network.
class TracedLeaderboardTest : public SignedLeaderboardTest {
protected:
    // Each layer is given the ones before it, so the order of the members matters: calls go
    // through traced_, client_ and switched_, while network_ holds the on and off state.
    // Destruction runs the other way, and the base fixture's http_ and queue_ outlast them all.
    TracedLeaderboardTest()
        : trace_(root_ / "trace.jsonl"),
          network_(*http_, queue_, trace_),
          switched_(*http_, queue_, network_),
          client_(switched_, queue_, server_.url()),
          traced_(client_, trace_) {
        traced_.configure(kAppKey, kSecretKey);
    }

    LeaderboardServer server_;
    Trace trace_;
    TracingHttp network_;
    SwitchedHttp switched_;
    SignedLeaderboard client_;
    TracingLeaderboard traced_;
};

TEST_F(TracedLeaderboardTest, EachCallIsTracedWithItsArgumentsAndThenItsOutcome) {
    Outcome submitted, missing, ranked;
    traced_.submitScore("Brainlure", "Maria Borg", 120, submitted.onEntry(), submitted.onFailure());
    // Settling after each call puts its outcome in the trace before the next call's arguments, the
    // order the expected list needs.
    settle();
    traced_.updateScore("s404", 5, missing.onEntry(), missing.onFailure());
    settle();
    traced_.topRankings("Brainlure", ranked.onRanking(), ranked.onFailure());
    settle();
    ASSERT_FALSE(submitted.failure) << describe(submitted);
    ASSERT_TRUE(missing.failure);
    ASSERT_FALSE(ranked.failure) << describe(ranked);

    const std::vector<Json> board = testing::traceEventsOf(root_ / "trace.jsonl", "leaderboard");
    const std::string id = submitted.entries[0].scoreId;
    EXPECT_EQ(board,
              (std::vector<Json>{
                  {{"op", "submit"},
                   {"args", {{"game", "Brainlure"}, {"user", "Maria Borg"}, {"value", 120}}}},
                  {{"op", "submit"},
                   {"result", "ok"},
                   {"game", "Brainlure"},
                   {"score", {{"user", "Maria Borg"}, {"value", 120}, {"id", id}}}},
                  {{"op", "update"}, {"args", {{"id", "s404"}, {"value", 5}}}},
                  {{"op", "update"},
                   {"result", "error"},
                   {"message", "no such score"},
                   {"code", "not_found"},
                   {"status", 404},
                   {"details", "score s404"}},
                  {{"op", "rankings"}, {"args", {{"game", "Brainlure"}}}},
                  {{"op", "rankings"},
                   {"result", "ok"},
                   {"game", "Brainlure"},
                   {"ranking", {{{"user", "Maria Borg"}, {"value", 120}, {"id", id}}}}},
              }));
}

TEST_F(TracedLeaderboardTest, WithTheNetworkOffEveryCallFailsAtOnceUnsent) {
    network_.setNetworkOn(false);
    Outcome submitted, updated, ranked;
    traced_.submitScore("Brainlure", "Maria Borg", 120, submitted.onEntry(), submitted.onFailure());
    traced_.updateScore("s1", 5, updated.onEntry(), updated.onFailure());
    traced_.topRankings("Brainlure", ranked.onRanking(), ranked.onFailure());
    // Looked at before the drain: nothing was handed to the transport, so the failures below do
    // not come from a connection that was tried.
    EXPECT_EQ(http_->inFlight(), 0u);
    queue_.drain();

    for (const Outcome* outcome : {&submitted, &updated, &ranked}) {
        ASSERT_TRUE(outcome->failure) << describe(*outcome);
        EXPECT_EQ(outcome->failure->httpErrorCode, 0);
        EXPECT_FALSE(outcome->failure->message.empty());
    }
    EXPECT_TRUE(server_.received().empty());

    // The same client works again once the switch is back on; being offline leaves no lasting
    // state in it.
    network_.setNetworkOn(true);
    Outcome again;
    traced_.topRankings("Brainlure", again.onRanking(), again.onFailure());
    settle();
    EXPECT_FALSE(again.failure) << describe(again);
}

TEST_F(TracedLeaderboardTest, TheSecretKeyIsInNoRequestNoTraceAndNoFailure) {
    std::vector<LeaderboardFailure> failures;
    // Collects failures from several calls, unlike an Outcome, which keeps only the last.
    auto remember = [&failures](const LeaderboardFailure& why) { failures.push_back(why); };
    Outcome submitted;
    traced_.submitScore("Brainlure", "Maria Borg", 120, submitted.onEntry(), remember);
    settle();
    traced_.updateScore("s404", 5, nullptr, remember);
    // A client signing with another secret gets the service's refusal, which must not hold
    // either secret.
    const auto wrong = board(server_.url(), 0, std::string(64, 'f'));
    wrong->topRankings("Brainlure", nullptr, remember);
    settle();
    network_.setNetworkOn(false);
    traced_.topRankings("Brainlure", nullptr, remember);
    settle();
    // One each from the unknown score, the wrong secret and the network switched off. A fourth
    // would mean that the submit had failed.
    ASSERT_EQ(failures.size(), 3u);

    // Gathers the trace, every part of the received requests and the texts of the failures, so
    // that one search covers them all.
    std::string everything = testing::readFile(root_ / "trace.jsonl");
    for (const auto& request : server_.received()) {
        everything += request.method + request.target + request.body;
        for (const auto& [name, value] : request.headers) everything += name + value;
    }
    for (const auto& failure : failures) {
        everything += failure.message + failure.appErrorCode + failure.details;
    }
    ASSERT_FALSE(everything.empty());
    // Not even a part of it: any 16 characters in a row.
    for (std::size_t start = 0; start + 16 <= kSecretKey.size(); start += 8) {
        EXPECT_EQ(everything.find(kSecretKey.substr(start, 16)), std::string::npos) << start;
        EXPECT_EQ(everything.find(std::string(64, 'f').substr(start, 16)), std::string::npos);
    }
}

}  // namespace
}  // namespace brainlure
