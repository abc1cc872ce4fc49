#include "platform/sqlite/SqlitePreferenceStore.h"

#include "engine/core/TaskQueue.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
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

// SQLite copies the log back into the file, on the store's thread, once a commit leaves it
// this many pages long (2 MB at 4 kB a page). The store's connection is the only one, so the log
// starts over from its beginning after each copy.
constexpr int kCheckpointPages = 500;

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

struct DatabaseCloser {
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;
using LoadedValues = std::map<std::string, PrefValue, std::less<>>;

// A file opened for the store, or why it could not be.
struct OpenedFile {
    Database database;
    Statement upsert;
    LoadedValues values;
    std::optional<Problem> problem;
};

OpenedFile openFile(const fs::path& file) {
    OpenedFile result;
    std::error_code error;
    if (fs::is_directory(file, error)) {
        result.problem = Problem{false, "it is a folder, not a file"};
        return result;
    }
    if (pathExists(file) && ::access(file.c_str(), R_OK) != 0) {
        result.problem = Problem{true, "it cannot be read"};
        return result;
    }
    sqlite3* database = nullptr;
    const int code = sqlite3_open_v2(
        file.c_str(), &database,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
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
    // A commit reaches the operating system before the store's thread goes on, which is what
    // survives the app being killed; the log is synced to the disk at each checkpoint. A log that
    // has grown is cut back to 4 MB once it has been copied into the file.
    const std::string settings =
        "PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = 4194304; "
        "PRAGMA wal_autocheckpoint = " +
        std::to_string(kCheckpointPages);
    result.problem = execute(database, settings.c_str());
    if (result.problem) return result;
    sqlite3_stmt* upsert = nullptr;
    const int prepared =
        sqlite3_prepare_v3(database, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
    result.upsert.reset(upsert);
    if (prepared != SQLITE_OK) result.problem = problemOf(database, prepared);
    return result;
}

// Closing a damaged file must not fold its log into it: both are kept as they are.
void abandon(OpenedFile& failed) {
    failed.upsert.reset();
    if (failed.database) {
        sqlite3_db_config(failed.database.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    failed.database.reset();
}

std::string quoted(const std::string& key) {
    return "\"" + key + "\"";
}

}  // namespace

// The store's thread: takes every save made since its last transaction, writes them in one
// transaction, and waits for the next. Its connection is the store's only one.
class SqlitePreferenceStore::Writer {
public:
    using Pending = std::map<std::string, std::shared_ptr<const PrefValue>, std::less<>>;

    // What the event thread has not heard yet.
    struct Report {
        std::optional<SavingState> state;  // set when it changed
        std::vector<std::string> lines;
    };

    Writer(fs::path file, OpenedFile opened, std::string failure, Options options,
           std::function<void()> reportReady)
        : file_(std::move(file)),
          database_(std::move(opened.database)),
          upsert_(std::move(opened.upsert)),
          options_(options),
          reportReady_(std::move(reportReady)) {
        if (!failure.empty()) {
            // The store has said so on the console already; the listeners hear it at the
            // first delivery.
            failing_ = true;
            failureReason_ = failure;
            report_.state = SavingState{false, failure};
            if (reportReady_) reportReady_();
        }
        thread_ = std::thread([this] { run(); });
    }

    // Writes what is waiting (one last try), then stops.
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
        upsert_.reset();
        database_.reset();
    }

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // `replaced` is the value this one replaces in memory: the thread lets it go, since freeing
    // a long list costs about as much as making it.
    void enqueue(const std::string& key, std::shared_ptr<const PrefValue> value,
                 std::shared_ptr<const PrefValue> replaced) {
        {
            std::lock_guard lock(mutex_);
            auto [it, inserted] = pending_.try_emplace(key, value);
            if (!inserted) {
                released_.push_back(std::move(it->second));
                it->second = std::move(value);
            }
            if (replaced) released_.push_back(std::move(replaced));
            ++made_;
            news_ = true;
        }
        wake_.notify_one();
    }

    void settle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !writing_ && (pending_.empty() || !news_); });
    }

    Report takeReport() {
        std::lock_guard lock(mutex_);
        return std::exchange(report_, Report{});
    }

    // The rest is read on the event thread.
    std::uint64_t made() const {
        std::lock_guard lock(mutex_);
        return made_;
    }
    std::uint64_t committed() const { return committed_.load(); }
    std::int64_t rowsWritten() const { return rows_.load(); }
    std::size_t unwritten() const {
        std::lock_guard lock(mutex_);
        return pending_.size() + inFlight_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            const auto ready = [this] { return stopping_ || news_; };
            if (failing_ && !pending_.empty()) {
                // Tried again when a new save comes, and now and then anyway: the disk may have
                // room again.
                if (!wake_.wait_for(lock, options_.retryDelay, ready)) news_ = true;
            } else {
                wake_.wait(lock, ready);
            }
            if (pending_.empty()) {
                news_ = false;
                idle_.notify_all();
                if (stopping_) return;
                continue;
            }
            Pending batch = std::exchange(pending_, Pending{});
            std::vector<std::shared_ptr<const PrefValue>> released = std::exchange(released_, {});
            const std::uint64_t through = made_;
            news_ = false;
            writing_ = true;
            inFlight_ = batch.size();
            const bool last = stopping_;
            lock.unlock();

            released.clear();
            std::vector<std::string> lines;
            std::string failure = write(batch, lines);

            lock.lock();
            writing_ = false;
            inFlight_ = 0;
            for (std::string& line : lines) report_.lines.push_back(std::move(line));
            if (failure.empty()) {
                committed_.store(through);
                if (failing_) {
                    failing_ = false;
                    report_.state = SavingState{};
                    report_.lines.push_back("Preferences: every value is saved again");
                }
                if ((report_.state || !report_.lines.empty()) && reportReady_) reportReady_();
            } else {
                std::vector<std::string> keys;
                for (auto& [key, value] : batch) {
                    keys.push_back(key);
                    pending_.try_emplace(key, std::move(value));  // a newer save wins
                }
                fail(failure, keys);
            }
            idle_.notify_all();
            if (last) return;
        }
    }

    // Called with the lock held (or before the thread starts).
    void fail(const std::string& failure, const std::vector<std::string>& keys) {
        if (failing_ && failure == failureReason_) return;  // said once until it changes
        failing_ = true;
        failureReason_ = failure;
        std::string line = "Preferences: could not save ";
        for (std::size_t i = 0; i < keys.size(); ++i) line += (i ? ", " : "") + quoted(keys[i]);
        if (keys.empty()) line += "to " + file_.string();
        line +=
            " (" + failure + "); the values are kept in memory and saved when the disk has room";
        report_.lines.push_back(std::move(line));
        report_.state = SavingState{false, failure};
        if (reportReady_) reportReady_();
    }

    // Writes the batch in one transaction; empty when it was committed, else why not.
    std::string write(const Pending& batch, std::vector<std::string>& lines) {
        if (!database_) {
            OpenedFile opened = openFile(file_);
            if (opened.problem) {
                abandon(opened);
                return file_.string() + " cannot be used: " + opened.problem->reason;
            }
            database_ = std::move(opened.database);
            upsert_ = std::move(opened.upsert);
        }
        sqlite3* database = database_.get();
        if (auto problem = execute(database, "BEGIN IMMEDIATE")) return problem->reason;
        std::int64_t rows = 0;
        for (const auto& [key, value] : batch) {
            if (auto failure = upsert(key, *value, lines); !failure.empty()) {
                execute(database, "ROLLBACK");
                return failure;
            }
            ++rows;
        }
        if (auto problem = execute(database, "COMMIT")) {
            if (!sqlite3_get_autocommit(database)) execute(database, "ROLLBACK");
            return problem->reason;
        }
        rows_ += rows;
        return {};
    }

    std::string upsert(const std::string& key, const PrefValue& value,
                       std::vector<std::string>& lines) {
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
            encoded = encodeList(std::get<TextList>(value), key, lines);
            sqlite3_bind_text64(upsert, 3, encoded.data(), encoded.size(), SQLITE_STATIC,
                                SQLITE_UTF8);
        }
        const int code = sqlite3_step(upsert);
        const std::string failure =
            code == SQLITE_DONE ? std::string() : sqlite3_errmsg(database_.get());
        sqlite3_reset(upsert);
        sqlite3_clear_bindings(upsert);
        return failure;
    }

    static std::string encodeList(const TextList& list, const std::string& key,
                                  std::vector<std::string>& lines) {
        const nlohmann::json json = list;
        try {
            return json.dump();
        } catch (const nlohmann::json::type_error&) {
            // Only well-formed UTF-8 has a JSON form; the file gets the nearest one.
            lines.push_back("Preferences: the list " + quoted(key) +
                            " holds text that is not UTF-8; the file keeps it with those bytes "
                            "replaced");
            return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }

    const fs::path file_;
    Database database_;
    Statement upsert_;
    const Options options_;
    const std::function<void()> reportReady_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    Pending pending_;
    std::vector<std::shared_ptr<const PrefValue>> released_;
    std::uint64_t made_ = 0;
    bool news_ = false;  // saves came since the last try
    bool writing_ = false;
    std::size_t inFlight_ = 0;
    bool stopping_ = false;
    bool failing_ = false;
    std::string failureReason_;
    Report report_;
    std::atomic<std::uint64_t> committed_{0};
    std::atomic<std::int64_t> rows_{0};
    std::thread thread_;  // last, so that it starts when everything above is ready
};

SqlitePreferenceStore::SqlitePreferenceStore(fs::path file, Console& console, TaskQueue* events)
    : SqlitePreferenceStore(std::move(file), console, events, Options{}) {}

SqlitePreferenceStore::SqlitePreferenceStore(fs::path file, Console& console, TaskQueue* events,
                                             Options options)
    : file_(std::move(file)),
      console_(console),
      events_(events),
      self_(std::make_shared<SqlitePreferenceStore*>(this)) {
    OpenedFile opened;
    std::string failure;
    try {
        opened = openFile(file_);
        if (opened.problem && opened.problem->damaged) {
            const std::string reason = opened.problem->reason;
            abandon(opened);
            std::string moveFailure;
            const auto aside = moveAside(file_, moveFailure);
            if (!aside) {
                failure = file_.string() + " is damaged (" + reason +
                          ") and cannot be moved aside (" + moveFailure + ")";
                opened = OpenedFile{};
            } else {
                console_.line("Preferences: " + file_.string() + " is damaged (" + reason +
                              "); moved it to " + aside->string() + " and started with no values");
                opened = openFile(file_);
            }
        }
        if (failure.empty() && opened.problem) {
            failure = file_.string() + " cannot be used: " + opened.problem->reason;
            abandon(opened);
        }
    } catch (const std::exception& error) {
        abandon(opened);
        failure = file_.string() + " cannot be opened: " + error.what();
    }
    for (auto& [key, value] : opened.values) {
        values_.emplace(key, std::make_shared<const PrefValue>(std::move(value)));
    }
    opened.values.clear();
    openedFile_ = failure.empty();
    if (!failure.empty()) {
        console_.line("Preferences: " + failure + "; preferences are kept in memory only");
    }
    std::weak_ptr<SqlitePreferenceStore*> self = self_;
    auto reportReady = [self, events] {
        if (!events) return;
        events->post([self] {
            if (auto store = self.lock()) (*store)->deliverReports();
        });
    };
    writer_ = std::make_unique<Writer>(file_, std::move(opened), failure, options, reportReady);
}

SqlitePreferenceStore::~SqlitePreferenceStore() {
    self_.reset();
    writer_.reset();  // writes what is still waiting
}

std::optional<PrefValue> SqlitePreferenceStore::get(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it->second;
}

std::vector<std::pair<std::string, PrefValue>> SqlitePreferenceStore::snapshot() const {
    std::vector<std::pair<std::string, PrefValue>> values;
    values.reserve(values_.size());
    for (const auto& [key, value] : values_) values.emplace_back(key, *value);
    return values;
}

void SqlitePreferenceStore::save(std::string_view key, PrefValue value) {
    auto it = values_.find(key);
    if (it != values_.end() && *it->second == value) return;
    auto shared = std::make_shared<const PrefValue>(std::move(value));
    std::shared_ptr<const PrefValue> replaced;
    if (it == values_.end()) {
        it = values_.emplace(std::string(key), shared).first;
    } else {
        replaced = std::exchange(it->second, shared);
    }
    writer_->enqueue(it->first, std::move(shared), std::move(replaced));
}

void SqlitePreferenceStore::settle() {
    writer_->settle();
    deliverReports();
}

void SqlitePreferenceStore::deliverReports() {
    Writer::Report report = writer_->takeReport();
    for (const std::string& line : report.lines) console_.line(line);
    if (report.state) tellSaving(*report.state);
}

std::uint64_t SqlitePreferenceStore::savesMade() const {
    return writer_->made();
}

std::uint64_t SqlitePreferenceStore::savesCommitted() const {
    return writer_->committed();
}

std::int64_t SqlitePreferenceStore::rowsWritten() const {
    return writer_->rowsWritten();
}

std::size_t SqlitePreferenceStore::unwrittenKeys() const {
    return writer_->unwritten();
}

}  // namespace brainlure
