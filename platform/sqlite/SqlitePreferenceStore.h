#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/api/PreferenceStore.h"
#include "platform/api/System.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brainlure {

// The Preference store kept in one SQLite file ("preferences.db" in the documents folder).
//
// Every value is loaded into memory when the store opens, so a get never touches the file. A
// save writes its one key in a transaction of its own that is committed before save returns
// (write-ahead log, synchronous=NORMAL): a value that was saved survives the app being killed
// at any instant afterwards. Saving exactly the value already stored writes nothing. Copying
// the log back into the file, which waits for the disk, is done by a thread of the store's own,
// so a save never waits for the disk.
//
// The store never throws and never stops the game. A file that is damaged, unreadable or not
// ours is renamed next to itself with a ".damaged" suffix (".damaged.1", ".damaged.2" ... when
// that name is taken) and the store starts empty; when no file can be used at all, the values
// live in memory only. A save that fails to reach the file keeps its value in memory and is
// written again by the next save. Every such event is reported as a console line.
//
// Used only from the event thread.
class SqlitePreferenceStore final : public PreferenceStore {
public:
    using PreferenceStore::save;

    SqlitePreferenceStore(std::filesystem::path file, Console& console);
    ~SqlitePreferenceStore() override;

    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    std::optional<PrefValue> get(std::string_view key) const override;
    void save(std::string_view key, PrefValue value) override;
    std::vector<std::pair<std::string, PrefValue>> snapshot() const override;

    // False when the values live in memory only, because no file could be opened or created.
    bool isPersistent() const { return database_ != nullptr; }
    // Rows written to the file since the store opened; lets tests see that a save wrote nothing.
    std::int64_t rowsWritten() const;
    // Keys whose latest value has not reached the file yet, after a failed write.
    std::size_t unwrittenKeys() const { return unwritten_.size(); }

private:
    class Checkpointer;
    struct DatabaseCloser {
        void operator()(sqlite3* database) const;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;
    using Values = std::map<std::string, PrefValue, std::less<>>;

    void open();
    // Writes every unwritten key, `first` first; stops at the first failure.
    void writeUnwritten(const std::string& first);
    bool write(const std::string& key, const PrefValue& value);
    void reportFailure(const std::string& line);

    std::filesystem::path file_;
    Console& console_;
    Values values_;
    std::set<std::string, std::less<>> unwritten_;
    std::set<std::string> reportedFailures_;
    Database database_;
    // Declared after database_, so that they are finished before the file closes.
    Statement upsert_;
    std::unique_ptr<Checkpointer> checkpointer_;
};

}  // namespace brainlure
