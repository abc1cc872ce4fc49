#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "server/Accounts.h"
#include "server/BankHost.h"
#include "server/HttpServer.h"
#include "server/LeaderboardService.h"
#include "server/MemoryNonces.h"
#include "server/RedisScoreBoard.h"
#include "server/ScoreBoard.h"
#include "server/ServerSettings.h"
#include "server/SocialStandIn.h"
#include "server/Store.h"

namespace brainlure::server {

// The whole server on one port: the file host, the social network and the leaderboard, with
// the rules every request meets (a body of at most 1 MiB, JSON errors, one log line each).
class GameServer {
public:
    static constexpr std::size_t kLargestBody = 1 << 20;

    // Opens the store in `dataFolder` (made if missing) and keeps the first-start account there
    // as the settings name it, with its picture; keeps the leaderboard there too, or in Redis
    // when `leaderboard` names it (redis://HOST:PORT/N). Throws when any of it cannot be done;
    // Redis's persistence settings that would lose acknowledged scores are written to standard
    // error.
    // `limits` gives the connections' deadlines and bound; the body limit is kLargestBody.
    GameServer(const ServerSettings& settings, const std::filesystem::path& dataFolder,
               const std::filesystem::path& contentFolder, const std::string& leaderboard = "",
               HttpLimits limits = {}, std::size_t mostNonces = MemoryNonces::kDefaultCapacity);

    // The port bound (the free one picked for 0), or why it cannot be bound.
    std::variant<int, std::string> bind(const std::string& address, int port);
    // Serves until stop(); returns false when serving could not start.
    bool run();
    // Safe from any thread; also when run() has not begun yet, as long as it is called again.
    void stop();

private:
    // Every request's way through the server: routing, the answer to a failure no route
    // described, and one line in the log.
    void handle(HttpRequest& request, HttpResponse& response) const;
    void refuse(const HttpRequest& request, HttpResponse& response) const;

    std::unique_ptr<Store> store_;
    AccountBook accounts_;
    std::unique_ptr<RedisConnections> redis_;  // when the leaderboard is kept in Redis
    std::unique_ptr<ScoreBoard> board_;
    std::unique_ptr<SeenNonces> nonces_;
    BankHost banks_;
    SocialStandIn social_;
    LeaderboardService leaderboard_;
    Router routes_;
    HttpServer http_;
};

}  // namespace brainlure::server
