#include "server/SqliteScoreBoard.h"

#include "server/Store.h"

namespace brainlure::server {
namespace {

constexpr int kBusyMilliseconds = 5000;

void check(sqlite3* database, int code) {
    if (code != SQLITE_OK) {
        throw StoreError(std::string("leaderboard: ") + sqlite3_errmsg(database));
    }
}

sqlite3* open(const std::filesystem::path& file) {
    sqlite3* database = nullptr;
    const int code = sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr);
    if (code != SQLITE_OK) {
        const std::string reason = database != nullptr ? sqlite3_errmsg(database) : "out of memory";
        sqlite3_close(database);
        throw StoreError("cannot open " + file.string() + ": " + reason);
    }
    sqlite3_busy_timeout(database, kBusyMilliseconds);
    return database;
}

void execute(sqlite3* database, const char* sql) {
    check(database, sqlite3_exec(database, sql, nullptr, nullptr, nullptr));
}

sqlite3_stmt* prepare(sqlite3* database, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    check(database,
          sqlite3_prepare_v3(database, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
    return statement;
}

void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    check(sqlite3_db_handle(statement),
          sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_STATIC));
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return bytes == nullptr
               ? std::string()
               : std::string(bytes,
                             static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

ScoreRecord scoreRow(sqlite3_stmt* statement) {
    return {columnText(statement, 0), columnText(statement, 1), columnText(statement, 2),
            sqlite3_column_int64(statement, 3)};
}

// Runs a kept statement that gives no rows.
void runKept(sqlite3_stmt* statement) {
    const int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (code != SQLITE_DONE) check(sqlite3_db_handle(statement), code);
}

// Leaves a kept statement ready for its next use, whatever happened in this one.
class Reset {
public:
    explicit Reset(sqlite3_stmt* statement) : statement_(statement) {}
    ~Reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Reset(const Reset&) = delete;
    Reset& operator=(const Reset&) = delete;

private:
    sqlite3_stmt* statement_;
};

}  // namespace

SqliteScoreBoard::SqliteScoreBoard(const std::filesystem::path& file) {
    try {
        writer_ = open(file);
        reader_ = open(file);
        checkpointer_ = open(file);
        execute(writer_, "PRAGMA synchronous = NORMAL");
        // The checkpoint thread does this work, never a request.
        execute(writer_, "PRAGMA wal_autocheckpoint = 0");
        begin_ = prepare(writer_, "BEGIN IMMEDIATE");
        end_ = prepare(writer_, "COMMIT");
        insert_ =
            prepare(writer_, "INSERT INTO scores (id, game, user, value) VALUES (?1, ?2, ?3, ?4)");
        change_ = prepare(
            writer_, "UPDATE scores SET value = ?2 WHERE id = ?1 RETURNING id, game, user, value");
        rank_ = prepare(reader_,
                        "SELECT id, game, user, value FROM scores WHERE game = ?1 "
                        "ORDER BY value DESC, entry ASC LIMIT ?2");
    } catch (...) {
        for (sqlite3_stmt* statement : {begin_, end_, insert_, change_, rank_}) {
            sqlite3_finalize(statement);
        }
        for (sqlite3* database : {writer_, reader_, checkpointer_}) sqlite3_close(database);
        throw;
    }
    checkpointThread_ = std::thread([this] { checkpoints(); });
}

SqliteScoreBoard::~SqliteScoreBoard() {
    {
        std::lock_guard lock(checkpointMutex_);
        checkpointsEnd_ = true;
    }
    checkpointWake_.notify_all();
    checkpointThread_.join();
    sqlite3_wal_checkpoint_v2(checkpointer_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    for (sqlite3_stmt* statement : {begin_, end_, insert_, change_, rank_}) {
        sqlite3_finalize(statement);
    }
    for (sqlite3* database : {writer_, reader_, checkpointer_}) sqlite3_close(database);
}

bool SqliteScoreBoard::add(const ScoreRecord& score) {
    Write write{.added = &score};
    commit(write);
    return write.kept;
}

std::optional<ScoreRecord> SqliteScoreBoard::update(const std::string& id, std::int64_t value) {
    Write write{.id = &id, .value = value};
    commit(write);
    if (!write.kept) return std::nullopt;
    return write.updated;
}

void SqliteScoreBoard::commit(Write& write) {
    std::unique_lock lock(writeMutex_);
    queue_.push_back(&write);
    while (!write.done) {
        if (committing_) {
            write.wake.wait(lock);
            continue;
        }
        // This writer commits the batch: its own write and all that queued before it.
        committing_ = true;
        std::vector<Write*> batch;
        batch.swap(queue_);
        lock.unlock();
        runBatch(batch);
        lock.lock();
        committing_ = false;
        for (Write* done : batch) {
            done->done = true;
            if (done != &write) done->wake.notify_one();
        }
        // Only the first of those that queued meanwhile wakes, to commit them all.
        if (!queue_.empty()) queue_.front()->wake.notify_one();
    }
    if (write.failure) std::rethrow_exception(write.failure);
}

void SqliteScoreBoard::runBatch(const std::vector<Write*>& batch) {
    try {
        runKept(begin_);
        try {
            for (Write* write : batch) {
                if (write->added != nullptr) {
                    const ScoreRecord& score = *write->added;
                    const Reset reset(insert_);
                    bindText(insert_, 1, score.id);
                    bindText(insert_, 2, score.game);
                    bindText(insert_, 3, score.user);
                    check(writer_, sqlite3_bind_int64(insert_, 4, score.value));
                    const int code = sqlite3_step(insert_);
                    if (code == SQLITE_DONE) {
                        write->kept = true;
                    } else if (sqlite3_extended_errcode(writer_) != SQLITE_CONSTRAINT_UNIQUE) {
                        check(writer_, code);
                    }
                } else {
                    const Reset reset(change_);
                    bindText(change_, 1, *write->id);
                    check(writer_, sqlite3_bind_int64(change_, 2, write->value));
                    int code = sqlite3_step(change_);
                    if (code == SQLITE_ROW) {
                        write->kept = true;
                        write->updated = scoreRow(change_);
                        code = sqlite3_step(change_);
                    }
                    if (code != SQLITE_DONE) check(writer_, code);
                }
            }
            runKept(end_);
        } catch (...) {
            sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        ++commits_;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        for (Write* write : batch) write->failure = failure;
    }
}

std::vector<ScoreRecord> SqliteScoreBoard::ranking(const std::string& game, int limit) {
    std::lock_guard lock(readMutex_);
    const Reset reset(rank_);
    bindText(rank_, 1, game);
    check(reader_, sqlite3_bind_int(rank_, 2, limit));
    std::vector<ScoreRecord> list;
    list.reserve(static_cast<std::size_t>(limit));
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(rank_)) == SQLITE_ROW) list.push_back(scoreRow(rank_));
    if (code != SQLITE_DONE) check(reader_, code);
    return list;
}

std::string SqliteScoreBoard::version(const std::string&) {
    // Only this process writes the board: its count of commits marks every change.
    return std::to_string(commits_.load());
}

void SqliteScoreBoard::checkpoints() {
    std::uint64_t checkpointed = commits_.load();
    std::unique_lock lock(checkpointMutex_);
    while (true) {
        if (checkpointWake_.wait_for(lock, kCheckpointInterval,
                                     [this] { return checkpointsEnd_; })) {
            return;
        }
        const std::uint64_t now = commits_.load();
        if (now == checkpointed) continue;
        // PASSIVE never waits on the writer; what it cannot copy now waits for the next round.
        if (sqlite3_wal_checkpoint_v2(checkpointer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr) == SQLITE_OK) {
            checkpointed = now;
        }
    }
}

}  // namespace brainlure::server
