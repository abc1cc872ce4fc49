// The game's server under load beside Redis on this machine, in one run: the top 100, a signed
// submission and a signed update, from one client and from eight, with the leaderboard in the
// server's own SQLite store and in Redis; each beside the Redis command that does the same work
// (ZREVRANGE 0 99 WITHSCORES, ZADD, ZADD XX) on the same Redis (appendonly yes, appendfsync
// everysec). The top 100 is measured over 1,000, 100,000 and 1,000,000 stored scores.
//
// The load generator is this program: each client is a thread with one kept-alive connection
// that sends a request, reads the whole answer and sends the next, signing every request afresh
// (its own time and nonce) as the game does. Every server and Redis listens on a free port and
// is stopped at the end.

#include <arpa/inet.h>
#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/RequestSignature.h"
#include "server/Tokens.h"
#include "tests/support/LocalPorts.h"

namespace brainlure::bench {
namespace {

namespace fs = std::filesystem;
using brainlure::testing::freePort;
using Clock = std::chrono::steady_clock;
using server::RequestSignature;

constexpr auto kMeasureTime = std::chrono::milliseconds(1500);
constexpr auto kWarmUpTime = std::chrono::milliseconds(200);
constexpr const char* kGame = "Bench";
constexpr const char* kAppKey = "b1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
constexpr const char* kSecretKey =
    "1f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr int kRedisDatabase = 1;  // the server's; the plain commands use database 0

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// A child process, killed and reaped when destroyed; it dies with this program too.
class Child {
public:
    Child(std::vector<std::string> arguments, const fs::path& log, int stdoutFd = -1) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) fail("cannot start " + arguments[0]);
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            const int nothing = ::open("/dev/null", O_RDWR);
            const int errors = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(nothing, STDIN_FILENO);
            ::dup2(stdoutFd >= 0 ? stdoutFd : nothing, STDOUT_FILENO);
            ::dup2(errors, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Child() { stop(SIGKILL); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void stop(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd;
}

redisContext* redisOn(int port, int database) {
    redisContext* redis = redisConnect("127.0.0.1", port);
    if (redis == nullptr || redis->err != 0) fail("cannot connect to the bench's Redis");
    freeReplyObject(redisCommand(redis, "SELECT %d", database));
    return redis;
}

// Redis on a free port, persisting as an operator is told to: appendonly yes, everysec.
class Redis {
public:
    explicit Redis(const fs::path& folder)
        : port_(freePort()),
          process_({"/usr/bin/redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1",
                    "--save", "", "--appendonly", "yes", "--appendfsync", "everysec", "--dir",
                    folder.string()},
                   folder / "redis.log") {
        for (int i = 0; i < 500; ++i) {
            if (redisContext* redis = redisConnect("127.0.0.1", port_); redis && !redis->err) {
                redisFree(redis);
                return;
            } else if (redis) {
                redisFree(redis);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        fail("Redis did not start");
    }
    int port() const { return port_; }

private:
    int port_;
    Child process_;
};

// The game's server on a free port with its own folders.
class Server {
public:
    Server(const fs::path& folder, const std::vector<std::string>& extra) : folder_(folder) {
        fs::create_directories(folder / "data");
        std::ofstream(folder / "brainlure.toml")
            << "[social]\napp_id = \"123456789012345\"\n[backend]\napp_key = \"" << kAppKey
            << "\"\nsecret_key = \"" << kSecretKey << "\"\n";
        extra_ = extra;
        start();
    }
    void start() {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) fail("no pipe");
        std::vector<std::string> arguments{BRAINLURE_SERVER_EXECUTABLE,
                                           "--port",
                                           "0",
                                           "--data",
                                           (folder_ / "data").string(),
                                           "--config",
                                           (folder_ / "brainlure.toml").string()};
        arguments.insert(arguments.end(), extra_.begin(), extra_.end());
        // The request log goes nowhere: writing it is part of the cost measured, keeping it not.
        process_ = std::make_unique<Child>(arguments, "/dev/null", pipeFds[1]);
        ::close(pipeFds[1]);
        std::string line;
        char c = 0;
        pollfd entry{pipeFds[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&entry, 1, 30'000) > 0 &&
               ::read(pipeFds[0], &c, 1) == 1) {
            line += c;
        }
        ::close(pipeFds[0]);
        const std::size_t colon = line.rfind(':');
        if (line.rfind("listening on", 0) != 0 || colon == std::string::npos) {
            fail("the server did not start: " + line);
        }
        port_ = std::stoi(line.substr(colon + 1));
    }
    void stop() { process_->stop(SIGTERM); }
    int port() const { return port_; }
    fs::path store() const { return folder_ / "data" / "server.db"; }

private:
    fs::path folder_;
    std::vector<std::string> extra_;
    std::unique_ptr<Child> process_;
    int port_ = 0;
};

std::string redisVersion(int port) {
    redisContext* redis = redisOn(port, 0);
    auto* reply = static_cast<redisReply*>(redisCommand(redis, "INFO server"));
    std::string version = "?";
    if (reply != nullptr && reply->type == REDIS_REPLY_STRING) {
        const std::string info(reply->str, reply->len);
        const std::size_t at = info.find("redis_version:");
        if (at != std::string::npos) version = info.substr(at + 14, info.find('\r', at) - at - 14);
    }
    if (reply) freeReplyObject(reply);
    redisFree(redis);
    return version;
}

std::string entryId(long long entry) {
    char id[32];
    std::snprintf(id, sizeof id, "%024llx", entry);
    return id;
}

// Fills the server's SQLite store (the server stopped) up to `count` scores of the game.
void fillStore(const fs::path& store, long long from, long long count) {
    sqlite3* database = nullptr;
    if (sqlite3_open(store.c_str(), &database) != SQLITE_OK) fail("cannot open the store");
    sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database,
                       "INSERT INTO scores (id, game, user, value) VALUES (?1, ?2, ?3, ?4)", -1,
                       &insert, nullptr);
    for (long long i = from; i < count; ++i) {
        const std::string id = entryId(i);
        const std::string user = "Player " + std::to_string(i);
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, kGame, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, user.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, (i * 7919) % 1'000'003);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(database);
}

// Waits until Redis has no rewrite of its append-only file running or due: a fill of a million
// entries sets one off, and a round measured meanwhile would measure Redis forking and copying
// its memory rather than the commands and the server.
void awaitRewrites(redisContext* redis) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        auto* reply = static_cast<redisReply*>(redisCommand(redis, "INFO persistence"));
        const std::string info = reply != nullptr && reply->type == REDIS_REPLY_STRING
                                     ? std::string(reply->str, reply->len)
                                     : std::string();
        if (reply) freeReplyObject(reply);
        if (info.empty()) fail("Redis did not say how its persistence stands");
        if (info.find("aof_rewrite_in_progress:0") != std::string::npos &&
            info.find("aof_rewrite_scheduled:0") != std::string::npos) {
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) fail("Redis's rewrite did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Fills the server's Redis database as RedisScoreBoard keeps a board (see its header): one
// script, run inside Redis, so that a million entries take seconds.
void fillRedis(int port, long long from, long long count) {
    constexpr const char* kFill = R"lua(
local game = ARGV[1]
for i = tonumber(ARGV[2]), tonumber(ARGV[3]) - 1 do
  local id = string.format('%024x', i)
  local entry = redis.call('INCR', 'brainlure:entries')
  local member = string.format('%015.0f', 999999999999999 - entry) .. id .. 'Player ' .. i
  redis.call('ZADD', 'brainlure:board:' .. game, (i * 7919) % 1000003, member)
  redis.call('HSET', 'brainlure:scores', id, string.format('%02d', #game) .. game .. member)
end
redis.call('INCR', 'brainlure:version:' .. game)
return 1
)lua";
    redisContext* redis = redisOn(port, kRedisDatabase);
    // In steps, so that no one script holds Redis for long.
    constexpr long long kStep = 50'000;
    for (long long start = from; start < count; start += kStep) {
        const std::string first = std::to_string(start);
        const std::string end = std::to_string(std::min(count, start + kStep));
        auto* reply = static_cast<redisReply*>(
            redisCommand(redis, "EVAL %s 0 %s %s %s", kFill, kGame, first.c_str(), end.c_str()));
        const std::string problem = reply == nullptr ? std::string(redis->errstr)
                                    : reply->type == REDIS_REPLY_ERROR
                                        ? std::string(reply->str, reply->len)
                                        : std::string();
        if (reply) freeReplyObject(reply);
        if (!problem.empty()) {
            redisFree(redis);
            fail("cannot fill Redis: " + problem);
        }
    }
    awaitRewrites(redis);
    redisFree(redis);
}

struct Figures {
    double perSecond = 0;
    double p99Milliseconds = 0;
    long long failures = 0;
};

// Runs `clients` threads that each repeat `once` (which returns false on a failure) for the
// measured time after a warm-up, and gathers every call's time.
Figures measure(int clients, const std::function<std::function<bool()>(int client)>& makeClient) {
    std::vector<std::vector<double>> times(clients);
    std::vector<long long> failures(clients, 0);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    Clock::time_point start, end;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            std::function<bool()> once = makeClient(c);
            ++ready;
            while (!go) std::this_thread::yield();
            const Clock::time_point warm = start + kWarmUpTime;
            while (true) {
                const Clock::time_point before = Clock::now();
                if (before >= end) break;
                const bool ok = once();
                const Clock::time_point after = Clock::now();
                // A failed call is counted apart: a refusal answered at once is no measure.
                if (before >= warm && ok) {
                    times[c].push_back(
                        std::chrono::duration<double, std::milli>(after - before).count());
                } else if (before >= warm) {
                    ++failures[c];
                }
            }
        });
    }
    while (ready < clients) std::this_thread::yield();
    start = Clock::now();
    end = start + kWarmUpTime + kMeasureTime;
    go = true;
    for (std::thread& thread : threads) thread.join();
    std::vector<double> all;
    Figures figures;
    for (int c = 0; c < clients; ++c) {
        all.insert(all.end(), times[c].begin(), times[c].end());
        figures.failures += failures[c];
    }
    std::sort(all.begin(), all.end());
    const double seconds = std::chrono::duration<double>(kMeasureTime).count();
    figures.perSecond = static_cast<double>(all.size()) / seconds;
    figures.p99Milliseconds = all.empty() ? 0 : all[static_cast<std::size_t>(all.size() * 0.99)];
    return figures;
}

// One kept-alive connection to the server, speaking the leaderboard's signed protocol.
class LeaderboardClient {
public:
    explicit LeaderboardClient(int port) : port_(port), fd_(connectTo(port)) {}
    ~LeaderboardClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    LeaderboardClient(const LeaderboardClient&) = delete;
    LeaderboardClient& operator=(const LeaderboardClient&) = delete;

    // The answer's status, or 0 when the connection failed (it is opened again for the next).
    int call(const std::string& method, const std::string& target, const std::string& body) {
        const std::string time = std::to_string(std::time(nullptr));
        const std::string nonce = server::randomHex(16);
        std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        request += "X-Brainlure-Key: " + std::string(kAppKey) + "\r\nX-Brainlure-Time: " + time +
                   "\r\nX-Brainlure-Nonce: " + nonce + "\r\nX-Brainlure-Signature: " +
                   RequestSignature::sign(kSecretKey, method, target, time, nonce, body) + "\r\n";
        if (!body.empty()) {
            request +=
                "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n";
        }
        request += "\r\n" + body;
        if (fd_ < 0) fd_ = connectTo(port_);
        if (fd_ < 0 || ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
                           static_cast<ssize_t>(request.size())) {
            return reconnect();
        }
        std::string answer;
        std::size_t headEnd = std::string::npos;
        std::size_t length = 0;
        char buffer[16384];
        while (headEnd == std::string::npos || answer.size() < headEnd + 4 + length) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) return reconnect();
            answer.append(buffer, static_cast<std::size_t>(got));
            if (headEnd == std::string::npos) {
                headEnd = answer.find("\r\n\r\n");
                if (headEnd == std::string::npos) continue;
                const std::size_t field = answer.find("Content-Length: ");
                if (field == std::string::npos || field > headEnd) return reconnect();
                length = std::strtoull(answer.c_str() + field + 16, nullptr, 10);
            }
        }
        lastBody_ = answer.substr(headEnd + 4, length);
        return std::atoi(answer.c_str() + 9);
    }
    const std::string& lastBody() const { return lastBody_; }

private:
    int reconnect() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return 0;
    }

    int port_;
    int fd_;
    std::string lastBody_;
};

std::string scoreBody(long long value) {
    return std::string(R"({"game":")") + kGame + R"(","user":"Bench player","value":)" +
           std::to_string(value) + "}";
}

long long randomBelow(long long bound) {
    unsigned long long bytes = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&bytes), sizeof bytes);
    return static_cast<long long>(bytes % static_cast<unsigned long long>(bound));
}

enum class Operation { Top100, Submit, Update };

// A client of the server for `operation`; updates go to the first `stored` preloaded entries.
std::function<bool()> serverClient(int port, Operation operation, long long stored) {
    auto client = std::make_shared<LeaderboardClient>(port);
    const std::string rankingTarget = std::string("/leaderboard/rankings?game=") + kGame;
    switch (operation) {
        case Operation::Top100:
            return
                [client, rankingTarget] { return client->call("GET", rankingTarget, "") == 200; };
        case Operation::Submit:
            return [client] {
                return client->call("POST", "/leaderboard/scores",
                                    scoreBody(randomBelow(1000000))) == 201;
            };
        case Operation::Update:
            return [client, stored] {
                const std::string target = "/leaderboard/scores/" + entryId(randomBelow(stored));
                return client->call("PUT", target,
                                    R"({"value":)" + std::to_string(randomBelow(1000000)) + "}") ==
                       200;
            };
    }
    return {};
}

// A client of Redis doing the same work with one command.
std::function<bool()> redisClient(int port, Operation operation, long long stored) {
    std::shared_ptr<redisContext> redis(redisOn(port, kRedisDatabase), redisFree);
    const std::string board = std::string("brainlure:board:") + kGame;
    const std::string members = "bench:members";
    return [redis, operation, board, members, stored] {
        redisReply* reply = nullptr;
        const std::string value = std::to_string(randomBelow(1000000));
        switch (operation) {
            case Operation::Top100:
                reply = static_cast<redisReply*>(
                    redisCommand(redis.get(), "ZREVRANGE %s 0 99 WITHSCORES", board.c_str()));
                break;
            case Operation::Submit: {
                const std::string member = server::randomHex(12) + "Bench player";
                reply = static_cast<redisReply*>(redisCommand(
                    redis.get(), "ZADD %s %s %s", members.c_str(), value.c_str(), member.c_str()));
                break;
            }
            case Operation::Update: {
                const std::string member = entryId(randomBelow(stored));
                reply = static_cast<redisReply*>(redisCommand(redis.get(), "ZADD %s XX %s %s",
                                                              members.c_str(), value.c_str(),
                                                              member.c_str()));
                break;
            }
        }
        const bool ok = reply != nullptr && reply->type != REDIS_REPLY_ERROR;
        if (reply) freeReplyObject(reply);
        return ok;
    };
}

// The members the plain ZADD XX updates: as many as the preloaded entries, like the board's.
void fillRedisMembers(int port, long long count) {
    redisContext* redis = redisOn(port, kRedisDatabase);
    for (long long i = 0; i < count; ++i) {
        redisAppendCommand(redis, "ZADD bench:members %lld %s", i, entryId(i).c_str());
    }
    for (long long i = 0; i < count; ++i) {
        void* reply = nullptr;
        redisGetReply(redis, &reply);
        if (reply) freeReplyObject(reply);
    }
    awaitRewrites(redis);
    redisFree(redis);
}

const char* nameOf(Operation operation) {
    switch (operation) {
        case Operation::Top100:
            return "top 100";
        case Operation::Submit:
            return "submit";
        case Operation::Update:
            return "update";
    }
    return "";
}

const char* commandOf(Operation operation) {
    switch (operation) {
        case Operation::Top100:
            return "ZREVRANGE 0 99 WITHSCORES";
        case Operation::Submit:
            return "ZADD";
        case Operation::Update:
            return "ZADD XX";
    }
    return "";
}

// Each figure is the median of this many rounds, the server's and Redis's taken in turn: a
// moment of the machine's own (another process, Redis rewriting its log) then shifts one round,
// not the ratio.
constexpr int kRounds = 3;

Figures medianOf(std::vector<Figures> rounds) {
    Figures median;
    for (const Figures& round : rounds) median.failures += round.failures;
    const std::size_t middle = rounds.size() / 2;
    std::nth_element(rounds.begin(), rounds.begin() + middle, rounds.end(),
                     [](const Figures& a, const Figures& b) { return a.perSecond < b.perSecond; });
    median.perSecond = rounds[middle].perSecond;
    std::nth_element(
        rounds.begin(), rounds.begin() + middle, rounds.end(),
        [](const Figures& a, const Figures& b) { return a.p99Milliseconds < b.p99Milliseconds; });
    median.p99Milliseconds = rounds[middle].p99Milliseconds;
    return median;
}

void printHeader() {
    std::printf("%-22s %7s %-7s %12s %8s   %-26s %12s %8s   %7s %9s\n", "operation", "clients",
                "store", "server/s", "p99 ms", "Redis command", "Redis/s", "p99 ms", "ratio",
                "p99 ratio");
}

void printRow(const std::string& operation, int clients, const char* store, const Figures& server,
              const char* command, const Figures& redis) {
    std::string failed;
    if (server.failures + redis.failures > 0) {
        failed = "  (failed, not counted: " + std::to_string(server.failures) +
                 " of the server's, " + std::to_string(redis.failures) + " of Redis's)";
    }
    std::printf("%-22s %7d %-7s %12.0f %8.3f   %-26s %12.0f %8.3f   %6.2fx %8.2fx%s\n",
                operation.c_str(), clients, store, server.perSecond, server.p99Milliseconds,
                command, redis.perSecond, redis.p99Milliseconds, server.perSecond / redis.perSecond,
                server.p99Milliseconds / redis.p99Milliseconds, failed.c_str());
    std::fflush(stdout);
}

// `only`, when given, keeps the writes ("writes") or the rankings ("rankings") alone.
void run(const std::string& only) {
    const fs::path folder =
        fs::temp_directory_path() / ("brainlure-server-bench-" + server::randomHex(4));
    fs::create_directories(folder / "redis");
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{folder};

    Redis redis(folder / "redis");
    // The nonces of the run's few million signed requests stay in the server's memory for their
    // five minutes; its default bound would turn them away after the first million.
    Server sqliteServer(folder / "sqlite", {"--most-nonces", "16777216"});
    Server redisServer(folder / "redis-server",
                       {"--leaderboard", "redis://127.0.0.1:" + std::to_string(redis.port()) + "/" +
                                             std::to_string(kRedisDatabase)});
    const int clientCounts[] = {1, 8};

    std::printf(
        "The game's server against Redis %s on this machine (%u cores): Redis with "
        "appendonly yes, appendfsync everysec; the server's SQLite store in WAL mode.\n"
        "Each figure is the median of %d rounds of %.1f s, the server's and Redis's in turn.\n"
        "ratio: the server's requests a second over Redis's; p99 ratio: the server's 99th "
        "percentile time over Redis's (lower is better).\n\n",
        redisVersion(redis.port()).c_str(), std::thread::hardware_concurrency(), kRounds,
        std::chrono::duration<double>(kMeasureTime).count());
    printHeader();

    long long stored = 0;
    const auto fillTo = [&](long long count) {
        sqliteServer.stop();
        fillStore(sqliteServer.store(), stored, count);
        sqliteServer.start();
        fillRedis(redis.port(), stored, count);
        // What the fill wrote reaches the disk now, not half a minute later in the middle of
        // the next row's rounds, when the kernel would write it back of its own accord.
        ::sync();
        stored = count;
    };

    fillTo(1000);
    fillRedisMembers(redis.port(), stored);
    // One row for each back end: Redis's own command and the server, taken in turn, kRounds
    // times.
    const auto compare = [&](const std::string& name, Operation operation, int clients) {
        std::vector<Figures> plain;
        std::vector<Figures> sqlite;
        std::vector<Figures> inRedis;
        for (int round = 0; round < kRounds; ++round) {
            // A rewrite that the last round's writes set off ends before the next round starts.
            redisContext* settled = redisOn(redis.port(), 0);
            awaitRewrites(settled);
            redisFree(settled);
            plain.push_back(measure(
                clients, [&](int) { return redisClient(redis.port(), operation, stored); }));
            for (auto [server, figures] :
                 {std::pair{&sqliteServer, &sqlite}, std::pair{&redisServer, &inRedis}}) {
                const int port = server->port();
                figures->push_back(
                    measure(clients, [&](int) { return serverClient(port, operation, stored); }));
            }
        }
        const Figures redisFigures = medianOf(plain);
        printRow(name, clients, "sqlite", medianOf(sqlite), commandOf(operation), redisFigures);
        printRow(name, clients, "redis", medianOf(inRedis), commandOf(operation), redisFigures);
    };

    for (const Operation operation : {Operation::Submit, Operation::Update}) {
        if (only == "rankings") break;
        for (const int clients : clientCounts) compare(nameOf(operation), operation, clients);
    }
    for (const long long count : {1000LL, 100000LL, 1000000LL}) {
        if (only == "writes") break;
        if (count > stored) fillTo(count);
        char name[64];
        std::snprintf(name, sizeof name, "top 100 of %lld", count);
        for (const int clients : clientCounts) compare(name, Operation::Top100, clients);
    }
}

}  // namespace
}  // namespace brainlure::bench

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    if (argc > 2 || (only != "" && only != "writes" && only != "rankings")) {
        const bool help = only == "--help" || only == "-h";
        std::fprintf(help ? stdout : stderr,
                     "Usage: server_bench [writes|rankings]\n"
                     "Measures the game's server, with each leaderboard back end, beside Redis's "
                     "own commands;\nwrites or rankings measures those alone.\n");
        return help ? 0 : 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    try {
        brainlure::bench::run(only);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "server_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
