#include "server/GameServer.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>
#include <optional>

#include "server/Replies.h"

namespace brainlure::server {
namespace fs = std::filesystem;

namespace {

constexpr const char* kStoreFile = "server.db";
constexpr const char* kPhotoFolder = "photos";
constexpr std::size_t kLongestLoggedPath = 200;

std::unique_ptr<Store> openStore(const fs::path& dataFolder) {
    fs::create_directories(dataFolder / kPhotoFolder);
    return std::make_unique<Store>(dataFolder / kStoreFile);
}

// When the request now being handled on this thread arrived; each worker thread handles one
// request at a time from start to end.
thread_local std::optional<std::chrono::steady_clock::time_point> requestStart;

// The path as it can be shown: control characters escaped, cut short when very long. The query
// is never part of it.
std::string printablePath(const std::string& path) {
    std::string shown;
    for (const char c : path.substr(0, kLongestLoggedPath)) {
        const auto byte = static_cast<unsigned char>(c);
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
void logRequest(const httplib::Request& request, const httplib::Response& response) {
    static std::mutex mutex;
    long long milliseconds = 0;
    if (requestStart) {
        milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - *requestStart)
                           .count();
        requestStart.reset();
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    const std::string method = printablePath(request.method.empty() ? "-" : request.method);
    const std::string line = std::string(stamp) + " " + method + " " + printablePath(request.path) +
                             " " + std::to_string(response.status) + " " +
                             std::to_string(milliseconds) + "ms\n";
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

bool isLeaderboardPath(const std::string& path) {
    return path == "/leaderboard" || path.rfind("/leaderboard/", 0) == 0;
}

// The answer to a failure that no handler wrote a body for.
void describeFailure(const httplib::Request& request, httplib::Response& response) {
    std::string message = "The request failed";
    std::string code = "error";
    switch (response.status) {
        case 400:
            message = "The request is not understood", code = "bad_request";
            break;
        case 404:
            message = "There is nothing here", code = "not_found";
            break;
        case 413:
            message = "The body is larger than 1 MiB", code = "payload_too_large";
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

}  // namespace

GameServer::GameServer(const ServerSettings& settings, const fs::path& dataFolder,
                       const fs::path& contentFolder)
    : store_(openStore(dataFolder)),
      accounts_(*store_, dataFolder, BRAINLURE_FONT_FILE),
      banks_(contentFolder),
      social_(*store_, accounts_, settings.socialAppId, dataFolder / kPhotoFolder),
      leaderboard_(*store_, RequestSignature(settings.appKey, settings.secretKey)) {
    accounts_.keepFirstAccount(settings.firstAccountName, settings.firstAccountPassword);
    addCommonRules();
    banks_.addRoutes(http_);
    social_.addRoutes(http_);
    leaderboard_.addRoutes(http_);
}

void GameServer::addCommonRules() {
    http_.set_payload_max_length(kLargestBody);
    http_.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const httplib::Server::HandlerWithResponse onFailure = [](const httplib::Request& request,
                                                              httplib::Response& response) {
        if (response.body.empty()) describeFailure(request, response);
        return httplib::Server::HandlerResponse::Handled;
    };
    http_.set_error_handler(onFailure);
    http_.set_exception_handler([](const httplib::Request& request, httplib::Response& response,
                                   std::exception_ptr failure) {
        std::string what = "unknown failure";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            what = error.what();
        } catch (...) {
        }
        std::fprintf(stderr, "failure in %s %s: %s\n", request.method.c_str(),
                     printablePath(request.path).c_str(), what.c_str());
        response.status = 500;
        response.body.clear();
        describeFailure(request, response);
    });
    http_.set_logger(logRequest);
}

int GameServer::bind(const std::string& address, int port) {
    if (port == 0) return http_.bind_to_any_port(address);
    return http_.bind_to_port(address, port) ? port : -1;
}

bool GameServer::run() {
    return http_.listen_after_bind();
}

void GameServer::stop() {
    http_.stop();
}

}  // namespace brainlure::server
