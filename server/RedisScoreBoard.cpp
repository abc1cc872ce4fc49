#include "server/RedisScoreBoard.h"

#include <hiredis/hiredis.h>
#include <openssl/sha.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>

#include "server/Store.h"
#include "server/Tokens.h"

namespace brainlure::server {
namespace {

constexpr timeval kConnectTimeout{2, 0};
constexpr timeval kCommandTimeout{5, 0};
constexpr const char* kPrefix = "brainlure:";
constexpr std::size_t kOrderDigits = 15;
constexpr std::size_t kIdLength = 24;
constexpr std::size_t kLongestStoredGame = 99;  // its length is kept in two digits

// How long a thread polls for Redis's reply before it sleeps on the socket. A script's reply on
// the same machine or a near one comes back within a few hundred microseconds, and a thread put
// to sleep takes about as long again to be woken; a thread whose last few polls all ran out
// (Redis busy or far away) sleeps at once and polls again only on every kSpinRetryEvery-th
// request. On a machine of fewer than four cores a polling thread would only hold up the
// processes it waits on, so it sleeps at once there.
constexpr auto kSpinBudget = std::chrono::microseconds(300);
constexpr unsigned kSpinCores = 4;
constexpr int kSpinMissesBeforePause = 4;
constexpr unsigned kSpinRetryEvery = 32;

// A script given a nonce's set (the last key), the set's lifetime in seconds and the nonce (the
// last two arguments) first takes the nonce, and for a nonce already taken answers REPLAYED and
// changes nothing.

// Every entry is one field of one hash (KEYS[1] of the add and update scripts), its id the
// field and its game and member the value: the game's length in two digits, the game, the
// member. One hash rather than a key for each entry keeps Redis's keyspace small however many
// scores are kept, so the keys every request looks up (a game's version, a set of nonces) cost
// the same at a million scores as at a thousand, and Redis never has to grow its table of keys
// (doubling a table of a million took it some twenty seconds, each key it looked up meanwhile
// costing it several times as much).

// Makes an entry's member: its order counted down from 10^15 - 1, its id, its user. Members of
// equal scores sort by their bytes, and Redis ranks the larger first, so the earlier entry wins.
// The nonce is taken before the id is looked at: a taken id still uses the request's nonce.
constexpr const char* kAddScript = R"lua(
if #KEYS == 5 then
  if redis.call('SADD', KEYS[5], ARGV[6]) == 0 then return redis.status_reply('REPLAYED') end
  redis.call('EXPIRE', KEYS[5], ARGV[5], 'NX')
end
if redis.call('HEXISTS', KEYS[1], ARGV[1]) == 1 then return 0 end
local entry = redis.call('INCR', KEYS[3])
local member = string.format('%015.0f', 999999999999999 - entry) .. ARGV[1] .. ARGV[3]
redis.call('ZADD', KEYS[2], ARGV[4], member)
redis.call('HSET', KEYS[1], ARGV[1], string.format('%02d', #ARGV[2]) .. ARGV[2] .. member)
redis.call('INCR', KEYS[4])
return 1
)lua";

constexpr const char* kUpdateScript = R"lua(
if #KEYS == 2 then
  if redis.call('SADD', KEYS[2], ARGV[5]) == 0 then return redis.status_reply('REPLAYED') end
  redis.call('EXPIRE', KEYS[2], ARGV[4], 'NX')
end
local stored = redis.call('HGET', KEYS[1], ARGV[3])
if not stored then return false end
local gameEnd = 2 + tonumber(string.sub(stored, 1, 2))
local game = string.sub(stored, 3, gameEnd)
local member = string.sub(stored, gameEnd + 1)
redis.call('ZADD', ARGV[2] .. 'board:' .. game, 'XX', ARGV[1], member)
redis.call('INCR', ARGV[2] .. 'version:' .. game)
return {game, member}
)lua";

std::string sha1Hex(const std::string& text) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return toHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

const std::string kAddDigest = sha1Hex(kAddScript);
const std::string kUpdateDigest = sha1Hex(kUpdateScript);

using Reply = RedisConnections::Reply;

Reply replyOf(const redisReply& raw) {
    Reply reply;
    switch (raw.type) {
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
            reply.kind = Reply::Kind::Text;
            reply.text.assign(raw.str, raw.len);
            break;
        case REDIS_REPLY_ERROR:
            reply.kind = Reply::Kind::Error;
            reply.text.assign(raw.str, raw.len);
            break;
        case REDIS_REPLY_INTEGER:
            reply.kind = Reply::Kind::Number;
            reply.number = raw.integer;
            break;
        case REDIS_REPLY_ARRAY:
            reply.kind = Reply::Kind::List;
            reply.list.reserve(raw.elements);
            for (std::size_t i = 0; i < raw.elements; ++i) {
                reply.list.push_back(replyOf(*raw.element[i]));
            }
            break;
        default:
            break;
    }
    return reply;
}

[[noreturn]] void fail(const std::string& what) {
    throw StoreError("leaderboard in Redis: " + what);
}

Reply expectNoError(Reply reply) {
    if (reply.kind == Reply::Kind::Error) fail(reply.text);
    return reply;
}

// An entry from its member and score as the board keeps them.
ScoreRecord entryOf(const std::string& game, const std::string& member, const std::string& score) {
    if (member.size() < kOrderDigits + kIdLength) fail("an entry of another shape");
    ScoreRecord entry{member.substr(kOrderDigits, kIdLength), game,
                      member.substr(kOrderDigits + kIdLength), 0};
    const auto [end, error] =
        std::from_chars(score.data(), score.data() + score.size(), entry.value);
    if (error != std::errc() || end != score.data() + score.size()) {
        entry.value = std::llround(std::strtod(score.c_str(), nullptr));
    }
    return entry;
}

std::string key(std::string_view kind, std::string_view name) {
    std::string made = kPrefix;
    made.append(kind).append(":").append(name);
    return made;
}

// How long Redis keeps a nonce: to the end of its window by this server's clock, so that a clock
// on Redis's machine that is off does not shorten it.
std::string nonceSeconds(const NonceClaim& claim) {
    return std::to_string(std::max<std::int64_t>(1, claim.forgetAfter - claim.now + 1));
}

// The set a nonce is kept in: that of the nonces forgotten in the same second and starting with
// the same two characters. A copy of a request carries the original's signed time and nonce, so
// it is looked for in the same set. Sets rather than a key for each nonce keep Redis's keyspace
// small (under load it held millions of nonces); 256 of them a second keep each small enough for
// Redis to free at once when it drops it (40,000 nonces in one set took it 17 ms, holding up
// every request meanwhile).
std::string nonceSet(const NonceClaim& claim) {
    return key("nonces",
               std::to_string(claim.forgetAfter) + ":" + std::string(claim.nonce.substr(0, 2)));
}

// The two commands that take a nonce by themselves (SADD, then EXPIRE ... NX), for the head of
// a pipeline; takenBy reads their replies.
std::vector<RedisConnections::Command> takingCommands(const NonceClaim& claim) {
    const std::string nonces = nonceSet(claim);
    return {{"SADD", nonces, std::string(claim.nonce)},
            {"EXPIRE", nonces, nonceSeconds(claim), "NX"}};
}

SeenNonces::Outcome takenBy(const std::vector<Reply>& replies) {
    expectNoError(replies.at(1));  // a set left without its lifetime would stay for ever
    const Reply taken = expectNoError(replies.at(0));
    return taken.kind == Reply::Kind::Number && taken.number == 0 ? SeenNonces::Outcome::Replayed
                                                                  : SeenNonces::Outcome::Fresh;
}

bool isReplayed(const Reply& reply) {
    return reply.kind == Reply::Kind::Text && reply.text == "REPLAYED";
}

// A game's ranking from ZREVRANGE's reply: members and scores in turn.
std::vector<ScoreRecord> rankingOf(const std::string& game, const Reply& reply) {
    std::vector<ScoreRecord> list;
    list.reserve(reply.list.size() / 2);
    for (std::size_t i = 0; i + 1 < reply.list.size(); i += 2) {
        list.push_back(entryOf(game, reply.list[i].text, reply.list[i + 1].text));
    }
    return list;
}

}  // namespace

std::string RedisAddress::text() const {
    return "redis://" + host + ":" + std::to_string(port) + "/" + std::to_string(database);
}

std::optional<RedisAddress> RedisAddress::parse(const std::string& url) {
    constexpr std::string_view kScheme = "redis://";
    if (url.rfind(kScheme, 0) != 0) return std::nullopt;
    std::string_view rest = std::string_view(url).substr(kScheme.size());
    RedisAddress address;
    const std::size_t slash = rest.find('/');
    std::string_view hostPort = rest.substr(0, slash);
    const auto number = [](std::string_view text, int& value, int largest) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
               value >= 0 && value <= largest;
    };
    if (slash != std::string_view::npos &&
        !number(rest.substr(slash + 1), address.database, 1 << 20)) {
        return std::nullopt;
    }
    const std::size_t colon = hostPort.rfind(':');
    if (colon != std::string_view::npos) {
        if (!number(hostPort.substr(colon + 1), address.port, 65535) || address.port == 0) {
            return std::nullopt;
        }
        hostPort = hostPort.substr(0, colon);
    }
    if (hostPort.empty() || hostPort.find_first_of("@/?#") != std::string_view::npos) {
        return std::nullopt;
    }
    address.host = std::string(hostPort);
    return address;
}

RedisConnections::RedisConnections(RedisAddress address) : address_(std::move(address)) {
    giveBack(borrow());
}

RedisConnections::~RedisConnections() {
    for (redisContext* connection : idle_) redisFree(connection);
}

redisContext* RedisConnections::borrow() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            redisContext* connection = idle_.back();
            idle_.pop_back();
            return connection;
        }
    }
    redisContext* connection =
        redisConnectWithTimeout(address_.host.c_str(), address_.port, kConnectTimeout);
    if (connection == nullptr || connection->err != 0) {
        const std::string reason = connection != nullptr ? connection->errstr : "out of memory";
        if (connection != nullptr) redisFree(connection);
        fail("cannot connect to " + address_.text() + ": " + reason);
    }
    redisSetTimeout(connection, kCommandTimeout);
    if (address_.database != 0) {
        auto* reply =
            static_cast<redisReply*>(redisCommand(connection, "SELECT %d", address_.database));
        const bool selected = reply != nullptr && reply->type == REDIS_REPLY_STATUS;
        if (reply != nullptr) freeReplyObject(reply);
        if (!selected) {
            redisFree(connection);
            fail("cannot select the database of " + address_.text());
        }
    }
    return connection;
}

void RedisConnections::giveBack(redisContext* connection) {
    std::lock_guard lock(mutex_);
    idle_.push_back(connection);
}

namespace {

// The next reply on `connection`: polled for up to kSpinBudget, then waited for blocking. Null
// when the connection failed, its reason in `connection->errstr` or in `reason`.
void* awaitReply(redisContext* connection, std::string& reason) {
    void* raw = nullptr;
    if (redisGetReplyFromReader(connection, &raw) != REDIS_OK) return nullptr;
    if (raw != nullptr) return raw;
    struct SpinRecord {
        int misses = 0;
        unsigned sleptSince = 0;
    };
    thread_local SpinRecord record;
    static const bool kWorthSpinning = std::thread::hardware_concurrency() >= kSpinCores;
    const bool spin = kWorthSpinning && (record.misses < kSpinMissesBeforePause ||
                                         ++record.sleptSince % kSpinRetryEvery == 0);
    if (spin) {
        const auto deadline = std::chrono::steady_clock::now() + kSpinBudget;
        char buffer[16384];
        do {
            const ssize_t got = ::recv(connection->fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                if (redisReaderFeed(connection->reader, buffer, static_cast<std::size_t>(got)) !=
                        REDIS_OK ||
                    redisGetReplyFromReader(connection, &raw) != REDIS_OK) {
                    return nullptr;
                }
                if (raw != nullptr) {
                    record.misses = 0;
                    return raw;
                }
            } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                reason = got == 0 ? "closed by Redis" : std::strerror(errno);
                return nullptr;
            }
            std::this_thread::yield();  // to whatever else waits for this core
        } while (std::chrono::steady_clock::now() < deadline);
        record.misses = std::min(record.misses + 1, kSpinMissesBeforePause);
    }
    if (redisGetReply(connection, &raw) != REDIS_OK) return nullptr;
    return raw;
}

}  // namespace

std::vector<Reply> RedisConnections::run(std::span<const Command> commands) {
    redisContext* connection = borrow();
    // The arguments' places, reused from command to command on this thread.
    thread_local std::vector<const char*> argv;
    thread_local std::vector<std::size_t> lengths;
    for (const Command& command : commands) {
        argv.clear();
        lengths.clear();
        for (const std::string& part : command) {
            argv.push_back(part.data());
            lengths.push_back(part.size());
        }
        redisAppendCommandArgv(connection, static_cast<int>(argv.size()), argv.data(),
                               lengths.data());
    }
    std::string reason;
    const auto lost = [&] {
        if (reason.empty()) reason = connection->errstr;
        redisFree(connection);
        fail("lost the connection to " + address_.text() + ": " + reason);
    };
    for (int sent = 0; !sent;) {
        if (redisBufferWrite(connection, &sent) != REDIS_OK) lost();
    }
    std::vector<Reply> replies;
    replies.reserve(commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        void* raw = awaitReply(connection, reason);
        if (raw == nullptr) lost();
        replies.push_back(replyOf(*static_cast<redisReply*>(raw)));
        freeReplyObject(raw);
    }
    giveBack(connection);
    return replies;
}

RedisScoreBoard::RedisScoreBoard(RedisConnections& redis) : redis_(redis) {}

Reply RedisScoreBoard::script(const std::string& source, const std::string& digest,
                              std::vector<std::string> keys, std::vector<std::string> arguments) {
    RedisConnections::Command command;
    command.reserve(3 + keys.size() + arguments.size());
    command.insert(command.end(), {"EVALSHA", digest, std::to_string(keys.size())});
    std::move(keys.begin(), keys.end(), std::back_inserter(command));
    std::move(arguments.begin(), arguments.end(), std::back_inserter(command));
    Reply reply = redis_.run(command);
    if (reply.kind == Reply::Kind::Error && reply.text.rfind("NOSCRIPT", 0) == 0) {
        command[0] = "EVAL";
        command[1] = source;
        reply = redis_.run(command);
    }
    return expectNoError(std::move(reply));
}

bool RedisScoreBoard::add(const ScoreRecord& score) {
    return added(nullptr, score).result;
}

Claimed<bool> RedisScoreBoard::claimAndAdd(const NonceClaim& claim, SeenNonces&,
                                           const ScoreRecord& score) {
    return added(&claim, score);
}

Claimed<bool> RedisScoreBoard::added(const NonceClaim* claim, const ScoreRecord& score) {
    if (score.id.size() != kIdLength) fail("an id of another length");
    if (score.game.size() > kLongestStoredGame) fail("a game name of more than 99 bytes");
    std::vector<std::string> keys{std::string(kPrefix) + "scores", key("board", score.game),
                                  std::string(kPrefix) + "entries", key("version", score.game)};
    std::vector<std::string> arguments{score.id, score.game, score.user,
                                       std::to_string(score.value)};
    if (claim != nullptr) {
        keys.push_back(nonceSet(*claim));
        arguments.push_back(nonceSeconds(*claim));
        arguments.emplace_back(claim->nonce);
    }
    const Reply reply = script(kAddScript, kAddDigest, std::move(keys), std::move(arguments));
    if (isReplayed(reply)) return {SeenNonces::Outcome::Replayed, false};
    return {SeenNonces::Outcome::Fresh, reply.kind == Reply::Kind::Number && reply.number == 1};
}

std::optional<ScoreRecord> RedisScoreBoard::update(const std::string& id, std::int64_t value) {
    return updated(nullptr, id, value).result;
}

Claimed<std::optional<ScoreRecord>> RedisScoreBoard::claimAndUpdate(const NonceClaim& claim,
                                                                    SeenNonces&,
                                                                    const std::string& id,
                                                                    std::int64_t value) {
    return updated(&claim, id, value);
}

Claimed<std::optional<ScoreRecord>> RedisScoreBoard::updated(const NonceClaim* claim,
                                                             const std::string& id,
                                                             std::int64_t value) {
    const std::string valueText = std::to_string(value);
    std::vector<std::string> keys{std::string(kPrefix) + "scores"};
    std::vector<std::string> arguments{valueText, kPrefix, id};
    if (claim != nullptr) {
        keys.push_back(nonceSet(*claim));
        arguments.push_back(nonceSeconds(*claim));
        arguments.emplace_back(claim->nonce);
    }
    const Reply reply = script(kUpdateScript, kUpdateDigest, std::move(keys), std::move(arguments));
    if (isReplayed(reply)) return {SeenNonces::Outcome::Replayed, std::nullopt};
    if (reply.kind != Reply::Kind::List) return {SeenNonces::Outcome::Fresh, std::nullopt};
    if (reply.list.size() != 2) fail("an update answered in another shape");
    return {SeenNonces::Outcome::Fresh, entryOf(reply.list[0].text, reply.list[1].text, valueText)};
}

std::vector<ScoreRecord> RedisScoreBoard::ranking(const std::string& game, int limit) {
    return rankingOf(game, expectNoError(redis_.run({"ZREVRANGE", key("board", game), "0",
                                                     std::to_string(limit - 1), "WITHSCORES"})));
}

std::string RedisScoreBoard::version(const std::string& game) {
    const Reply reply = expectNoError(redis_.run({"GET", key("version", game)}));
    return reply.kind == Reply::Kind::Text ? reply.text : "0";
}

Claimed<RankingRead> RedisScoreBoard::claimAndRead(const NonceClaim& claim, SeenNonces&,
                                                   const std::string& game, int limit,
                                                   const std::string& knownVersion) {
    // Three plain commands sent together rather than a script: a nonce taken again changes
    // nothing either way (the set keeps its first lifetime, the version is only read), and
    // Redis answers them sooner than it runs a script.
    std::vector<RedisConnections::Command> commands = takingCommands(claim);
    commands.push_back({"GET", key("version", game)});
    const std::vector<Reply> replies = redis_.run(commands);
    if (takenBy(replies) == SeenNonces::Outcome::Replayed) {
        return {SeenNonces::Outcome::Replayed, {}};
    }
    const Reply version = expectNoError(replies[2]);
    RankingRead read{version.kind == Reply::Kind::Text ? version.text : "0", std::nullopt};
    // Read after its version, the ranking is never older than the version it comes with.
    if (read.version != knownVersion) read.ranking = ranking(game, limit);
    return {SeenNonces::Outcome::Fresh, std::move(read)};
}

SeenNonces::Outcome RedisNonces::remember(std::string_view nonce, std::int64_t forgetAfter,
                                          std::int64_t now) {
    return takenBy(redis_.run(takingCommands({nonce, forgetAfter, now})));
}

std::optional<std::pair<int, int>> redisVersionIn(std::string_view info) {
    constexpr std::string_view kField = "redis_version:";
    std::size_t at = info.find(kField);
    while (at != std::string_view::npos && at != 0 && info[at - 1] != '\n') {
        at = info.find(kField, at + 1);  // a field whose name only ends so
    }
    if (at == std::string_view::npos) return std::nullopt;
    const char* const end = info.data() + info.size();
    std::pair<int, int> version;
    const auto major = std::from_chars(info.data() + at + kField.size(), end, version.first);
    if (major.ec != std::errc() || major.ptr == end || *major.ptr != '.') return std::nullopt;
    if (std::from_chars(major.ptr + 1, end, version.second).ec != std::errc()) return std::nullopt;
    return version;
}

void requireRedisVersion(RedisConnections& redis) {
    const Reply info = redis.run({"INFO", "server"});
    if (info.kind != Reply::Kind::Text) return;
    const auto version = redisVersionIn(info.text);
    if (version && version->first < 7) {
        fail("Redis at " + redis.address().text() + " is version " +
             std::to_string(version->first) + "." + std::to_string(version->second) +
             ", and the leaderboard needs Redis 7.0 or later");
    }
}

std::vector<std::string> persistenceWarnings(RedisConnections& redis) {
    const RedisConnections::Command commands[] = {{"CONFIG", "GET", "appendonly"},
                                                  {"CONFIG", "GET", "appendfsync"}};
    const std::vector<Reply> replies = redis.run(commands);
    const auto setting = [](const Reply& reply) -> std::optional<std::string> {
        if (reply.kind != Reply::Kind::List || reply.list.size() != 2) return std::nullopt;
        return reply.list[1].text;
    };
    const std::optional<std::string> appendOnly = setting(replies[0]);
    const std::optional<std::string> appendFsync = setting(replies[1]);
    const std::string where = "Redis at " + redis.address().text();
    if (!appendOnly || !appendFsync) {
        return {where +
                " does not show its persistence (CONFIG GET is refused): make sure it "
                "runs with appendonly yes and appendfsync everysec or always"};
    }
    std::vector<std::string> warnings;
    if (*appendOnly != "yes") {
        warnings.push_back(where + " keeps no append-only file (appendonly " + *appendOnly +
                           "): scores acknowledged since its last snapshot are lost when it "
                           "stops; set appendonly yes");
    } else if (*appendFsync == "no") {
        warnings.push_back(where +
                           " leaves syncing its append-only file to the system (appendfsync no): "
                           "a power cut can lose half a minute of acknowledged scores; set "
                           "appendfsync everysec or always");
    }
    return warnings;
}

}  // namespace brainlure::server
