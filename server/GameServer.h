#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "server/Accounts.h"
#include "server/BankHost.h"
#include "server/LeaderboardService.h"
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
    // as the settings name it, with its picture. Throws when either cannot be done.
    GameServer(const ServerSettings& settings, const std::filesystem::path& dataFolder,
               const std::filesystem::path& contentFolder);

    // The port bound (the free one picked for 0), or -1 when it cannot be bound.
    int bind(const std::string& address, int port);
    // Serves until stop(); returns false when serving could not start.
    bool run();
    // Safe from any thread; also when run() has not begun yet, as long as it is called again.
    void stop();
    bool isRunning() const { return http_.is_running(); }

private:
    void addCommonRules();

    std::unique_ptr<Store> store_;
    AccountBook accounts_;
    BankHost banks_;
    SocialStandIn social_;
    LeaderboardService leaderboard_;
    httplib::Server http_;
};

}  // namespace brainlure::server
