#include "platform/sqlite/SqlitePreferenceStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <utility>

namespace brainlure {
namespace fs = std::filesystem;

namespace {

// Marks the file as this game's preference file ("BLPR"); a file without it is not ours.
constexpr int kApplicationId = 0x424C5052;
// The layout of the table below; a file of any other version is treated as not ours.
constexpr int kSchemaVersion = 1;

// One row per key. The type is stored next to the value so that a value reads back with the
// type it was saved with: a number and a boolean are integers, a text is a text and a list of
// texts is a JSON array of strings.
constexpr const char* kCreateSchema = R"sql(
CREATE TABLE preferences (
    key TEXT NOT NULL PRIMARY KEY,
    type TEXT NOT NULL,
    value ANY NOT NULL,
    CHECK ((type = 'number' AND typeof(value) = 'integer')
        OR (type = 'boolean' AND typeof(value) = 'integer' AND value IN (0, 1))
        OR (type IN ('text', 'list') AND typeof(value) = 'text'))
) STRICT, WITHOUT ROWID;
)sql";

constexpr const char* kUpsert =
    "INSERT INTO preferences (key, type, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";

constexpr const char* kSelectAll = "SELECT key, type, value FROM preferences";

// The log is copied back into the file by the store's thread once it holds this many pages
// (2 MB at 4 kB a page), and by the event thread itself when it has grown to the second number.
constexpr int kCheckpointPages = 500;
constexpr int kLongestLogPages = 8 * kCheckpointPages;

// How long a write waits for a lock that another connection holds for a moment.
constexpr int kBusyMilliseconds = 100;

// Companion files SQLite keeps next to the database while it is in use.
constexpr const char* kWriteAheadLog = "-wal";
constexpr const char* kRollbackJournal = "-journal";
constexpr const char* kSharedMemory = "-shm";

// Why a file could not be used. A damaged file is moved aside; an unavailable one is left as it
// is (it may be locked by another copy of the game, or the folder may be read-only).
struct Problem {
    bool damaged = false;
    std::string reason;
};

bool isDamageCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT ||
           code == SQLITE_IOERR_READ || code == SQLITE_IOERR_SHORT_READ;
}

Problem problemOf(sqlite3* database, int code) {
    return {isDamageCode(code), sqlite3_errmsg(database)};
}

// A prepared statement for one query, finalized when it goes out of scope.
class Query {
public:
    Query(sqlite3* database, const char* sql) : database_(database) {
        code_ = sqlite3_prepare_v2(database, sql, -1, &statement_, nullptr);
    }
    ~Query() { sqlite3_finalize(statement_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // SQLITE_ROW, SQLITE_DONE or the error of preparing or running the query.
    int step() {
        if (code_ == SQLITE_OK || code_ == SQLITE_ROW) code_ = sqlite3_step(statement_);
        return code_;
    }
    Problem problem() const { return problemOf(database_, code_); }
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3* database_;
    sqlite3_stmt* statement_ = nullptr;
    int code_;
};

std::optional<Problem> execute(sqlite3* database, const char* sql) {
    const int code = sqlite3_exec(database, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return problemOf(database, code);
    return std::nullopt;
}

// The first column of the first row of a query that yields one integer.
std::optional<Problem> queryNumber(sqlite3* database, const char* sql, std::int64_t& out) {
    Query query(database, sql);
    if (query.step() != SQLITE_ROW) return query.problem();
    out = sqlite3_column_int64(query.get(), 0);
    return std::nullopt;
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* bytes = sqlite3_column_text(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size))
                 : std::string();
}

const char* typeName(const PrefValue& value) {
    switch (value.index()) {
        case 0:
            return "number";
        case 1:
            return "boolean";
        case 2:
            return "text";
        default:
            return "list";
    }
}

std::optional<TextList> decodeList(const std::string& encoded) {
    const auto json = nlohmann::json::parse(encoded, nullptr, false);
    if (!json.is_array()) return std::nullopt;
    TextList list;
    list.reserve(json.size());
    for (const auto& item : json) {
        if (!item.is_string()) return std::nullopt;
        list.push_back(item.get<std::string>());
    }
    return list;
}

// The value of one row, or nothing when the row is not one this store writes.
std::optional<PrefValue> decodeRow(sqlite3_stmt* row) {
    const std::string type = columnText(row, 1);
    const int storage = sqlite3_column_type(row, 2);
    if (type == "number" && storage == SQLITE_INTEGER) {
        return PrefValue{static_cast<std::int64_t>(sqlite3_column_int64(row, 2))};
    }
    if (type == "boolean" && storage == SQLITE_INTEGER) {
        const auto flag = sqlite3_column_int64(row, 2);
        if (flag == 0 || flag == 1) return PrefValue{flag == 1};
        return std::nullopt;
    }
    if (type == "text" && storage == SQLITE_TEXT) return PrefValue{columnText(row, 2)};
    if (type == "list" && storage == SQLITE_TEXT) {
        if (auto list = decodeList(columnText(row, 2))) return PrefValue{std::move(*list)};
    }
    return std::nullopt;
}

std::optional<Problem> useWriteAheadLog(sqlite3* database) {
    Query mode(database, "PRAGMA journal_mode = WAL");
    if (mode.step() != SQLITE_ROW) return mode.problem();
    if (columnText(mode.get(), 0) != "wal") {
        return Problem{false, "the write-ahead log cannot be used"};
    }
    return std::nullopt;
}

// A file of ours is checked whole and read into `values`; an empty file gets the table.
std::optional<Problem> loadOrCreate(sqlite3* database,
                                    std::map<std::string, PrefValue, std::less<>>& values) {
    std::int64_t applicationId = 0;
    std::int64_t version = 0;
    std::int64_t objects = 0;
    if (auto problem = queryNumber(database, "PRAGMA application_id", applicationId))
        return problem;
    if (auto problem = queryNumber(database, "PRAGMA user_version", version)) return problem;
    if (auto problem = queryNumber(database, "SELECT count(*) FROM sqlite_schema", objects)) {
        return problem;
    }

    if (applicationId == 0 && version == 0 && objects == 0) {
        // A new file, or one whose creation was cut short: nothing of it was ever committed.
        if (auto problem = useWriteAheadLog(database)) return problem;
        const std::string create = "BEGIN IMMEDIATE;" + std::string(kCreateSchema) +
                                   "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                   "; PRAGMA user_version = " + std::to_string(kSchemaVersion) +
                                   "; COMMIT;";
        if (auto problem = execute(database, create.c_str())) {
            if (!sqlite3_get_autocommit(database)) execute(database, "ROLLBACK");
            return problem;
        }
        return std::nullopt;
    }

    {
        Query check(database, "PRAGMA integrity_check");
        if (check.step() != SQLITE_ROW) return check.problem();
        const std::string verdict = columnText(check.get(), 0);
        if (verdict != "ok") return Problem{true, "the integrity check failed: " + verdict};
    }
    if (applicationId != kApplicationId) {
        return Problem{true, "it is not a preference file of this game"};
    }
    if (version != kSchemaVersion) {
        return Problem{true, "its layout version is " + std::to_string(version) + ", not " +
                                 std::to_string(kSchemaVersion)};
    }

    {
        Query rows(database, kSelectAll);
        int code = rows.step();
        for (; code == SQLITE_ROW; code = rows.step()) {
            std::string key = columnText(rows.get(), 0);
            auto value = decodeRow(rows.get());
            if (!value) return Problem{true, "the value of \"" + key + "\" cannot be read"};
            values.insert_or_assign(std::move(key), std::move(*value));
        }
        if (code != SQLITE_DONE) {
            Problem problem = rows.problem();
            // A missing or different table is a file of another layout.
            if ((code & 0xff) == SQLITE_ERROR) problem.damaged = true;
            return problem;
        }
    }
    return useWriteAheadLog(database);
}

bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

fs::path withSuffix(const fs::path& path, std::string_view suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// Renames a damaged file, and the log and journal that belong to it, to the first free
// "<name>.damaged", "<name>.damaged.1", ... next to it, so that the three stay together and
// nothing of the damaged file is found next to the new one. The shared-memory index is only a
// cache of the log and is removed.
std::optional<fs::path> moveAside(const fs::path& file, std::string& failure) {
    fs::path aside;
    for (int number = 0;; ++number) {
        aside = withSuffix(file, number == 0 ? ".damaged" : ".damaged." + std::to_string(number));
        if (!pathExists(aside) && !pathExists(withSuffix(aside, kWriteAheadLog)) &&
            !pathExists(withSuffix(aside, kRollbackJournal))) {
            break;
        }
    }
    std::error_code error;
    if (pathExists(file)) {
        fs::rename(file, aside, error);
        if (error) {
            failure = error.message();
            return std::nullopt;
        }
    }
    for (const char* companion : {kWriteAheadLog, kRollbackJournal}) {
        const fs::path from = withSuffix(file, companion);
        if (!pathExists(from)) continue;
        fs::rename(from, withSuffix(aside, companion), error);
        if (error) fs::remove(from, error);
    }
    fs::remove(withSuffix(file, kSharedMemory), error);
    return aside;
}

}  // namespace

// Copies the write-ahead log back into the file on a thread of its own, with a connection of
// its own, whenever the event thread's commits have made the log long. A passive checkpoint
// never blocks the event thread's writes, and it is safe to be killed at any instant.
class SqlitePreferenceStore::Checkpointer {
public:
    // Nothing when the second connection cannot be opened; SQLite's own checkpoints on the
    // event thread are then left on.
    static std::unique_ptr<Checkpointer> start(const fs::path& file, sqlite3* eventThreadDatabase) {
        sqlite3* database = nullptr;
        const int code = sqlite3_open_v2(file.c_str(), &database,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (code != SQLITE_OK || execute(database, "PRAGMA synchronous = NORMAL")) {
            sqlite3_close_v2(database);
            return nullptr;
        }
        auto checkpointer = std::unique_ptr<Checkpointer>(new Checkpointer(database));
        // Replaces the automatic checkpoint of the event thread's connection.
        sqlite3_wal_hook(eventThreadDatabase, &Checkpointer::afterCommit, checkpointer.get());
        return checkpointer;
    }

    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
        sqlite3_close_v2(database_);
    }

    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // The last failure of a checkpoint, once; read on the event thread.
    std::string takeFailure() {
        std::lock_guard lock(mutex_);
        return std::exchange(failure_, std::string());
    }

private:
    explicit Checkpointer(sqlite3* database) : database_(database), thread_([this] { run(); }) {}

    static int afterCommit(void* self, sqlite3* database, const char* name, int pagesInLog) {
        auto* checkpointer = static_cast<Checkpointer*>(self);
        if (pagesInLog >= kLongestLogPages) {
            // Saves so close together that the thread never catches up (a checkpoint that runs
            // while saves go on never finds the whole log copied, so the log never starts
            // over). Kept from growing without end at the cost of one slow save: wait for the
            // thread's checkpoint to end, then copy the whole log here so that the next save
            // writes it from its beginning again.
            std::lock_guard copying(checkpointer->copying_);
            sqlite3_wal_checkpoint_v2(database, name, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
        } else if (pagesInLog >= kCheckpointPages) {
            checkpointer->request();
        }
        return SQLITE_OK;
    }

    void request() {
        {
            std::lock_guard lock(mutex_);
            requested_ = true;
        }
        wake_.notify_one();
    }

    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return requested_ || stopping_; });
            if (stopping_) return;
            requested_ = false;
            lock.unlock();
            int code = SQLITE_OK;
            {
                std::lock_guard copying(copying_);
                code = sqlite3_wal_checkpoint_v2(database_, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                                 nullptr, nullptr);
            }
            // Busy: the event thread was writing, and the rest is copied the next time.
            const bool failed = code != SQLITE_OK && code != SQLITE_BUSY;
            const std::string failure = failed ? sqlite3_errmsg(database_) : "";
            lock.lock();
            if (!failure.empty()) failure_ = failure;
        }
    }

    sqlite3* database_;
    // Held while a checkpoint copies the log, by whichever thread runs it.
    std::mutex copying_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    std::string failure_;
    std::thread thread_;  // last, so that it starts when everything above is ready
};

void SqlitePreferenceStore::DatabaseCloser::operator()(sqlite3* database) const {
    sqlite3_close_v2(database);
}

void SqlitePreferenceStore::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

SqlitePreferenceStore::SqlitePreferenceStore(fs::path file, Console& console)
    : file_(std::move(file)), console_(console) {
    try {
        open();
    } catch (const std::exception& error) {
        checkpointer_.reset();
        upsert_.reset();
        database_.reset();
        console_.line("Preferences: " + file_.string() + " cannot be opened (" + error.what() +
                      "); preferences are kept in memory only");
    }
}

SqlitePreferenceStore::~SqlitePreferenceStore() {
    if (database_) sqlite3_wal_hook(database_.get(), nullptr, nullptr);
    checkpointer_.reset();
    upsert_.reset();
    database_.reset();
}

void SqlitePreferenceStore::open() {
    struct Attempt {
        Database database;
        Statement upsert;
        Values values;
        std::optional<Problem> problem;
    };
    const auto attempt = [this] {
        Attempt result;
        if (pathExists(file_) && ::access(file_.c_str(), R_OK) != 0) {
            result.problem = Problem{true, "it cannot be read"};
            return result;
        }
        sqlite3* database = nullptr;
        const int code = sqlite3_open_v2(file_.c_str(), &database,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                             SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                         nullptr);
        result.database.reset(database);
        if (database) sqlite3_busy_timeout(database, kBusyMilliseconds);
        if (code != SQLITE_OK) {
            result.problem =
                database ? problemOf(database, code) : Problem{false, sqlite3_errstr(code)};
            return result;
        }
        result.problem = loadOrCreate(database, result.values);
        if (result.problem) {
            if (result.problem->damaged) result.values.clear();
            return result;
        }
        if (sqlite3_db_readonly(database, "main") == 1) {
            result.problem = Problem{false, "it is read-only"};
            return result;
        }
        // A commit reaches the operating system before save returns, which is what survives
        // the app being killed; the log is synced to the disk at each checkpoint. A log that
        // has grown is cut back to 4 MB once it has been copied into the file.
        result.problem =
            execute(database, "PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = 4194304");
        if (result.problem) return result;
        sqlite3_stmt* upsert = nullptr;
        const int prepared =
            sqlite3_prepare_v3(database, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
        result.upsert.reset(upsert);
        if (prepared != SQLITE_OK) result.problem = problemOf(database, prepared);
        return result;
    };
    // Closing a damaged file must not fold its log into it: both are kept as they are.
    const auto abandon = [](Attempt& failed) {
        failed.upsert.reset();
        if (failed.database) {
            sqlite3_db_config(failed.database.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        failed.database.reset();
    };

    Attempt opened = attempt();
    if (opened.problem && opened.problem->damaged) {
        const std::string reason = opened.problem->reason;
        abandon(opened);
        std::string failure;
        const auto aside = moveAside(file_, failure);
        if (!aside) {
            console_.line("Preferences: " + file_.string() + " is damaged (" + reason +
                          ") and cannot be moved aside (" + failure +
                          "); preferences are kept in memory only");
            return;
        }
        console_.line("Preferences: " + file_.string() + " is damaged (" + reason +
                      "); moved it to " + aside->string() + " and started with no values");
        opened = attempt();
    }
    if (opened.problem) {
        abandon(opened);
        values_ = std::move(opened.values);
        console_.line("Preferences: " + file_.string() + " cannot be used (" +
                      opened.problem->reason + "); preferences are kept in memory only");
        return;
    }
    values_ = std::move(opened.values);
    database_ = std::move(opened.database);
    upsert_ = std::move(opened.upsert);
    checkpointer_ = Checkpointer::start(file_, database_.get());
}

std::optional<PrefValue> SqlitePreferenceStore::get(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::pair<std::string, PrefValue>> SqlitePreferenceStore::snapshot() const {
    return {values_.begin(), values_.end()};
}

std::int64_t SqlitePreferenceStore::rowsWritten() const {
    return database_ ? sqlite3_total_changes64(database_.get()) : 0;
}

void SqlitePreferenceStore::save(std::string_view key, PrefValue value) {
    try {
        auto it = values_.find(key);
        if (it != values_.end() && it->second == value) {
            // Exactly what is stored: nothing to write, unless an earlier write of it failed.
            if (database_ && unwritten_.contains(key)) writeUnwritten(it->first);
            return;
        }
        if (it == values_.end()) {
            it = values_.emplace(std::string(key), std::move(value)).first;
        } else {
            it->second = std::move(value);
        }
        if (!database_) return;
        unwritten_.insert(it->first);
        writeUnwritten(it->first);
    } catch (const std::exception& error) {
        reportFailure("Preferences: could not save \"" + std::string(key) + "\" (" + error.what() +
                      "); the value is kept in memory");
    }
}

void SqlitePreferenceStore::writeUnwritten(const std::string& first) {
    if (!write(first, values_.find(first)->second)) return;
    unwritten_.erase(first);
    while (!unwritten_.empty()) {
        const std::string key = *unwritten_.begin();
        if (!write(key, values_.find(key)->second)) return;
        unwritten_.erase(key);
    }
    if (!reportedFailures_.empty()) {
        reportedFailures_.clear();
        console_.line("Preferences: every value is saved again");
    }
}

bool SqlitePreferenceStore::write(const std::string& key, const PrefValue& value) {
    sqlite3* database = database_.get();
    sqlite3_stmt* upsert = upsert_.get();
    std::string encoded;
    sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsert, 2, typeName(value), -1, SQLITE_STATIC);
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(upsert, 3, *number);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        sqlite3_bind_int64(upsert, 3, *flag ? 1 : 0);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        sqlite3_bind_text64(upsert, 3, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else {
        const nlohmann::json list = std::get<TextList>(value);
        try {
            encoded = list.dump();
        } catch (const nlohmann::json::type_error&) {
            // Only well-formed UTF-8 has a JSON form; the file gets the nearest one.
            encoded = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            console_.line(
                "Preferences: the list \"" + key +
                "\" holds text that is not UTF-8; the file keeps it with those bytes replaced");
        }
        sqlite3_bind_text64(upsert, 3, encoded.data(), encoded.size(), SQLITE_STATIC, SQLITE_UTF8);
    }

    const int code = sqlite3_step(upsert);
    const std::string failure = code == SQLITE_DONE ? std::string() : sqlite3_errmsg(database);
    sqlite3_reset(upsert);
    sqlite3_clear_bindings(upsert);
    if (!sqlite3_get_autocommit(database)) execute(database, "ROLLBACK");
    if (checkpointer_) {
        if (const auto failed = checkpointer_->takeFailure(); !failed.empty()) {
            console_.line("Preferences: copying the log into " + file_.string() + " failed (" +
                          failed + "); it is tried again later");
        }
    }
    if (code == SQLITE_DONE) return true;
    reportFailure("Preferences: could not save \"" + key + "\" (" + failure +
                  "); the value is kept in memory");
    return false;
}

// A failure that repeats (a full disk and a key saved every frame) is reported once, until
// every value has been written again.
void SqlitePreferenceStore::reportFailure(const std::string& line) {
    if (reportedFailures_.insert(line).second) console_.line(line);
}

}  // namespace brainlure
