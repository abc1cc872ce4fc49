#include "server/Store.h"

#include <sqlite3.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

namespace brainlure::server {
namespace {

// Marks the file as this server's store ("BLSV"); a file without it is refused, not changed.
constexpr int kApplicationId = 0x424C5356;
constexpr int kSchemaVersion = 1;

// How long a statement waits for the lock of another connection (a tool reading the file).
constexpr int kBusyMilliseconds = 2000;

constexpr const char* kCreateSchema = R"sql(
CREATE TABLE settings (
    key TEXT NOT NULL PRIMARY KEY,
    value TEXT NOT NULL
) STRICT;
CREATE TABLE friends (
    position INTEGER NOT NULL PRIMARY KEY,
    name TEXT NOT NULL,
    id TEXT NOT NULL
) STRICT;
CREATE TABLE sessions (
    token_digest TEXT NOT NULL PRIMARY KEY,
    permissions TEXT NOT NULL,
    expires_at INTEGER NOT NULL
) STRICT;
CREATE TABLE photos (
    id TEXT NOT NULL PRIMARY KEY,
    message TEXT NOT NULL,
    file TEXT NOT NULL,
    posted_at INTEGER NOT NULL
) STRICT;
CREATE TABLE app_requests (
    id TEXT NOT NULL PRIMARY KEY,
    message TEXT NOT NULL,
    sent_at INTEGER NOT NULL
) STRICT;
CREATE TABLE scores (
    entry INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    game TEXT NOT NULL,
    user TEXT NOT NULL,
    value INTEGER NOT NULL
) STRICT;
CREATE INDEX scores_by_rank ON scores (game, value DESC, entry);
)sql";

// The player's account and friends as the first start makes them.
constexpr const char* kSeed = R"sql(
INSERT INTO settings (key, value) VALUES
    ('account_name', 'Alex Camilleri'),
    ('account_id', '100004205918345');
INSERT INTO friends (position, name, id) VALUES
    (1, 'Maria Borg', '100004205918346'),
    (2, 'Luke Farrugia', '100004205918347'),
    (3, 'Sara Vella', '100004205918348');
)sql";

// A prepared statement, finalized when it goes out of scope. Every failure throws StoreError.
class Statement {
public:
    Statement(sqlite3* database, const char* sql) : database_(database) {
        check(sqlite3_prepare_v2(database, sql, -1, &statement_, nullptr));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text) {
        check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, std::int64_t number) {
        check(sqlite3_bind_int64(statement_, index, number));
        return *this;
    }

    // True while there is a row to read.
    bool step() {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW) return true;
        if (code == SQLITE_DONE) return false;
        check(code);
        return false;
    }
    // Runs a statement that gives no rows; false when it broke a UNIQUE rule.
    bool run() {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_DONE) return true;
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) return false;
        check(code);
        return false;
    }

    std::string text(int column) const {
        const auto* bytes = sqlite3_column_text(statement_, column);
        return bytes == nullptr
                   ? std::string()
                   : std::string(
                         reinterpret_cast<const char*>(bytes),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    }
    std::int64_t number(int column) const { return sqlite3_column_int64(statement_, column); }

private:
    void check(int code) const {
        if (code != SQLITE_OK) throw StoreError(std::string("store: ") + sqlite3_errmsg(database_));
    }

    sqlite3* database_;
    sqlite3_stmt* statement_ = nullptr;
};

std::int64_t pragma(sqlite3* database, const char* sql) {
    Statement statement(database, sql);
    return statement.step() ? statement.number(0) : 0;
}

}  // namespace

bool Session::allows(const std::string& permission) const {
    return std::find(permissions.begin(), permissions.end(), permission) != permissions.end();
}

Store::Store(const std::filesystem::path& file) {
    const int code = sqlite3_open_v2(file.c_str(), &database_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        const std::string reason =
            database_ != nullptr ? sqlite3_errmsg(database_) : "out of memory";
        sqlite3_close(database_);
        throw StoreError("cannot open " + file.string() + ": " + reason);
    }
    try {
        sqlite3_busy_timeout(database_, kBusyMilliseconds);
        const std::int64_t applicationId = pragma(database_, "PRAGMA application_id");
        const std::int64_t version = pragma(database_, "PRAGMA user_version");
        if (applicationId == 0 && version == 0 && pragma(database_, "PRAGMA page_count") == 0) {
            execute("PRAGMA journal_mode = WAL");
            execute("BEGIN IMMEDIATE");
            execute(kCreateSchema);
            execute(kSeed);
            execute(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
            execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
            execute("COMMIT");
        } else if (applicationId != kApplicationId || version != kSchemaVersion) {
            throw StoreError(file.string() + " is not a store of this server");
        }
        execute("PRAGMA journal_mode = WAL");
        execute("PRAGMA synchronous = NORMAL");
    } catch (...) {
        sqlite3_close(database_);
        database_ = nullptr;
        throw;
    }
}

Store::~Store() {
    sqlite3_close(database_);
}

void Store::execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(database_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string reason = message != nullptr ? message : sqlite3_errmsg(database_);
        sqlite3_free(message);
        throw StoreError("store: " + reason);
    }
}

std::string Store::setting(const char* key) {
    Statement statement(database_, "SELECT value FROM settings WHERE key = ?1");
    statement.bind(1, std::string(key));
    return statement.step() ? statement.text(0) : std::string();
}

Account Store::account() {
    std::lock_guard lock(mutex_);
    return {setting(kAccountNameSetting), setting(kAccountIdSetting)};
}

std::vector<Friend> Store::friends() {
    std::lock_guard lock(mutex_);
    Statement statement(database_, "SELECT name, id FROM friends ORDER BY position");
    std::vector<Friend> list;
    while (statement.step()) list.push_back({statement.text(0), statement.text(1)});
    return list;
}

void Store::addSession(const std::string& tokenDigest, const std::vector<std::string>& permissions,
                       std::int64_t expiresAt, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Statement(database_, "DELETE FROM sessions WHERE expires_at <= ?1").bind(1, now).run();
    Statement(database_,
              "INSERT INTO sessions (token_digest, permissions, expires_at) VALUES (?1, ?2, ?3)")
        .bind(1, tokenDigest)
        .bind(2, nlohmann::json(permissions).dump())
        .bind(3, expiresAt)
        .run();
}

std::optional<Session> Store::session(const std::string& tokenDigest, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Statement statement(database_,
                        "SELECT permissions, expires_at FROM sessions "
                        "WHERE token_digest = ?1 AND expires_at > ?2");
    statement.bind(1, tokenDigest).bind(2, now);
    if (!statement.step()) return std::nullopt;
    Session session;
    session.expiresAt = statement.number(1);
    const nlohmann::json permissions = nlohmann::json::parse(statement.text(0), nullptr, false);
    if (permissions.is_array()) {
        for (const auto& permission : permissions) {
            if (permission.is_string())
                session.permissions.push_back(permission.get<std::string>());
        }
    }
    return session;
}

void Store::addPhoto(const std::string& id, const std::string& message, const std::string& fileName,
                     std::int64_t postedAt) {
    std::lock_guard lock(mutex_);
    Statement(database_,
              "INSERT INTO photos (id, message, file, posted_at) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, id)
        .bind(2, message)
        .bind(3, fileName)
        .bind(4, postedAt)
        .run();
}

void Store::addAppRequest(const std::string& id, const std::string& message, std::int64_t sentAt) {
    std::lock_guard lock(mutex_);
    Statement(database_, "INSERT INTO app_requests (id, message, sent_at) VALUES (?1, ?2, ?3)")
        .bind(1, id)
        .bind(2, message)
        .bind(3, sentAt)
        .run();
}

}  // namespace brainlure::server
