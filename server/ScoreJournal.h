#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "server/ScoreBoard.h"

namespace brainlure::server {

// One acknowledged change of the leaderboard, numbered in the order it was acknowledged.
struct JournalRecord {
    enum class Kind : std::uint8_t { Add = 1, Update = 2 };
    std::uint64_t sequence = 0;
    Kind kind = Kind::Add;
    ScoreRecord score;  // an update's holds the whole entry with its new value
};

// The leaderboard's append-only journal. Each change is one record framed by its length and a
// CRC-32, written with one write(2) to a file opened with O_APPEND: once append returns, the
// record is in the system's page cache, which a crash of the server does not lose; sync() puts
// it on the disk. A grown file can be set aside as FILE.old while a fresh FILE takes the next
// records; the owner drops the old one once every record in it is kept durably elsewhere.
// append, rotate, dropOld and clear run under their owner's lock, one at a time; sync may run
// beside them on another thread.
class ScoreJournal {
public:
    // The write(2) the journal writes its records with; tests give one that fails.
    using Write = std::function<ssize_t(int descriptor, const void* bytes, std::size_t size)>;

    // Opens FILE (making it when missing) and FILE.old when there is one. Throws StoreError.
    explicit ScoreJournal(std::filesystem::path file, Write write = nullptr);
    ~ScoreJournal();
    ScoreJournal(const ScoreJournal&) = delete;
    ScoreJournal& operator=(const ScoreJournal&) = delete;

    // Every whole record of FILE.old and then of FILE, as written. A torn or damaged record is
    // cut off its file with everything after it, and a line on standard error says how many
    // bytes were dropped. Call once, before the first append.
    std::vector<JournalRecord> recover();

    // Writes the record whole, or throws StoreError and leaves the file as it was.
    void append(const JournalRecord& record);
    // Puts on the disk what was appended so far, of both files.
    void sync();
    // Sets FILE aside as FILE.old and starts a fresh FILE, when FILE holds at least `atLeast`
    // bytes and nothing is set aside yet. A failure is written to standard error, and FILE
    // goes on taking records.
    bool rotate(std::uintmax_t atLeast);
    bool hasOld() const { return old_ != nullptr; }
    // Removes FILE.old.
    void dropOld();
    // Drops FILE.old and cuts FILE to nothing.
    void clear();

    std::filesystem::path oldFile() const;

private:
    struct File;

    std::filesystem::path path_;
    Write write_;
    // Swapped by rotate under fileMutex_, so that sync always holds files that stay open.
    std::mutex fileMutex_;
    std::shared_ptr<File> current_;
    std::shared_ptr<File> old_;
    bool directoryChanged_ = false;
    // A part of a record could not be cut off again: nothing more may be written after it.
    bool broken_ = false;
    bool rotates_ = true;
};

}  // namespace brainlure::server
