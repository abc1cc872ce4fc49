#pragma once

// A Redis server of the test's own: a free port on 127.0.0.1, a fresh folder, no snapshots, and
// the append-only file on unless asked otherwise. Stopped and removed when destroyed.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace brainlure::server_testing {

class RedisProcess {
public:
    // `settings` are more redis-server options, such as {"--appendonly", "no"}. Fails the test
    // when Redis does not answer.
    explicit RedisProcess(const std::vector<std::string>& settings = {});
    ~RedisProcess();
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    int port() const { return port_; }
    // The server's --leaderboard value for database `database`.
    std::string url(int database = 0) const;
    // The string at `key` (a name without spaces) in `database`; nothing when there is none.
    std::optional<std::string> value(int database, const std::string& key) const;
    // What an inline `command` that answers with a whole number (TTL, SCARD, ...) answers in
    // `database`; nothing when it answers otherwise.
    std::optional<long long> number(int database, const std::string& command) const;

private:
    bool startOn(int port, const std::vector<std::string>& settings);

    testing::TempFolder folder_{"brainlure-redis-test"};
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace brainlure::server_testing
