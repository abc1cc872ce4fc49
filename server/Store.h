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

// An account of the game's social network, as others see it.
struct Account {
    std::string id;
    std::string name;
};

// An account with what only the server itself reads: the digest to check its password against
// (empty: no password signs in) and its picture's file in the data folder.
struct AccountRecord {
    Account account;
    std::string passwordHash;
    std::string pictureFile;
};

// A new account to keep; `nameKey` is the name as compared for uniqueness (case folded).
struct NewAccount {
    Account account;
    std::string nameKey;
    std::string passwordHash;
    std::string pictureFile;
    std::int64_t createdAt = 0;
};

// An open session of an application, found by the digest of its token. Its permissions are
// all those the account has ever granted the application.
struct Session {
    std::string accountId;
    std::string appId;
    std::vector<std::string> permissions;
    std::int64_t expiresAt = 0;  // seconds since 1970
    bool allows(const std::string& permission) const;
};

struct Photo {
    std::string id;
    std::string accountId;
    std::string message;
    std::string fileName;
    std::int64_t postedAt = 0;
};

// A friend request: one message from one account to some of its friends.
struct AppRequest {
    std::string id;
    Account sender;
    std::string message;
    std::vector<Account> recipients;
    std::int64_t sentAt = 0;
};

// A failure of the database itself; the request that met it is answered with a 500.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Everything the server keeps between runs, in one SQLite file in WAL mode: the social network's
// accounts, what each granted, their sessions, posted pictures and friend requests, and the
// leaderboard's table (kept by SqliteScoreBoard on connections of its own). Safe to use from
// the server's worker threads at once: one connection, one lock.
class Store {
public:
    // Opens the file, making and filling it on the first start. Throws StoreError.
    explicit Store(const std::filesystem::path& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    enum class AddResult { added, nameTaken, idTaken };
    AddResult addAccount(const NewAccount& account);
    // Makes the account or, when its id is there, sets its name, password and picture.
    // False when another account has the name.
    bool putAccount(const NewAccount& account);
    std::optional<AccountRecord> accountByNameKey(const std::string& nameKey);
    std::optional<AccountRecord> accountById(const std::string& id);
    // Every account but `id`, in the order they were made: a player's friends.
    std::vector<Account> accountsOtherThan(const std::string& id);

    // Adds to what the account has granted the application; nothing is ever taken away.
    void grant(const std::string& accountId, const std::string& appId,
               const std::vector<std::string>& permissions);
    std::vector<std::string> grants(const std::string& accountId, const std::string& appId);

    // Keeps a new session and forgets those that ended before `now`.
    void addSession(const std::string& tokenDigest, const std::string& accountId,
                    const std::string& appId, std::int64_t expiresAt, std::int64_t now);
    // The session of a token digest, if it is still open at `now`.
    std::optional<Session> session(const std::string& tokenDigest, std::int64_t now);

    // The browser sessions of the account page, by the digest of their cookie.
    void addPageSession(const std::string& cookieDigest, const std::string& accountId,
                        std::int64_t expiresAt, std::int64_t now);
    std::optional<std::string> pageSessionAccount(const std::string& cookieDigest,
                                                  std::int64_t now);
    void removePageSession(const std::string& cookieDigest);

    void addPhoto(const Photo& photo);
    std::optional<Photo> photo(const std::string& id);
    // The account's photos, the latest first.
    std::vector<Photo> photosOf(const std::string& accountId);

    void addAppRequest(const std::string& id, const std::string& senderId,
                       const std::string& message, const std::vector<std::string>& recipientIds,
                       std::int64_t sentAt);
    // The requests the account sent, or those sent to it; the latest first.
    std::vector<AppRequest> appRequestsSentBy(const std::string& accountId);
    std::vector<AppRequest> appRequestsSentTo(const std::string& accountId);

private:
    void execute(const char* sql);
    std::vector<AppRequest> appRequests(const char* sql, const std::string& accountId);

    std::mutex mutex_;
    sqlite3* database_ = nullptr;
};

}  // namespace brainlure::server
