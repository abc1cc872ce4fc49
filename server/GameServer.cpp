/*
 * Puts the server together and carries each request through it. The constructor opens the store,
 * picks Redis, or SQLite with in-memory nonces, for the leaderboard, and adds the routes of the
 * three services. From then on http_ calls handle(), which dispatches to a route, fills in a body
 * for a failure that has none and logs one line, or refuse(), which skips the routes and only
 * describes and logs. Members are built in the order they are declared, so each may use those
 * above it, and http_, whose callbacks reach the others, is destroyed first.
 */
#include "server/GameServer.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>

#include "server/MemoryNonces.h"
#include "server/Replies.h"
#include "server/SqliteScoreBoard.h"

namespace brainlure::server {
namespace fs = std::filesystem;

namespace {

constexpr const char* kStoreFile = "server.db";
constexpr const char* kPhotoFolder = "photos";
constexpr std::size_t kLongestLoggedPath = 200;

std::unique_ptr<Store> openStore(const fs::path& dataFolder) {
    // Making the photo folder also makes the data folder above it, which must be there before the
    // database file can be opened.
    fs::create_directories(dataFolder / kPhotoFolder);
    return std::make_unique<Store>(dataFolder / kStoreFile);
}

// The path as it can be shown: control characters escaped, cut short when very long. The query
// is never part of it.
std::string printablePath(const std::string& path) {
    std::string shown;
    // The limit counts bytes before escaping, and an escaped byte takes four characters, so a path
    // can show as up to 800 plus the dots.
    for (const char c : path.substr(0, kLongestLoggedPath)) {
        const auto byte = static_cast<unsigned char>(c);
        // A line break becomes \x0a and so cannot start a log line of its own. The backslash is
        // escaped too, as \x5c, or a path spelling out \x0a would look the same.
        if (byte < 0x20 || byte == 0x7f || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    if (path.size() > kLongestLoggedPath) shown += "...";
    return shown;
}

// One line a request on standard error: time, method, path, status and milliseconds. Headers,
// queries and bodies are never written, so neither are tokens, keys or signatures.
void logRequest(const HttpRequest& request, const HttpResponse& response,
                std::chrono::steady_clock::time_point start) {
    static std::mutex mutex;
    // The steady clock measures the time taken even if the wall clock is set meanwhile; only the
    // stamp needs the wall clock.
    const long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    const std::string method = printablePath(request.method.empty() ? "-" : request.method);
    const std::string line = std::string(stamp) + " " + method + " " + printablePath(request.path) +
                             " " + std::to_string(response.status) + " " +
                             std::to_string(milliseconds) + "ms\n";
    // The line is complete before the lock is taken, and the lock keeps lines of different threads
    // apart.
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

bool isLeaderboardPath(const std::string& path) {
    // The slash matters: /leaderboard/x counts, /leaderboards does not.
    return path == "/leaderboard" || path.rfind("/leaderboard/", 0) == 0;
}

// The answer to a failure that no handler wrote a body for.
void describeFailure(const HttpRequest& request, HttpResponse& response) {
    // These two stay for a status not listed below, such as 405.
    std::string message = "The request failed";
    std::string code = "error";
    switch (response.status) {
        case 400:
            message = "The request is not understood", code = "bad_request";
            break;
        case 404:
            message = "There is nothing here", code = "not_found";
            break;
        case 408:
            message = "The request came too slowly", code = "request_timeout";
            break;
        case 413:
            // Puts GameServer::kLargestBody in words, so the two must change together.
            message = "The body is larger than 1 MiB", code = "payload_too_large";
            break;
        case 415:
            message = "The body's encoding is not known", code = "unsupported_encoding";
            break;
        case 431:
            message = "The request's headers are too large", code = "headers_too_large";
            break;
        case 414:
            message = "The address is too long", code = "uri_too_long";
            break;
        case 500:
            message = "The server failed", code = "internal";
            break;
        default:
            break;
    }
    const int status = response.status;
    if (isLeaderboardPath(request.path)) {
        replyLeaderboardError(response, status, message, code, "");
    } else {
        replyError(response, status, message, code);
    }
}

// Null means that no Redis is wanted, and the constructor then chooses SQLite and memory. An
// address that does not parse throws; persistence warnings are only printed and do not stop the
// start.
std::unique_ptr<RedisConnections> connectRedis(const std::string& leaderboard) {
    if (leaderboard.empty()) return nullptr;
    const auto address = RedisAddress::parse(leaderboard);
    if (!address) throw StoreError("not a Redis address: " + leaderboard);
    auto redis = std::make_unique<RedisConnections>(*address);
    requireRedisVersion(*redis);
    for (const std::string& warning : persistenceWarnings(*redis)) {
        std::fprintf(stderr, "warning: %s\n", warning.c_str());
    }
    return redis;
}

HttpLimits withLargestBody(HttpLimits limits, std::size_t largestBody) {
    limits.largestBody = largestBody;
    return limits;
}

}  // namespace

GameServer::GameServer(const ServerSettings& settings, const fs::path& dataFolder,
                       const fs::path& contentFolder, const std::string& leaderboard,
                       HttpLimits limits, std::size_t mostNonces)
    : store_(openStore(dataFolder)),
      accounts_(*store_, dataFolder, BRAINLURE_FONT_FILE),
      redis_(connectRedis(leaderboard)),
      board_(redis_ ? std::unique_ptr<ScoreBoard>(std::make_unique<RedisScoreBoard>(*redis_))
                    : std::make_unique<SqliteScoreBoard>(dataFolder / kStoreFile)),
      nonces_(redis_ ? std::unique_ptr<SeenNonces>(std::make_unique<RedisNonces>(*redis_))
                     : std::make_unique<MemoryNonces>(mostNonces)),
      banks_(contentFolder),
      social_(*store_, accounts_, settings.socialAppId, dataFolder / kPhotoFolder),
      leaderboard_(*board_, *nonces_, RequestSignature(settings.appKey, settings.secretKey)),
      http_(
          withLargestBody(limits, kLargestBody),
          [this](HttpRequest& request, HttpResponse& response) { handle(request, response); },
          [this](const HttpRequest& request, HttpResponse& response) {
              refuse(request, response);
          }) {
    // The first account and all routes are in place before a caller can reach bind() or run().
    accounts_.keepFirstAccount(settings.firstAccountName, settings.firstAccountPassword);
    banks_.addRoutes(routes_);
    social_.addRoutes(routes_);
    leaderboard_.addRoutes(routes_);
}

void GameServer::handle(HttpRequest& request, HttpResponse& response) const {
    const auto start = std::chrono::steady_clock::now();
    try {
        // No route for the method and path means 404. A handler that wrote its own body for an
        // error keeps it.
        if (!routes_.dispatch(request, response)) response.status = 404;
        if (response.status >= 400 && response.body.empty()) describeFailure(request, response);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failure in %s %s: %s\n", printablePath(request.method).c_str(),
                     printablePath(request.path).c_str(), error.what());
        // Starts afresh, so nothing a handler half wrote is sent. The error's own text goes to
        // standard error; the client gets only the general message.
        response = HttpResponse{.status = 500};
        describeFailure(request, response);
    } catch (...) {
        std::fprintf(stderr, "failure in %s %s\n", printablePath(request.method).c_str(),
                     printablePath(request.path).c_str());
        response = HttpResponse{.status = 500};
        describeFailure(request, response);
    }
    logRequest(request, response, start);
}

// The status must already be set in the response. No start time is passed in, so the log line
// shows about 0ms.
void GameServer::refuse(const HttpRequest& request, HttpResponse& response) const {
    describeFailure(request, response);
    logRequest(request, response, std::chrono::steady_clock::now());
}

std::variant<int, std::string> GameServer::bind(const std::string& address, int port) {
    return http_.bind(address, port);
}

bool GameServer::run() {
    return http_.run();
}

void GameServer::stop() {
    http_.stop();
}

}  // namespace brainlure::server
