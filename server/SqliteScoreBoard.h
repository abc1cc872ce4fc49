#pragma once

#include <pthread.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "server/ScoreBoard.h"
#include "server/ScoreJournal.h"

namespace brainlure::server {

// How a SqliteScoreBoard folds its journal; tests change them.
struct ScoreFolding {
    // How many changes may wait to be folded before writers wait for the fold.
    std::size_t mostPending = 100000;
    // False: changes are folded only by foldNow(), at the moments a test picks.
    bool inBackground = true;
    // The journal's size at which it is set aside and a fresh one started.
    std::uintmax_t journalRotation = std::uintmax_t{16} << 20;
    // The journal's write(2); tests give one that fails.
    ScoreJournal::Write journalWrite;
};

// A mutex that spins a little before it sleeps, for locks held only for a few microseconds.
class SpinningMutex {
public:
    SpinningMutex() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&mutex_, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~SpinningMutex() { pthread_mutex_destroy(&mutex_); }
    SpinningMutex(const SpinningMutex&) = delete;
    SpinningMutex& operator=(const SpinningMutex&) = delete;
    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

private:
    pthread_mutex_t mutex_;
};

// The ids of a board's entries as a Bloom filter: an id it does not hold is surely free, so that a
// new entry's id is looked up in the store only in the rare case that the filter may hold it.
// Past its capacity it holds more and more ids it was never given, and so saves fewer lookups.
class ScoreIdFilter {
public:
    explicit ScoreIdFilter(std::size_t capacity);
    void insert(std::string_view id);
    bool mayHold(std::string_view id) const;

private:
    static constexpr int kProbes = 7;
    template <typename Visit>
    void probe(std::string_view id, const Visit& visit) const;

    std::vector<std::uint64_t> words_;
};

// The leaderboard in the server's own SQLite store (its table `scores`), for one server process.
// Each acknowledged change is first one record appended to the journal beside the store
// (kJournalFile), which a crash of the process does not lose, and is read at once from memory:
// rankings merge the changes not yet in SQLite with SQLite's rows. A folding thread moves the
// journal's records into SQLite in large transactions, in their order, with the number of the
// last one folded; at the start the records past that number are folded before anything is
// served. Writers hold the board's lock only for the journal's write and the change in memory:
// entries are looked up outside it, on connections of their own, and a new entry's id only when a
// filter of the stored ids may hold it. A checkpoint thread syncs the journal to the disk and moves
// SQLite's write-ahead log into the database file about once a second, off every request's path, so
// a power cut loses at most about the last second.
class SqliteScoreBoard final : public ScoreBoard {
public:
    static constexpr std::chrono::milliseconds kCheckpointInterval{1000};
    static constexpr const char* kJournalFile = "leaderboard.journal";

    // `file` is the store the server made (Store); the journal is beside it. Throws StoreError
    // when either cannot be opened, or the journal's records cannot be folded.
    explicit SqliteScoreBoard(const std::filesystem::path& file, ScoreFolding folding = {});
    ~SqliteScoreBoard() override;
    SqliteScoreBoard(const SqliteScoreBoard&) = delete;
    SqliteScoreBoard& operator=(const SqliteScoreBoard&) = delete;

    bool add(const ScoreRecord& score) override;
    std::optional<ScoreRecord> update(const std::string& id, std::int64_t value) override;
    std::vector<ScoreRecord> ranking(const std::string& game, int limit) override;
    std::string version(const std::string& game) override;

    // Folds every change acknowledged so far into SQLite; throws StoreError when it cannot,
    // keeping them for the next fold.
    void foldNow();
    // How many acknowledged changes are not yet in SQLite.
    std::size_t pending();

private:
    // An entry named by changes not yet folded, as those changes leave it.
    struct PendingEntry {
        ScoreRecord score;
        std::int64_t entry = 0;         // its row's `entry` in SQLite; 0 while its add is pending
        std::uint64_t addSequence = 0;  // the sequence of its pending add, or 0
        std::size_t records = 0;        // pending changes that name it
    };
    // A game's pending changes: new entries best first (value descending, then sequence), and
    // the entries in SQLite whose value has changed since.
    struct GameOverlay {
        std::map<std::pair<std::int64_t, std::uint64_t>, std::string> adds;
        std::unordered_set<std::string> updated;
    };
    struct StoredEntry {
        std::int64_t entry = 0;
        ScoreRecord score;
    };
    // A connection that looks entries up by id; writers each take one, side by side.
    struct Finder {
        explicit Finder(const std::filesystem::path& file);
        ~Finder();
        Finder(const Finder&) = delete;
        Finder& operator=(const Finder&) = delete;
        std::optional<StoredEntry> find(const std::string& id);

        sqlite3* database = nullptr;
        sqlite3_stmt* statement = nullptr;
    };

    void waitForRoom(std::unique_lock<SpinningMutex>& lock);
    void acknowledge(JournalRecord record);
    std::optional<StoredEntry> storedEntry(const std::string& id);
    // The stored entry, looked up with `lock` let go meanwhile; under the lock again it is still
    // SQLite's unless the id is pending now.
    std::optional<StoredEntry> lookUp(std::unique_lock<SpinningMutex>& lock, const std::string& id);
    // Folds what is pending; `durable`: SQLite syncs its log at the commit, so that the journal
    // may be emptied afterwards.
    void fold(bool durable);
    // Commits the records to SQLite with the last one's sequence as the folded one; with
    // `forget`, drops them from the pending changes at the moment of the commit.
    void commitRecords(const std::vector<const JournalRecord*>& records, bool durable, bool forget);
    void forgetFolded(const std::vector<const JournalRecord*>& records,
                      const std::vector<std::int64_t>& entries);
    void folds();
    void checkpoints();

    const ScoreFolding folding_;
    sqlite3* writer_ = nullptr;
    sqlite3* reader_ = nullptr;
    sqlite3* checkpointer_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* end_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* change_ = nullptr;
    sqlite3_stmt* setFolded_ = nullptr;
    sqlite3_stmt* rank_ = nullptr;
    std::optional<ScoreJournal> journal_;

    // The reader, and the moment a fold lands: a ranking's copy of the pending changes and its
    // query see the same fold.
    std::mutex readMutex_;
    // One fold at a time, on the writer.
    std::mutex foldMutex_;
    std::uint64_t folded_ = 0;  // the sequence of the last change in SQLite

    const std::filesystem::path file_;
    std::mutex findersMutex_;
    std::vector<std::unique_ptr<Finder>> idleFinders_;

    // The journal's appends and the pending changes.
    SpinningMutex mutex_;
    std::uint64_t forgotten_ = 0;       // counts the folds whose changes left the pending ones
    std::optional<ScoreIdFilter> ids_;  // every id stored or pending
    std::uint64_t nextSequence_ = 1;
    // In sequence order; only a fold takes any away, from the front, so that it reads the others
    // without the lock (a deque's elements stay where they are as others join them).
    std::deque<JournalRecord> pending_;
    std::unordered_map<std::string, PendingEntry> entries_;
    std::unordered_map<std::string, GameOverlay> games_;
    std::condition_variable_any foldWake_;
    std::condition_variable_any roomWake_;
    bool foldsEnd_ = false;
    std::atomic<std::uint64_t> acknowledged_{0};  // the sequence of the last change
    std::atomic<std::uint64_t> commits_{0};
    std::thread foldThread_;

    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool checkpointsEnd_ = false;
    std::thread checkpointThread_;
};

}  // namespace brainlure::server
