/*
 * Keeps accounts, grants, sessions, photos and app requests in one SQLite database. The
 * constructor opens the file, then creates the tables, upgrades them or refuses the file, so the
 * public methods can rely on the current schema. Those methods lock mutex_, prepare a Statement on
 * the shared connection, bind values and copy rows into plain structs before the lock ends. SQLite
 * errors become StoreError, while a broken uniqueness rule comes back as false from
 * Statement::run(). Expiry is judged by the `now` that callers pass, not by a clock read here.
 */
#include "server/Store.h"

#include <sqlite3.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

namespace brainlure::server {
namespace {

// Marks the file as this server's store ("BLSV"); a file without it is refused, not changed.
constexpr int kApplicationId = 0x424C5356;
// Written to the file as user_version. A change to the tables needs a higher number here and a
// branch in the constructor that upgrades the older stores, which are refused otherwise.
constexpr int kSchemaVersion = 2;

// How long a statement waits for the lock of another connection (a tool reading the file).
constexpr int kBusyMilliseconds = 2000;

// A new store runs this and then kAddAccounts. The owner columns photos.account and
// app_requests.sender stand here because kAddAccounts builds indexes on them; an older store gets
// them from kUpgradeFromFirstVersion. In scores_by_rank, `entry` orders equal values by insertion.
constexpr const char* kCreateSchema = R"sql(
CREATE TABLE settings (
    key TEXT NOT NULL PRIMARY KEY,
    value TEXT NOT NULL
) STRICT;
CREATE TABLE photos (
    id TEXT NOT NULL PRIMARY KEY,
    message TEXT NOT NULL,
    file TEXT NOT NULL,
    posted_at INTEGER NOT NULL,
    account TEXT NOT NULL
) STRICT;
CREATE TABLE app_requests (
    id TEXT NOT NULL PRIMARY KEY,
    message TEXT NOT NULL,
    sent_at INTEGER NOT NULL,
    sender TEXT NOT NULL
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

// The social network of many accounts, added to a store of either version: a store of the first
// version knew one account (the first-start one, whose id stays) and no passwords.
constexpr const char* kAddAccounts = R"sql(
CREATE TABLE accounts (
    id TEXT NOT NULL PRIMARY KEY,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    picture TEXT NOT NULL,
    created_at INTEGER NOT NULL
) STRICT;
CREATE TABLE grants (
    account TEXT NOT NULL,
    app TEXT NOT NULL,
    permission TEXT NOT NULL,
    PRIMARY KEY (account, app, permission)
) STRICT;
CREATE TABLE sessions (
    token_digest TEXT NOT NULL PRIMARY KEY,
    account TEXT NOT NULL,
    app TEXT NOT NULL,
    expires_at INTEGER NOT NULL
) STRICT;
CREATE TABLE page_sessions (
    cookie_digest TEXT NOT NULL PRIMARY KEY,
    account TEXT NOT NULL,
    expires_at INTEGER NOT NULL
) STRICT;
CREATE TABLE app_request_recipients (
    request TEXT NOT NULL,
    recipient TEXT NOT NULL,
    PRIMARY KEY (request, recipient)
) STRICT;
CREATE INDEX photos_by_account ON photos (account, posted_at);
CREATE INDEX requests_by_sender ON app_requests (sender, sent_at);
CREATE INDEX requests_by_recipient ON app_request_recipients (recipient);
)sql";

// Must run before kAddAccounts, which creates a new `sessions` table and would fail while the old
// one exists. Dropping it ends the sessions of the old store. SQLite adds a NOT NULL column only
// with a non-null default, and that default also gives the old photos and requests to the one
// account there was.
constexpr const char* kUpgradeFromFirstVersion = R"sql(
DROP TABLE friends;
DROP TABLE sessions;
DELETE FROM settings WHERE key IN ('account_name', 'account_id');
ALTER TABLE photos ADD COLUMN account TEXT NOT NULL DEFAULT '100004205918345';
ALTER TABLE app_requests ADD COLUMN sender TEXT NOT NULL DEFAULT '100004205918345';
)sql";

// A prepared statement, finalized when it goes out of scope. Every failure throws StoreError.
class Statement {
public:
    // If preparing fails, the throw skips the destructor, but nothing leaks: SQLite leaves the
    // handle null on an error.
    Statement(sqlite3* database, const char* sql) : database_(database) {
        check(sqlite3_prepare_v2(database, sql, -1, &statement_, nullptr));
    }
    // Finalizing also ends the statement's hold on the database. The methods declare their
    // statements after the lock guard, so these are destroyed first, while mutex_ is still held.
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // `index` counts from 1, as in ?1. SQLITE_TRANSIENT makes SQLite copy the text, so the
    // caller's string need not outlive the call. An empty string is bound as empty text, not as
    // NULL, so the NOT NULL columns accept it. Returning *this lets a temporary Statement be bound
    // and run in one expression.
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
        // Neither a row nor the end, for example a lock still held after kBusyMilliseconds:
        // check() throws, as the code is not SQLITE_OK.
        check(code);
        return false;
    }
    // Runs a statement that gives no rows; false when it broke a UNIQUE rule.
    bool run() {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_DONE) return true;
        // These two codes appear only because the constructor turns on extended result codes.
        // Without that, SQLite reports a plain SQLITE_CONSTRAINT and a duplicate would throw.
        // Other broken constraints, such as NOT NULL, still throw.
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) return false;
        check(code);
        return false;
    }

    // Columns count from 0, unlike the parameters of bind(). The text is fetched before its size
    // because fetching may convert the value and change its length. The result is a copy, so it
    // outlasts the next step(); NULL becomes an empty string.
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
    // The message belongs to the connection's latest call, so check the code before making another
    // call on that connection.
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
    // SQLite usually hands back a connection even when opening fails, and that connection holds
    // the error text. So the reason is copied first and the connection closed after; a null one
    // means it could not be allocated.
    if (code != SQLITE_OK) {
        const std::string reason =
            database_ != nullptr ? sqlite3_errmsg(database_) : "out of memory";
        sqlite3_close(database_);
        throw StoreError("cannot open " + file.string() + ": " + reason);
    }
    // A constructor that throws gets no destructor call, so the catch below has to close the
    // connection. Closing also rolls back a transaction left open by a failed step.
    try {
        sqlite3_busy_timeout(database_, kBusyMilliseconds);
        // A broken UNIQUE rule must be told apart from other failures.
        sqlite3_extended_result_codes(database_, 1);
        const std::int64_t applicationId = pragma(database_, "PRAGMA application_id");
        const std::int64_t version = pragma(database_, "PRAGMA user_version");
        const auto setVersion = [this] {
            execute(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
            execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        };
        // Both numbers are 0 in any database that never set them, so the page count decides: no
        // pages means an empty file to fill. Another program's database has pages and falls
        // through to the refusal below.
        if (applicationId == 0 && version == 0 && pragma(database_, "PRAGMA page_count") == 0) {
            // SQLite cannot switch to WAL inside a transaction, so this comes before BEGIN.
            execute("PRAGMA journal_mode = WAL");
            execute("BEGIN IMMEDIATE");
            execute(kCreateSchema);
            execute(kAddAccounts);
            setVersion();
            execute("COMMIT");
        } else if (applicationId == kApplicationId && version == 1) {
            // One transaction covers the whole upgrade: if a step fails, the store is still a
            // complete version 1 and the next start can try again.
            execute("BEGIN IMMEDIATE");
            execute(kUpgradeFromFirstVersion);
            execute(kAddAccounts);
            setVersion();
            execute("COMMIT");
        } else if (applicationId != kApplicationId || version != kSchemaVersion) {
            // Reached by foreign files and by stores of an unknown version. A store marked 3, say,
            // is refused rather than used with the tables of version 2.
            throw StoreError(file.string() + " is not a store of this server");
        }
        execute("PRAGMA journal_mode = WAL");
        // Unlike the WAL mode, this setting is not kept in the file, so it is made at each
        // opening. In WAL mode, NORMAL can lose the latest commits on a power cut but does not
        // corrupt the database.
        execute("PRAGMA synchronous = NORMAL");
    } catch (...) {
        sqlite3_close(database_);
        database_ = nullptr;
        throw;
    }
}

// SQLite refuses to close a connection with unfinalized statements. None remain here, because the
// methods keep their statements local.
Store::~Store() {
    sqlite3_close(database_);
}

// Runs all the statements in `sql`, stopping at the first that fails. It takes no lock: the
// constructor needs none, and other callers must already hold mutex_. SQLite allocates the
// message, so it is copied and then released with sqlite3_free before the throw.
void Store::execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(database_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string reason = message != nullptr ? message : sqlite3_errmsg(database_);
        sqlite3_free(message);
        throw StoreError("store: " + reason);
    }
}

namespace {

// Expects the columns id, name, password_hash, picture in that order; both account lookups must
// select them so.
AccountRecord accountRecordOf(const Statement& row) {
    return {{row.text(0), row.text(1)}, row.text(2), row.text(3)};
}

}  // namespace

namespace {

// Binds an account's six columns as ?1 to ?6: id, name, name key, hash, picture, made at.
Statement& bindAccount(Statement& statement, const NewAccount& account) {
    return statement.bind(1, account.account.id)
        .bind(2, account.account.name)
        .bind(3, account.nameKey)
        .bind(4, account.passwordHash)
        .bind(5, account.pictureFile)
        .bind(6, account.createdAt);
}

}  // namespace

// run() gives the same false for a taken id and a taken name, so the id is looked up first. After
// that, a failed insert means the name key is taken. When both are taken the answer is idTaken.
// The lock spans both statements, so no other call on this Store can add the id in between.
Store::AddResult Store::addAccount(const NewAccount& account) {
    std::lock_guard lock(mutex_);
    Statement byId(database_, "SELECT 1 FROM accounts WHERE id = ?1");
    if (byId.bind(1, account.account.id).step()) return AddResult::idTaken;
    Statement insert(database_,
                     "INSERT INTO accounts (id, name, name_key, password_hash, picture, "
                     "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    const bool added = bindAccount(insert, account).run();
    return added ? AddResult::added : AddResult::nameTaken;
}

// ON CONFLICT covers the id alone, so a name key held by another account still breaks the UNIQUE
// rule and run() gives false. created_at is left out of the update, so an existing account keeps
// its place in accountsOtherThan().
bool Store::putAccount(const NewAccount& account) {
    std::lock_guard lock(mutex_);
    Statement upsert(database_,
                     "INSERT INTO accounts (id, name, name_key, password_hash, picture, "
                     "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (id) DO UPDATE SET "
                     "name = ?2, name_key = ?3, password_hash = ?4, picture = ?5");
    return bindAccount(upsert, account).run();
}

// The comparison is exact, so the caller must pass the name already folded the way it was stored.
// The UNIQUE rule on name_key means one row at most.
std::optional<AccountRecord> Store::accountByNameKey(const std::string& nameKey) {
    std::lock_guard lock(mutex_);
    Statement statement(
        database_, "SELECT id, name, password_hash, picture FROM accounts WHERE name_key = ?1");
    if (!statement.bind(1, nameKey).step()) return std::nullopt;
    return accountRecordOf(statement);
}

std::optional<AccountRecord> Store::accountById(const std::string& id) {
    std::lock_guard lock(mutex_);
    Statement statement(database_,
                        "SELECT id, name, password_hash, picture FROM accounts WHERE id = ?1");
    if (!statement.bind(1, id).step()) return std::nullopt;
    return accountRecordOf(statement);
}

// rowid settles the order of accounts with the same created_at.
std::vector<Account> Store::accountsOtherThan(const std::string& id) {
    std::lock_guard lock(mutex_);
    Statement statement(database_,
                        "SELECT id, name FROM accounts WHERE id != ?1 ORDER BY created_at, rowid");
    statement.bind(1, id);
    std::vector<Account> list;
    while (statement.step()) list.push_back({statement.text(0), statement.text(1)});
    return list;
}

void Store::grant(const std::string& accountId, const std::string& appId,
                  const std::vector<std::string>& permissions) {
    std::lock_guard lock(mutex_);
    for (const std::string& permission : permissions) {
        // OR IGNORE skips a permission already granted: after {a}, granting {a, b} adds only b.
        // Each insert commits by itself, so a failure midway keeps the permissions added before
        // it.
        Statement(database_,
                  "INSERT OR IGNORE INTO grants (account, app, permission) VALUES (?1, ?2, ?3)")
            .bind(1, accountId)
            .bind(2, appId)
            .bind(3, permission)
            .run();
    }
}

std::vector<std::string> Store::grants(const std::string& accountId, const std::string& appId) {
    std::lock_guard lock(mutex_);
    Statement statement(database_,
                        "SELECT permission FROM grants WHERE account = ?1 AND app = ?2 "
                        "ORDER BY permission");
    statement.bind(1, accountId).bind(2, appId);
    std::vector<std::string> list;
    while (statement.step()) list.push_back(statement.text(0));
    return list;
}

void Store::addSession(const std::string& tokenDigest, const std::string& accountId,
                       const std::string& appId, std::int64_t expiresAt, std::int64_t now) {
    std::lock_guard lock(mutex_);
    // A session ends at expires_at itself, matching the `>` in session(): with `now` 1000, one
    // that expires at 1000 is deleted and one at 1001 stays. Expired rows are cleared only when a
    // session is added, so lookups have to check the time as well.
    Statement(database_, "DELETE FROM sessions WHERE expires_at <= ?1").bind(1, now).run();
    Statement(database_,
              "INSERT INTO sessions (token_digest, account, app, expires_at) "
              "VALUES (?1, ?2, ?3, ?4)")
        .bind(1, tokenDigest)
        .bind(2, accountId)
        .bind(3, appId)
        .bind(4, expiresAt)
        .run();
}

// Permissions are read from the grants at each lookup, not stored with the session, so a later
// grant also reaches sessions already open.
std::optional<Session> Store::session(const std::string& tokenDigest, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Statement statement(database_,
                        "SELECT account, app, expires_at FROM sessions "
                        "WHERE token_digest = ?1 AND expires_at > ?2");
    statement.bind(1, tokenDigest).bind(2, now);
    if (!statement.step()) return std::nullopt;
    Session session{statement.text(0), statement.text(1), {}, statement.number(2)};
    // Repeats the query of grants() instead of calling it: grants() locks mutex_, which is held
    // here and is not recursive.
    Statement granted(database_,
                      "SELECT permission FROM grants WHERE account = ?1 AND app = ?2 "
                      "ORDER BY permission");
    granted.bind(1, session.accountId).bind(2, session.appId);
    while (granted.step()) session.permissions.push_back(granted.text(0));
    return session;
}

void Store::addPageSession(const std::string& cookieDigest, const std::string& accountId,
                           std::int64_t expiresAt, std::int64_t now) {
    std::lock_guard lock(mutex_);
    // Same expiry rule as addSession(): a row whose expires_at equals `now` is already over.
    Statement(database_, "DELETE FROM page_sessions WHERE expires_at <= ?1").bind(1, now).run();
    Statement(database_,
              "INSERT INTO page_sessions (cookie_digest, account, expires_at) VALUES (?1, ?2, ?3)")
        .bind(1, cookieDigest)
        .bind(2, accountId)
        .bind(3, expiresAt)
        .run();
}

std::optional<std::string> Store::pageSessionAccount(const std::string& cookieDigest,
                                                     std::int64_t now) {
    std::lock_guard lock(mutex_);
    Statement statement(database_,
                        "SELECT account FROM page_sessions "
                        "WHERE cookie_digest = ?1 AND expires_at > ?2");
    if (!statement.bind(1, cookieDigest).bind(2, now).step()) return std::nullopt;
    return statement.text(0);
}

// A digest that is not there deletes no row and is not an error.
void Store::removePageSession(const std::string& cookieDigest) {
    std::lock_guard lock(mutex_);
    Statement(database_, "DELETE FROM page_sessions WHERE cookie_digest = ?1")
        .bind(1, cookieDigest)
        .run();
}

void Store::addPhoto(const Photo& photo) {
    std::lock_guard lock(mutex_);
    Statement(database_,
              "INSERT INTO photos (id, account, message, file, posted_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, photo.id)
        .bind(2, photo.accountId)
        .bind(3, photo.message)
        .bind(4, photo.fileName)
        .bind(5, photo.postedAt)
        .run();
}

namespace {

// The trailing space lets a WHERE clause be appended directly. photoOf() reads these columns by
// position, so change both together.
constexpr const char* kPhotoColumns = "SELECT id, account, message, file, posted_at FROM photos ";

Photo photoOf(const Statement& row) {
    return {row.text(0), row.text(1), row.text(2), row.text(3), row.number(4)};
}

}  // namespace

std::optional<Photo> Store::photo(const std::string& id) {
    std::lock_guard lock(mutex_);
    // The joined text is a temporary that lasts to the end of this declaration. That is long
    // enough, as SQLite does not need the text after preparing it.
    Statement statement(database_, (std::string(kPhotoColumns) + "WHERE id = ?1").c_str());
    if (!statement.bind(1, id).step()) return std::nullopt;
    return photoOf(statement);
}

std::vector<Photo> Store::photosOf(const std::string& accountId) {
    std::lock_guard lock(mutex_);
    // Photos with the same posted_at are ordered by rowid, the later row first.
    Statement statement(database_, (std::string(kPhotoColumns) +
                                    "WHERE account = ?1 ORDER BY posted_at DESC, rowid DESC")
                                       .c_str());
    statement.bind(1, accountId);
    std::vector<Photo> list;
    while (statement.step()) list.push_back(photoOf(statement));
    return list;
}

void Store::addAppRequest(const std::string& id, const std::string& senderId,
                          const std::string& message, const std::vector<std::string>& recipientIds,
                          std::int64_t sentAt) {
    std::lock_guard lock(mutex_);
    // Request and recipients are committed together, so no reader sees a request with part of its
    // recipients. IMMEDIATE takes the write lock now, so a wait for another connection happens
    // before anything is inserted. It stands outside the try because a failed BEGIN leaves nothing
    // to roll back.
    execute("BEGIN IMMEDIATE");
    try {
        Statement(database_,
                  "INSERT INTO app_requests (id, sender, message, sent_at) "
                  "VALUES (?1, ?2, ?3, ?4)")
            .bind(1, id)
            .bind(2, senderId)
            .bind(3, message)
            .bind(4, sentAt)
            .run();
        for (const std::string& recipient : recipientIds) {
            // A recipient named twice is kept once: {a, a, b} gives two rows.
            Statement(database_,
                      "INSERT OR IGNORE INTO app_request_recipients (request, recipient) "
                      "VALUES (?1, ?2)")
                .bind(1, id)
                .bind(2, recipient)
                .run();
        }
        execute("COMMIT");
    } catch (...) {
        // The connection is shared, so a transaction left open would make the next BEGIN fail.
        execute("ROLLBACK");
        throw;
    }
}

// `sql` selects id, sender id, sender name, message and sent_at of the requests wanted, with
// the account as ?1.
std::vector<AppRequest> Store::appRequests(const char* sql, const std::string& accountId) {
    Statement statement(database_, sql);
    statement.bind(1, accountId);
    std::vector<AppRequest> list;
    while (statement.step()) {
        list.push_back({statement.text(0),
                        {statement.text(1), statement.text(2)},
                        statement.text(3),
                        {},
                        statement.number(4)});
    }
    for (AppRequest& request : list) {
        // The inner join leaves out recipients that have no row in accounts.
        Statement recipients(database_,
                             "SELECT accounts.id, accounts.name FROM app_request_recipients "
                             "JOIN accounts ON accounts.id = app_request_recipients.recipient "
                             "WHERE app_request_recipients.request = ?1 "
                             "ORDER BY accounts.created_at, accounts.rowid");
        recipients.bind(1, request.id);
        while (recipients.step())
            request.recipients.push_back({recipients.text(0), recipients.text(1)});
    }
    return list;
}

std::vector<AppRequest> Store::appRequestsSentBy(const std::string& accountId) {
    std::lock_guard lock(mutex_);
    // The LEFT JOIN keeps a request whose sender has no account row; its name is then empty.
    return appRequests(
        "SELECT r.id, r.sender, coalesce(a.name, ''), r.message, r.sent_at FROM app_requests r "
        "LEFT JOIN accounts a ON a.id = r.sender WHERE r.sender = ?1 "
        "ORDER BY r.sent_at DESC, r.rowid DESC",
        accountId);
}

std::vector<AppRequest> Store::appRequestsSentTo(const std::string& accountId) {
    std::lock_guard lock(mutex_);
    // (request, recipient) is a primary key, so this join gives a request once, not once per
    // recipient.
    return appRequests(
        "SELECT r.id, r.sender, coalesce(a.name, ''), r.message, r.sent_at FROM app_requests r "
        "JOIN app_request_recipients t ON t.request = r.id "
        "LEFT JOIN accounts a ON a.id = r.sender WHERE t.recipient = ?1 "
        "ORDER BY r.sent_at DESC, r.rowid DESC",
        accountId);
}

}  // namespace brainlure::server
