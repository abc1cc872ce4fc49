#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace brainlure::server {

// The player's account on the social stand-in.
struct Account {
    std::string name;
    std::string id;
};

struct Friend {
    std::string name;
    std::string id;
};

// An open social session, found by the digest of its token.
struct Session {
    std::vector<std::string> permissions;
    std::int64_t expiresAt = 0;  // seconds since 1970
    bool allows(const std::string& permission) const;
};

// A failure of the database itself; the request that met it is answered with a 500.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Everything the server keeps between runs, in one SQLite file in WAL mode: the player's
// account and friends, the social sessions, the posted pictures and friend requests, and the
// leaderboard's table (kept by SqliteScoreBoard on connections of its own). Safe to use from
// the server's worker threads at once: one connection, one lock.
class Store {
public:
    // The store's own settings that a test may change: the account's name and id.
    static constexpr const char* kAccountNameSetting = "account_name";
    static constexpr const char* kAccountIdSetting = "account_id";

    // Opens the file, making and filling it on the first start. Throws StoreError.
    explicit Store(const std::filesystem::path& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    Account account();
    std::vector<Friend> friends();

    // Keeps a new session and forgets those that ended before `now`.
    void addSession(const std::string& tokenDigest, const std::vector<std::string>& permissions,
                    std::int64_t expiresAt, std::int64_t now);
    // The session of a token digest, if it is still open at `now`.
    std::optional<Session> session(const std::string& tokenDigest, std::int64_t now);

    void addPhoto(const std::string& id, const std::string& message, const std::string& fileName,
                  std::int64_t postedAt);
    void addAppRequest(const std::string& id, const std::string& message, std::int64_t sentAt);

private:
    void execute(const char* sql);
    std::string setting(const char* key);

    std::mutex mutex_;
    sqlite3* database_ = nullptr;
};

}  // namespace brainlure::server
