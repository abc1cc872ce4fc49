// The leaderboard past one server process: several servers on one Redis, acknowledged scores
// that outlive a killed server with either back end, and the checks made of Redis at the start.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/RedisProcess.h"
#include "tests/server/ServerHarness.h"
#include "tests/support/LocalPorts.h"

namespace brainlure::server_testing {
namespace {

// Two server processes on one Redis database, started before the test body and stopped after.
class TwoServersOnOneRedis : public ::testing::Test {
protected:
    // Tests that look into redis_ directly have to name this same database, since url() without an
    // argument means database 0.
    static constexpr int kDatabase = 1;

    void SetUp() override {
        // A fatal failure inside start only returns from start. The macro makes SetUp return as
        // well, so the body does not run against a server that is not there.
        ASSERT_NO_FATAL_FAILURE(first_.start({"--leaderboard", redis_.url(kDatabase)}));
        ASSERT_NO_FATAL_FAILURE(second_.start({"--leaderboard", redis_.url(kDatabase)}));
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, so either server may never have started.
        for (ServerProcess* server : {&first_, &second_}) {
            if (server->running()) server->stop(SIGTERM);
        }
    }

    // Members are destroyed in reverse order: the servers go first, then their folders, and Redis
    // last. Each server has a folder of its own, which leaves Redis as the only thing they share.
    RedisProcess redis_;
    ServerFolder firstFolder_, secondFolder_;
    ServerProcess first_{firstFolder_}, second_{secondFolder_};
};

TEST_F(TwoServersOnOneRedis, ShareTheBoardAndItsNonces) {
    httplib::Client one = first_.client();
    httplib::Client two = second_.client();

    const std::string ann = scoreIdOf(submitScore(one, "Ann", 10));
    ASSERT_FALSE(ann.empty());
    EXPECT_EQ(rankings(two).body["ranking"][0]["id"], ann);
    // Equal values: the earlier entry first, whichever server took it.
    submitScore(two, "Ben", 10);
    submitScore(one, "Cem", 10);
    EXPECT_EQ(rankedUsers(rankings(one)), (std::vector<std::string>{"Ann", "Ben", "Cem"}));
    EXPECT_EQ(rankedUsers(rankings(two)), (std::vector<std::string>{"Ann", "Ben", "Cem"}));

    // Ann's entry was made through the first server and is changed through the second, so an id
    // has to be valid on both. With 5 she falls behind the two entries of 10.
    EXPECT_EQ(updateScore(two, ann, 5).status, 200);
    EXPECT_EQ(rankedUsers(rankings(one)), (std::vector<std::string>{"Ben", "Cem", "Ann"}));

    // A request one server took is refused as a copy by the other.
    const std::string body = R"({"game":"Brainlure","user":"Dan","value":1})";
    // Signed once and sent twice: both requests carry the same time, nonce and signature, so the
    // second is an exact copy.
    const httplib::Headers headers = signedHeaders("POST", "/leaderboard/scores", body);
    EXPECT_EQ(replyOf(one.Post("/leaderboard/scores", headers, body, "application/json")).status,
              201);
    EXPECT_EQ(replyOf(two.Post("/leaderboard/scores", headers, body, "application/json")).status,
              401);
    // Ann, Ben, Cem and Dan: the refused copy did not add Dan a second time.
    EXPECT_EQ(rankings(two).body["ranking"].size(), 4u);
}

// Sends the request as signed, with `headers` as they are.
Reply sendSigned(httplib::Client& client, const std::string& method, const std::string& target,
                 const std::string& body, const httplib::Headers& headers) {
    // Any method other than POST and PUT is sent as a GET, and `body` is then not sent at all.
    if (method == "POST") return replyOf(client.Post(target, headers, body, "application/json"));
    if (method == "PUT") return replyOf(client.Put(target, headers, body, "application/json"));
    return replyOf(client.Get(target, headers));
}

// Each original goes to the first server, and then the identical request goes to both. The state
// of the board is noted in between and has to be the same afterwards.
TEST_F(TwoServersOnOneRedis, ACopyTakenByOneIsRefusedByBothAndChangesNothing) {
    httplib::Client one = first_.client();
    httplib::Client two = second_.client();

    // The second server keeps its encoded ranking; a score taken by the first is in its very
    // next one all the same.
    EXPECT_TRUE(rankings(two).body["ranking"].empty());
    const std::string ann = scoreIdOf(submitScore(one, "Ann", 10));
    ASSERT_FALSE(ann.empty());
    EXPECT_EQ(rankings(two).body["ranking"][0]["id"], ann);

    struct Case {
        const char* what;
        std::string method;
        std::string target;
        std::string body;
        int status;  // of the original
    };
    // The rows build on each other: the first adds Ben with 20 and the second lifts Ann from 10 to
    // 30, which gives the order checked at the end. The unknown path shows that the nonce of a
    // request is recorded even when the request ends in a 404, since its copy gets a 401.
    const std::vector<Case> cases = {
        {"a submission", "POST", "/leaderboard/scores",
         R"({"game":"Brainlure","user":"Ben","value":20})", 201},
        {"an update", "PUT", "/leaderboard/scores/" + ann, R"({"value":30})", 200},
        {"a ranking", "GET", "/leaderboard/rankings?game=Brainlure", "", 200},
        {"an unknown path", "GET", "/leaderboard/nothing", "", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const httplib::Headers headers = signedHeaders(c.method, c.target, c.body);
        EXPECT_EQ(sendSigned(one, c.method, c.target, c.body, headers).status, c.status);
        // The nonce waits in its set, which Redis drops when the request's window ends rather
        // than keeping it for ever.
        const long long signedAt = std::stoll(headers.find("X-Brainlure-Time")->second);
        const std::string nonce = headers.find("X-Brainlure-Nonce")->second;
        // The set is named by the second in which the window ends and the nonce's first two
        // characters: a request signed at 1000 with a nonce starting "ab" is found in
        // brainlure:nonces:1300:ab.
        const std::string nonces =
            "brainlure:nonces:" + std::to_string(signedAt + 300) + ":" + nonce.substr(0, 2);
        EXPECT_EQ(redis_.number(kDatabase, "SISMEMBER " + nonces + " " + nonce), 1);
        const std::optional<long long> lifetime = redis_.number(kDatabase, "TTL " + nonces);
        ASSERT_TRUE(lifetime.has_value());
        // TTL answers -1 for a key that never expires and -2 for a missing one, so the lower bound
        // catches both while leaving a slow run about 50 seconds. The upper one allows a second
        // beyond the 300.
        EXPECT_GT(*lifetime, 250);
        EXPECT_LE(*lifetime, 301);
        // Both are read after the original has taken effect and before any copy is sent, so a
        // difference later on can only come from a copy. Reading a ranking in between adds a nonce
        // but changes neither key.
        const auto entries = redis_.value(kDatabase, "brainlure:entries");
        const auto version = redis_.value(kDatabase, "brainlure:version:Brainlure");
        const Reply ranking = rankings(one);
        // The server that has not seen the request gets the copy first, so its refusal has to come
        // from what the two share in Redis.
        for (httplib::Client* client : {&two, &one}) {
            const Reply copy = sendSigned(*client, c.method, c.target, c.body, headers);
            EXPECT_EQ(copy.status, 401);
            EXPECT_EQ(copy.body["error"]["code"], "unauthorized");
        }
        // Comparing the stored strings themselves would reveal a write that the ranking happens
        // not to show.
        EXPECT_EQ(redis_.value(kDatabase, "brainlure:entries"), entries);
        EXPECT_EQ(redis_.value(kDatabase, "brainlure:version:Brainlure"), version);
        EXPECT_EQ(rankings(two).body, ranking.body);
    }
    EXPECT_EQ(rankedUsers(rankings(two)), (std::vector<std::string>{"Ann", "Ben"}));
    EXPECT_EQ(rankings(two).body["ranking"][0]["value"], 30);
}

enum class BackEnd { Sqlite, Redis };

class KilledServerTest : public ::testing::TestWithParam<BackEnd> {};

INSTANTIATE_TEST_SUITE_P(EachBackEnd, KilledServerTest,
                         ::testing::Values(BackEnd::Sqlite, BackEnd::Redis), [](const auto& info) {
                             // The names become part of the test names, so they have to be unique
                             // and free of spaces.
                             return info.param == BackEnd::Sqlite ? "Sqlite" : "Redis";
                         });

// The server is killed at once after its last answer, with no chance to close anything.
TEST_P(KilledServerTest, AScoreAcknowledgedJustBeforeAKillIsThereAfterARestart) {
    // Stays null for SQLite. It is declared outside the branch, and before the server, so that the
    // same Redis is there for both starts and outlives the server.
    std::unique_ptr<RedisProcess> redis;
    std::vector<std::string> options;
    if (GetParam() == BackEnd::Redis) {
        redis = std::make_unique<RedisProcess>();
        options = {"--leaderboard", redis->url()};
    }
    ServerFolder folder;
    ServerProcess server(folder);
    ASSERT_NO_FATAL_FAILURE(server.start(options));
    std::string updated;
    {
        // The inner block closes the client's connection before the server is killed.
        httplib::Client client = server.client();
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(submitScore(client, "Player " + std::to_string(i), i).status, 201);
        }
        updated = scoreIdOf(submitScore(client, "Last", 1));
        // This is the last change acknowledged before the kill, and the one most easily lost. Only
        // the update can put this entry first, since it began at 1 and the others go up to 19.
        ASSERT_EQ(updateScore(client, updated, 1000).status, 200);
    }
    const Exit killed = server.stop(SIGKILL);
    // False because a signal ended the process; a regular exit would have given the server time to
    // write out what it still held.
    EXPECT_FALSE(killed.exited);

    // The same folder and options are used again, so whatever the server finds now was stored
    // before the kill.
    ASSERT_NO_FATAL_FAILURE(server.start(options));
    httplib::Client client = server.client();
    const Reply ranking = rankings(client);
    // The 20 players and "Last".
    ASSERT_EQ(ranking.body["ranking"].size(), 21u);
    EXPECT_EQ(ranking.body["ranking"][0]["id"], updated);
    EXPECT_EQ(ranking.body["ranking"][0]["value"], 1000);
    server.stop(SIGTERM);
}

// The SQLite board acknowledges a change once its journal has it: a journal that takes nothing
// (a disk that is full) makes every change a failure, never a success that is then lost.
TEST(SqliteBoardTest, AChangeItsJournalCannotTakeIsAServerError) {
    ServerFolder folder;
    // Opening /dev/full works, but every write to it fails as on a full disk. The link has to be
    // in place before the start, so that the server takes it for its journal.
    fs::create_symlink("/dev/full", folder.data() / "leaderboard.journal");
    ServerProcess server(folder);
    ASSERT_NO_FATAL_FAILURE(server.start());
    httplib::Client client = server.client();
    EXPECT_EQ(submitScore(client, "Ann", 10).status, 500);
    const Reply ranking = rankings(client);
    EXPECT_EQ(ranking.status, 200);
    // The score must not show up in the ranking either, since its sender was told that it failed.
    EXPECT_TRUE(ranking.body["ranking"].empty());
    const Exit exit = server.stop(SIGTERM);
    // Refused writes must not keep the server from shutting down in the ordinary way.
    EXPECT_TRUE(exit.exited && exit.code == 0) << readFile(folder.log());
}

TEST(RedisBoardTest, WarnsAtTheStartWhenRedisWouldLoseAcknowledgedScores) {
    struct Case {
        const char* what;
        std::vector<std::string> settings;
        std::string warning;  // empty: none
    };
    // The first row passes no settings: RedisProcess itself turns appendonly on, and everysec is
    // Redis's own default for appendfsync.
    const std::vector<Case> cases = {
        {"appendonly yes, appendfsync everysec", {}, ""},
        {"appendonly yes, appendfsync always", {"--appendfsync", "always"}, ""},
        {"appendonly no", {"--appendonly", "no"}, "set appendonly yes"},
        {"appendfsync no", {"--appendfsync", "no"}, "set appendfsync everysec or always"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RedisProcess redis(c.settings);
        ServerFolder folder;
        ServerProcess server(folder);
        ASSERT_NO_FATAL_FAILURE(server.start({"--leaderboard", redis.url()}));
        // The server is stopped before its log is read, so the log is complete.
        server.stop(SIGTERM);
        const std::string log = readFile(folder.log());
        if (c.warning.empty()) {
            // Any warning fails this, whatever it is about, not only one about Redis.
            EXPECT_EQ(log.find("warning"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find("warning: Redis at " + redis.url()), std::string::npos) << log;
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        }
    }
}

// A stand-in for a Redis older than 7.0, on a free port: whatever it is sent, it answers as
// Redis 6.2 answers INFO, until it is destroyed.
class OldRedis {
public:
    // The socket is listening before the thread starts and before url() can be called, so an early
    // connection waits in the queue instead of being refused.
    OldRedis() : listenFd_(testing::boundSocket()) {
        if (::listen(listenFd_, 4) != 0) throw std::runtime_error("cannot listen");
        thread_ = std::thread([this] { serve(); });
    }
    // The thread is joined before the listening socket is closed; otherwise it might poll a
    // descriptor number that has since been given to something else.
    ~OldRedis() {
        stop_ = true;
        thread_.join();
        ::close(listenFd_);
    }
    OldRedis(const OldRedis&) = delete;
    OldRedis& operator=(const OldRedis&) = delete;

    std::string url() const {
        return "redis://127.0.0.1:" + std::to_string(testing::portOf(listenFd_)) + "/0";
    }

private:
    // Waits at most 20 milliseconds, which bounds how long the loops in serve take to notice
    // stop_.
    static bool readable(int fd) {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, 20) > 0;
    }

    void serve() {
        const std::string info = "# Server\r\nredis_version:6.2.14\r\nredis_mode:standalone\r\n";
        // A bulk answer in Redis's protocol: the length counts the text but not the CRLF that
        // closes it, so these 55 bytes go out as "$55", the text and one more CRLF.
        const std::string reply = "$" + std::to_string(info.size()) + "\r\n" + info + "\r\n";
        while (!stop_) {
            if (!readable(listenFd_)) continue;
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // One connection is served at a time, until its client closes it; others wait in the
            // queue meanwhile.
            while (!stop_) {
                if (!readable(fd)) continue;
                char buffer[1024];
                if (::recv(fd, buffer, sizeof buffer, 0) <= 0) break;
                ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ::close(fd);
        }
    }

    const int listenFd_;
    // Atomic because the destructor sets it while the serving thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(RedisBoardTest, DoesNotStartWithoutARedisItCanUse) {
    // Lives through the whole test, because the second row's address has to be answered while its
    // server starts.
    const OldRedis oldRedis;
    struct Case {
        const char* what;
        std::string url;
        std::string said;
    };
    // Port 1 stands for an address where nothing listens. The message for the old Redis gives only
    // the first two parts of the version, 6.2 out of 6.2.14.
    const std::vector<Case> cases = {
        {"none answering", "redis://127.0.0.1:1/0", "cannot connect to redis://127.0.0.1:1/0"},
        {"one older than 7.0", oldRedis.url(),
         "Redis at " + oldRedis.url() +
             " is version 6.2, and the leaderboard needs Redis 7.0 or later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerFolder folder;
        ServerProcess server(folder);
        // The server is expected to give up by itself, so the test waits for its end and does not
        // stop it.
        const Exit exit = server.runToEnd({"--leaderboard", c.url});
        EXPECT_TRUE(exit.exited);
        EXPECT_EQ(exit.code, 1);
        const std::string log = readFile(folder.log());
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace brainlure::server_testing
