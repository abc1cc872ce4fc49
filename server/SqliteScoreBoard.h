#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "server/ScoreBoard.h"

namespace brainlure::server {

// The leaderboard in the server's own SQLite store (its table `scores`), for one server process.
// Writes from many requests at once are committed together (a group commit): the first writer
// to find no commit under way commits its own write and all that queued meanwhile, the others
// wait for it, so a lone writer never waits on another thread. Each call returns once its
// transaction is in the write-ahead log, which a crash of the process does not lose. A checkpoint
// thread moves the log into the database file and syncs it to the disk about once a second, off
// every request's path, so a power cut loses at most about the last second. Rankings are read on a
// connection of their own, beside the writer.
class SqliteScoreBoard final : public ScoreBoard {
public:
    static constexpr std::chrono::milliseconds kCheckpointInterval{1000};

    // `file` is the store the server made (Store); throws StoreError when it cannot be opened.
    explicit SqliteScoreBoard(const std::filesystem::path& file);
    ~SqliteScoreBoard() override;
    SqliteScoreBoard(const SqliteScoreBoard&) = delete;
    SqliteScoreBoard& operator=(const SqliteScoreBoard&) = delete;

    bool add(const ScoreRecord& score) override;
    std::optional<ScoreRecord> update(const std::string& id, std::int64_t value) override;
    std::vector<ScoreRecord> ranking(const std::string& game, int limit) override;
    std::string version(const std::string& game) override;

private:
    // One request's write, waiting for the batch it is committed in.
    struct Write {
        const ScoreRecord* added = nullptr;  // a new entry, or else an update:
        const std::string* id = nullptr;
        std::int64_t value = 0;
        bool kept = false;  // the entry was added (its id was free) or found
        ScoreRecord updated;
        std::exception_ptr failure;
        bool done = false;
        std::condition_variable wake;  // when done, or when it is to commit the next batch
    };

    void commit(Write& write);
    void runBatch(const std::vector<Write*>& batch);
    void checkpoints();

    sqlite3* writer_ = nullptr;
    sqlite3* reader_ = nullptr;
    sqlite3* checkpointer_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* end_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* change_ = nullptr;
    sqlite3_stmt* rank_ = nullptr;

    std::mutex readMutex_;
    std::mutex writeMutex_;
    std::vector<Write*> queue_;
    bool committing_ = false;  // a writer is running a batch
    std::atomic<std::uint64_t> commits_{0};

    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool checkpointsEnd_ = false;
    std::thread checkpointThread_;
};

}  // namespace brainlure::server
