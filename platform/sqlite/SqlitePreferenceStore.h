#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/api/PreferenceStore.h"
#include "platform/api/System.h"

namespace brainlure {

class TaskQueue;

// The Preference store kept in one SQLite file ("preferences.db" in the documents folder).
//
// Every value is loaded into memory when the store opens, so a get never touches the file. A
// save changes the value in memory and hands it to the store's own thread, which writes the
// saves made so far in one transaction (write-ahead log, synchronous=NORMAL), in the order they
// were made, and lets SQLite copy the log back into the file there too: no save waits for the
// disk, and encoding a long list happens on that thread as well. A save is in the file from the
// commit that follows it (savesCommitted() counts them); from then on it survives the app being
// killed at any instant. Saving exactly the value already stored writes nothing. Closing the
// store writes what is still waiting.
//
// The store never throws and never stops the game. A file that is damaged, unreadable or not
// ours is renamed next to itself with a ".damaged" suffix (".damaged.1", ".damaged.2" ... when
// that name is taken) and the store starts empty. When the values cannot reach the disk (no
// file can be opened, a full disk, a read-only folder, an I/O error) they stay in memory, the
// listeners of listenToSaving hear it, and the store tries again at the next save and every
// retryDelay, until they do reach it. Every such event is also a console line.
//
// Used only from the event thread. What the store's thread finds out is handed to the event
// thread through `events` (drained by the frame loop) or by deliverReports().
class SqlitePreferenceStore final : public PreferenceStore {
public:
    using PreferenceStore::save;

    struct Options {
        std::chrono::milliseconds retryDelay{1000};
    };

    SqlitePreferenceStore(std::filesystem::path file, Console& console,
                          TaskQueue* events = nullptr);
    SqlitePreferenceStore(std::filesystem::path file, Console& console, TaskQueue* events,
                          Options options);
    ~SqlitePreferenceStore() override;

    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    std::optional<PrefValue> get(std::string_view key) const override;
    void save(std::string_view key, PrefValue value) override;
    std::vector<std::pair<std::string, PrefValue>> snapshot() const override;

    // Waits until the store's thread has tried to write every save made so far (written, or
    // failed and kept for the next try), then delivers what it found out. The headless driver
    // calls it before each frame, so that a run's events fall on the same frame every time.
    void settle();
    // Hands what the store's thread has found out to the console and the listeners.
    void deliverReports();

    // False when the file could not be opened when the store was made.
    bool isPersistent() const { return openedFile_; }
    // Saves that changed a value, and how many of them are in the file (any thread).
    std::uint64_t savesMade() const;
    std::uint64_t savesCommitted() const;
    // Rows written to the file since the store opened; lets tests see that a save wrote nothing.
    std::int64_t rowsWritten() const;
    // Keys whose latest value has not reached the file yet.
    std::size_t unwrittenKeys() const;

private:
    class Writer;
    using Values = std::map<std::string, std::shared_ptr<const PrefValue>, std::less<>>;

    std::filesystem::path file_;
    Console& console_;
    TaskQueue* events_;
    Values values_;
    bool openedFile_ = false;
    SavingState told_;
    // Lets a report posted to the event queue find out that the store is gone.
    std::shared_ptr<SqlitePreferenceStore*> self_;
    std::unique_ptr<Writer> writer_;
};

}  // namespace brainlure
