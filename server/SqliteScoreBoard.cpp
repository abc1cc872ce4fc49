/*
 * Takes score changes into a journal and into memory first, and moves them to SQLite in batches
 * later. add() and update() append a record, adjust the pending maps and raise the acknowledged
 * sequence, all under mutex_. fold() copies pointers to the pending records, writes their rows and
 * the last sequence in one transaction, and then takes them out of memory. ranking() overlays the
 * pending changes on SQLite's rows, and readMutex_ keeps a commit from landing between its two
 * reads. Where locks nest, the order is foldMutex_, readMutex_, mutex_, findersMutex_; taking them
 * in another order can deadlock.
 */
#include "server/SqliteScoreBoard.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "server/Store.h"

namespace brainlure::server {
namespace {

// How long a connection waits for another one's lock on the file before SQLite reports it as busy.
constexpr int kBusyMilliseconds = 5000;
// A fold runs this long after the last, or at once when this many changes wait: large
// transactions, and few changes for each ranking to merge.
constexpr std::chrono::milliseconds kFoldInterval{20};
constexpr std::size_t kFoldBatch = 4096;
constexpr std::chrono::milliseconds kFoldRetry{1000};
// A writer held back this long by a fold that cannot catch up is refused.
constexpr std::chrono::seconds kLongestWaitForFold{10};
// The row of `settings` that holds the sequence of the last change folded into `scores`.
constexpr const char* kFoldedKey = "leaderboard_folded";

void check(sqlite3* database, int code) {
    if (code != SQLITE_OK) {
        throw StoreError(std::string("leaderboard: ") + sqlite3_errmsg(database));
    }
}

// Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty store. A failed open
// usually still gives a handle, which holds the reason and has to be closed; it is null only when
// memory ran out.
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

// The statements made here are kept and run many times, which the persistent flag tells SQLite.
// The caller owns the result and must finalize it before closing the connection.
sqlite3_stmt* prepare(sqlite3* database, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    check(database,
          sqlite3_prepare_v3(database, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
    return statement;
}

// SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary such as std::to_string(last)
// may be passed.
void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    check(sqlite3_db_handle(statement),
          sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
}

void bindNumber(sqlite3_stmt* statement, int index, std::int64_t number) {
    check(sqlite3_db_handle(statement), sqlite3_bind_int64(statement, index, number));
}

// The text is asked for before its length, so that the length counts the bytes of that same text
// form. A NULL column becomes an empty string.
std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return bytes == nullptr
               ? std::string()
               : std::string(bytes,
                             static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// Runs a kept statement that gives no rows.
void runKept(sqlite3_stmt* statement) {
    const int code = sqlite3_step(statement);
    // Reset before the code is checked, so that a BEGIN or COMMIT that failed can be run again by
    // the next fold.
    sqlite3_reset(statement);
    if (code != SQLITE_DONE) check(sqlite3_db_handle(statement), code);
}

// Leaves a kept statement ready for its next use, whatever happened in this one.
class Reset {
public:
    explicit Reset(sqlite3_stmt* statement) : statement_(statement) {}
    // An unfinished SELECT would keep its read snapshot open, and a checkpoint cannot get past a
    // snapshot still in use. Declare a Reset after the lock that guards the statement, so that it
    // runs before that lock is released.
    ~Reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Reset(const Reset&) = delete;
    Reset& operator=(const Reset&) = delete;

private:
    sqlite3_stmt* statement_;
};

// Gives 0 when the row is absent, so that on a store never folded into every journal record counts
// as new. The whole text must be a number: "12x" or an empty text is refused, since a wrong value
// would skip records or fold them twice.
std::uint64_t foldedSequence(sqlite3* database) {
    sqlite3_stmt* statement = nullptr;
    check(database, sqlite3_prepare_v2(database, "SELECT value FROM settings WHERE key = ?1", -1,
                                       &statement, nullptr));
    std::uint64_t sequence = 0;
    bool readable = true;
    const int code = sqlite3_bind_text(statement, 1, kFoldedKey, -1, SQLITE_STATIC) == SQLITE_OK
                         ? sqlite3_step(statement)
                         : SQLITE_ERROR;
    if (code == SQLITE_ROW) {
        const std::string text = columnText(statement, 0);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), sequence);
        readable = error == std::errc() && end == text.data() + text.size();
    }
    const bool failed = code != SQLITE_ROW && code != SQLITE_DONE;
    // Copied before the finalize, which may replace the connection's message.
    const std::string reason = sqlite3_errmsg(database);
    sqlite3_finalize(statement);
    if (failed) throw StoreError("leaderboard: " + reason);
    if (!readable) throw StoreError("leaderboard: the folded journal sequence is not a number");
    return sequence;
}

// One entry of a merged ranking: folded entries (group 0) in their `entry` order, then the
// pending new ones (group 1) in their sequence order.
struct Ranked {
    int group = 0;
    std::int64_t order = 0;
    ScoreRecord score;

    // True when this entry ranks higher. On equal values the group decides before the order,
    // because an entry number and a journal sequence cannot be compared: a stored entry 500 stays
    // ahead of a pending add with sequence 120, as it will once that add has its row.
    bool operator<(const Ranked& other) const {
        if (score.value != other.score.value) return score.value > other.score.value;
        if (group != other.group) return group < other.group;
        return order < other.order;
    }
};

// The ids the store holds, in a filter with room for twice as many and at least about a million.
ScoreIdFilter storedIds(sqlite3* database) {
    sqlite3_stmt* count = prepare(database, "SELECT count(*) FROM scores");
    const bool counted = sqlite3_step(count) == SQLITE_ROW;
    const std::int64_t rows = counted ? sqlite3_column_int64(count, 0) : 0;
    sqlite3_finalize(count);
    if (!counted) check(database, SQLITE_ERROR);
    // With 3,000,000 rows the filter has room for 6,000,000 ids; up to 524,288 rows it keeps the
    // minimum of 1,048,576.
    ScoreIdFilter ids(std::max<std::size_t>(std::size_t{1} << 20, std::size_t(rows) * 2));
    sqlite3_stmt* scan = prepare(database, "SELECT id FROM scores");
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(scan)) == SQLITE_ROW) {
        ids.insert({reinterpret_cast<const char*>(sqlite3_column_text(scan, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(scan, 0))});
    }
    sqlite3_finalize(scan);
    if (code != SQLITE_DONE) check(database, code);
    return ids;
}

}  // namespace

// Ten bits for each id, rounded up to whole words: 1,048,576 ids take 163,840 words, or 1.25 MiB.
// With seven probes about one unknown id in a hundred passes as held when the filter is full.
ScoreIdFilter::ScoreIdFilter(std::size_t capacity) : words_((capacity * 10 + 63) / 64) {}

template <typename Visit>
void ScoreIdFilter::probe(std::string_view id, const Visit& visit) const {
    // Double hashing: the probes step through the bits by a second hash of the id.
    const std::uint64_t first = std::hash<std::string_view>()(id);
    // The last bit is set so that the step is odd and never 0; with a step of 0 all probes would
    // fall on one bit. The product and the sums may wrap, which does no harm because insert() and
    // mayHold() wrap alike.
    const std::uint64_t step = (first * 0x9e3779b97f4a7c15ULL) >> 17 | 1;
    const std::uint64_t bits = words_.size() * 64;
    for (int i = 0; i < kProbes; ++i) visit((first + std::uint64_t(i) * step) % bits);
}

// Bits are only ever set, so an id once inserted is always reported as held.
void ScoreIdFilter::insert(std::string_view id) {
    probe(id, [this](std::uint64_t bit) { words_[bit / 64] |= std::uint64_t{1} << (bit % 64); });
}

bool ScoreIdFilter::mayHold(std::string_view id) const {
    bool held = true;
    probe(id, [&](std::uint64_t bit) { held = held && (words_[bit / 64] >> (bit % 64) & 1) != 0; });
    return held;
}

// The order matters: the connections and statements, then the folded number, then the journal's
// recovery, which needs both, then the filter and the counters, and the threads last.
SqliteScoreBoard::SqliteScoreBoard(const std::filesystem::path& file, ScoreFolding folding)
    : folding_(std::move(folding)), file_(file) {
    sqlite3_stmt** const statements[] = {&begin_, &end_, &insert_, &change_, &setFolded_, &rank_};
    sqlite3** const databases[] = {&writer_, &reader_, &checkpointer_};
    try {
        for (sqlite3** database : databases) *database = open(file);
        execute(writer_, "PRAGMA synchronous = NORMAL");
        // The checkpoint thread does this work, never a fold.
        execute(writer_, "PRAGMA wal_autocheckpoint = 0");
        begin_ = prepare(writer_, "BEGIN IMMEDIATE");
        end_ = prepare(writer_, "COMMIT");
        insert_ =
            prepare(writer_, "INSERT INTO scores (id, game, user, value) VALUES (?1, ?2, ?3, ?4)");
        change_ = prepare(writer_, "UPDATE scores SET value = ?2 WHERE id = ?1");
        setFolded_ = prepare(writer_,
                             "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                             "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
        rank_ = prepare(reader_,
                        "SELECT entry, id, game, user, value FROM scores WHERE game = ?1 "
                        "ORDER BY value DESC, entry ASC LIMIT ?2");
        idleFinders_.push_back(std::make_unique<Finder>(file));

        folded_ = foldedSequence(writer_);
        journal_.emplace(file.parent_path() / kJournalFile, folding_.journalWrite);
        // The records past the folded one, each once, before anything is served.
        const std::vector<JournalRecord> records = journal_->recover();
        std::vector<const JournalRecord*> unfolded;
        for (const JournalRecord& record : records) {
            // Compares with the last record kept, so that stale and repeated ones drop out: with
            // 10 folded, the sequences 9, 10, 11, 11, 12 leave 11 and 12.
            const std::uint64_t last = unfolded.empty() ? folded_ : unfolded.back()->sequence;
            if (record.sequence > last) unfolded.push_back(&record);
        }
        if (!records.empty() || journal_->hasOld()) {
            // Durable because the journal is emptied right after, and done even when every record
            // was folded before, since that earlier commit may not have reached the disk. Nothing
            // is forgotten, as no change is pending in memory yet.
            commitRecords(unfolded, true, false);
            journal_->clear();
        }
        if (!unfolded.empty()) {
            std::fprintf(stderr, "%s: folded %zu changes into the store\n", kJournalFile,
                         unfolded.size());
        }
        // Read after the recovery's commit, so that the ids it added are in the filter too. An id
        // missing here would let add() accept a duplicate.
        ids_.emplace(storedIds(reader_));
        nextSequence_ = folded_ + 1;
        acknowledged_ = folded_;
    } catch (...) {
        // The destructor does not run for a constructor that throws, so what was opened is
        // released here. Handles not yet made are still null, which finalize and close accept.
        journal_.reset();
        for (sqlite3_stmt** statement : statements) sqlite3_finalize(*statement);
        for (sqlite3** database : databases) sqlite3_close(*database);
        throw;
    }
    // Without this thread, changes are folded only by foldNow() and by the destructor.
    if (folding_.inBackground) foldThread_ = std::thread([this] { folds(); });
    checkpointThread_ = std::thread([this] { checkpoints(); });
}

// The fold thread ends first, then a durable fold moves what is left and empties the journal. If
// that fold fails, the journal keeps the records and is synced below for the next start.
// Statements are finalized before their connections, since sqlite3_close() refuses a connection
// that still has some.
SqliteScoreBoard::~SqliteScoreBoard() {
    {
        std::lock_guard lock(mutex_);
        foldsEnd_ = true;
    }
    foldWake_.notify_all();
    if (foldThread_.joinable()) foldThread_.join();
    try {
        fold(true);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: kept for the next start: %s\n", kJournalFile, error.what());
    }
    {
        std::lock_guard lock(checkpointMutex_);
        checkpointsEnd_ = true;
    }
    checkpointWake_.notify_all();
    checkpointThread_.join();
    journal_->sync();
    sqlite3_wal_checkpoint_v2(checkpointer_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    for (sqlite3_stmt* statement : {begin_, end_, insert_, change_, setFolded_, rank_}) {
        sqlite3_finalize(statement);
    }
    idleFinders_.clear();
    for (sqlite3* database : {writer_, reader_, checkpointer_}) sqlite3_close(database);
}

// Returns false for an id already taken. When the filter rules the id out, the lock is never let
// go between that answer and the insert, so two writers cannot both add it.
bool SqliteScoreBoard::add(const ScoreRecord& score) {
    std::unique_lock lock(mutex_);
    waitForRoom(lock);
    // An id leaves the pending entries only once its row is committed, so one of the two has it.
    if (ids_->mayHold(score.id) &&
        (entries_.contains(score.id) || lookUp(lock, score.id) || entries_.contains(score.id))) {
        return false;
    }
    // If the append below throws, the id stays in the filter, which costs a later add of it one
    // lookup and no more. The sequence is raised only after the append, so a failed one leaves no
    // gap.
    ids_->insert(score.id);
    JournalRecord record{nextSequence_, JournalRecord::Kind::Add, score};
    journal_->append(record);
    ++nextSequence_;
    entries_.emplace(score.id, PendingEntry{score, 0, record.sequence, 1});
    // The value is negated so that the map's ascending order puts the best first: value 70 with
    // sequence 12 has the key {-70, 12}, ahead of {-70, 15} and {-50, 3}.
    games_[score.game].adds.emplace(std::pair{-score.value, record.sequence}, score.id);
    acknowledge(std::move(record));
    return true;
}

// Returns nothing, and writes nothing to the journal, when the id is neither pending nor stored.
// Otherwise it gives back the whole entry with its new value.
std::optional<ScoreRecord> SqliteScoreBoard::update(const std::string& id, std::int64_t value) {
    std::unique_lock lock(mutex_);
    waitForRoom(lock);
    auto found = entries_.find(id);
    std::optional<StoredEntry> stored;
    if (found == entries_.end()) {
        stored = lookUp(lock, id);
        // Changed meanwhile: the pending change is the newer.
        found = entries_.find(id);
        if (found == entries_.end() && !stored) return std::nullopt;
    }
    ScoreRecord score = found != entries_.end() ? found->second.score : stored->score;
    score.value = value;
    JournalRecord record{nextSequence_, JournalRecord::Kind::Update, score};
    journal_->append(record);
    ++nextSequence_;
    if (found != entries_.end()) {
        PendingEntry& entry = found->second;
        if (entry.addSequence != 0) {
            auto& adds = games_[score.game].adds;
            // The key holds the value, so it must be replaced while entry.score still has the old
            // one. An add of 50 with sequence 12 raised to 80 moves from {-50, 12} to {-80, 12};
            // keeping the sequence keeps its place among equal values.
            adds.erase(std::pair{-entry.score.value, entry.addSequence});
            adds.emplace(std::pair{-value, entry.addSequence}, id);
        }
        entry.score.value = value;
        // An entry without a pending add is already in its game's `updated`, so a new value and
        // count are enough.
        ++entry.records;
    } else {
        entries_.emplace(id, PendingEntry{score, stored->entry, 0, 1});
        games_[score.game].updated.insert(id);
    }
    acknowledge(std::move(record));
    return score;
}

// Called before a writer reads or changes anything, because the wait lets the lock go. When it
// throws, the change is neither in the journal nor in memory.
void SqliteScoreBoard::waitForRoom(std::unique_lock<SpinningMutex>& lock) {
    if (pending_.size() < folding_.mostPending) return;
    foldWake_.notify_one();
    if (!roomWake_.wait_for(lock, kLongestWaitForFold,
                            [this] { return pending_.size() < folding_.mostPending; })) {
        throw StoreError("leaderboard: the store is too far behind its journal");
    }
}

void SqliteScoreBoard::acknowledge(JournalRecord record) {
    pending_.push_back(std::move(record));
    // The size grows by one at a time, so equality wakes the fold thread once as the batch fills,
    // not at each change after it.
    if (pending_.size() == kFoldBatch) foldWake_.notify_one();
    // Marked last, once a ranking sees the change (see version()).
    acknowledged_ = pending_.back().sequence;
}

SqliteScoreBoard::Finder::Finder(const std::filesystem::path& file) : database(open(file)) {
    try {
        statement =
            prepare(database, "SELECT entry, id, game, user, value FROM scores WHERE id = ?1");
    } catch (...) {
        // The destructor does not run when the constructor throws, so the connection is closed by
        // hand.
        sqlite3_close(database);
        throw;
    }
}

SqliteScoreBoard::Finder::~Finder() {
    sqlite3_finalize(statement);
    sqlite3_close(database);
}

std::optional<SqliteScoreBoard::StoredEntry> SqliteScoreBoard::Finder::find(const std::string& id) {
    const Reset reset(statement);
    bindText(statement, 1, id);
    const int code = sqlite3_step(statement);
    if (code == SQLITE_DONE) return std::nullopt;
    if (code != SQLITE_ROW) check(database, code);
    // The columns are copied into the result before `reset` ends the statement and makes their
    // memory invalid.
    return StoredEntry{sqlite3_column_int64(statement, 0),
                       {columnText(statement, 1), columnText(statement, 2),
                        columnText(statement, 3), sqlite3_column_int64(statement, 4)}};
}

// Takes an idle finder or opens a new one, and holds findersMutex_ only to take it and give it
// back, not during the query. A finder whose query throws is closed and not returned to the idle
// ones.
std::optional<SqliteScoreBoard::StoredEntry> SqliteScoreBoard::storedEntry(const std::string& id) {
    std::unique_ptr<Finder> finder;
    {
        std::lock_guard lock(findersMutex_);
        if (!idleFinders_.empty()) {
            finder = std::move(idleFinders_.back());
            idleFinders_.pop_back();
        }
    }
    // As many as writers look up at once.
    if (!finder) finder = std::make_unique<Finder>(file_);
    std::optional<StoredEntry> stored = finder->find(id);
    std::lock_guard lock(findersMutex_);
    idleFinders_.push_back(std::move(finder));
    return stored;
}

// Iterators into entries_ found before this call may be stale after it, so callers search again.
// The count catches this case: the query misses an id, then another writer adds it and a fold
// commits and forgets it, so that neither the first answer nor entries_ would show it.
std::optional<SqliteScoreBoard::StoredEntry> SqliteScoreBoard::lookUp(
    std::unique_lock<SpinningMutex>& lock, const std::string& id) {
    const std::uint64_t forgotten = forgotten_;
    lock.unlock();
    std::optional<StoredEntry> stored = storedEntry(id);
    lock.lock();
    // A fold that left memory meanwhile may have been of this entry; with the lock held, none
    // can leave before the caller is done.
    if (forgotten_ != forgotten) stored = storedEntry(id);
    return stored;
}

std::vector<ScoreRecord> SqliteScoreBoard::ranking(const std::string& game, int limit) {
    std::lock_guard readLock(readMutex_);
    // The pending changes first, then the query: no fold lands in between (see fold()).
    std::vector<Ranked> pending;
    std::unordered_set<std::string> updated;
    {
        std::lock_guard lock(mutex_);
        const auto overlay = games_.find(game);
        if (overlay != games_.end()) {
            for (const auto& [key, id] : overlay->second.adds) {
                // The adds come best first, so those past `limit` cannot reach the result. The
                // changed entries below have no order and are all taken.
                if (std::cmp_greater_equal(pending.size(), limit)) break;
                pending.push_back({1, std::int64_t(key.second), entries_.at(id).score});
            }
            for (const std::string& id : overlay->second.updated) {
                const PendingEntry& entry = entries_.at(id);
                pending.push_back({0, entry.entry, entry.score});
                updated.insert(id);
            }
        }
    }
    // Each entry whose value changed may leave SQLite's first `limit` rows for a later one.
    const Reset reset(rank_);
    bindText(rank_, 1, game);
    // With limit 3, stored values A 90, B 80, C 70, D 60 and B changed to 10, three rows would
    // leave only A and C. Four rows give A, C and D; B joins them with 10 and is cut off again.
    bindNumber(rank_, 2, std::int64_t{limit} + std::int64_t(updated.size()));
    std::vector<Ranked> rows;
    rows.reserve(static_cast<std::size_t>(limit) + pending.size());
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(rank_)) == SQLITE_ROW) {
        ScoreRecord score{columnText(rank_, 1), columnText(rank_, 2), columnText(rank_, 3),
                          sqlite3_column_int64(rank_, 4)};
        // This row still has the old value; the new one is already in `pending`.
        if (updated.contains(score.id)) continue;
        rows.push_back({0, sqlite3_column_int64(rank_, 0), std::move(score)});
    }
    if (code != SQLITE_DONE) check(reader_, code);
    // Without pending changes the rows are already in the query's order.
    if (!pending.empty()) {
        for (Ranked& change : pending) rows.push_back(std::move(change));
        std::sort(rows.begin(), rows.end());
    }
    if (std::cmp_greater(rows.size(), limit)) rows.resize(static_cast<std::size_t>(limit));
    std::vector<ScoreRecord> list;
    list.reserve(rows.size());
    for (Ranked& row : rows) list.push_back(std::move(row.score));
    return list;
}

// One counter serves all games, so a change in one game also changes the version of the others. A
// ranking read after the version holds at least the changes that version counts.
std::string SqliteScoreBoard::version(const std::string&) {
    // Only this process writes the board, and each change has a sequence of its own, never
    // taken again after a restart.
    return std::to_string(acknowledged_.load());
}

void SqliteScoreBoard::foldNow() {
    fold(false);
}

std::size_t SqliteScoreBoard::pending() {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

// Holds mutex_ only to collect the records and later to tidy the journal, so writers go on during
// the transaction. If the commit throws, the journal is left as it is and nothing is dropped.
void SqliteScoreBoard::fold(bool durable) {
    std::lock_guard foldLock(foldMutex_);
    std::vector<const JournalRecord*> records;
    bool dropsOld = false;
    {
        std::lock_guard lock(mutex_);
        records.reserve(pending_.size());
        for (const JournalRecord& record : pending_) records.push_back(&record);
        // Under the lock, so that no append falls between the rotation and the copy of the pending
        // records.
        journal_->rotate(folding_.journalRotation);
        // Each record of a journal set aside is pending now, or was folded before.
        dropsOld = journal_->hasOld();
    }
    if (records.empty() && !dropsOld && !durable) return;
    // A journal is dropped only behind a commit that is on the disk.
    commitRecords(records, durable || dropsOld, true);
    std::lock_guard lock(mutex_);
    if (dropsOld) journal_->dropOld();
    // Changes that arrived during the commit are in the journal but not in SQLite, so it is
    // emptied only when none are pending.
    if (durable && pending_.empty()) journal_->clear();
}

void SqliteScoreBoard::commitRecords(const std::vector<const JournalRecord*>& records, bool durable,
                                     bool forget) {
    // Set before BEGIN because SQLite does not let this setting change inside a transaction. For
    // the same reason `restore` sets it back only when the function ends, after the COMMIT or
    // ROLLBACK.
    if (durable) execute(writer_, "PRAGMA synchronous = FULL");
    struct Synchronous {
        sqlite3* writer;
        bool durable;
        ~Synchronous() {
            if (durable)
                sqlite3_exec(writer, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        }
    } const restore{writer_, durable};

    const std::uint64_t last = records.empty() ? folded_ : records.back()->sequence;
    std::vector<std::int64_t> entries;
    // Outside the try, since a BEGIN that fails leaves no transaction to roll back.
    runKept(begin_);
    try {
        for (const JournalRecord* record : records) {
            const ScoreRecord& score = record->score;
            if (record->kind == JournalRecord::Kind::Add) {
                const Reset reset(insert_);
                bindText(insert_, 1, score.id);
                bindText(insert_, 2, score.game);
                bindText(insert_, 3, score.user);
                bindNumber(insert_, 4, score.value);
                const int code = sqlite3_step(insert_);
                if (code != SQLITE_DONE) check(writer_, code);
                // One number for each add, in record order; forgetFolded() takes them in the same
                // order.
                entries.push_back(sqlite3_last_insert_rowid(writer_));
            } else {
                const Reset reset(change_);
                bindText(change_, 1, score.id);
                bindNumber(change_, 2, score.value);
                const int code = sqlite3_step(change_);
                if (code != SQLITE_DONE) check(writer_, code);
            }
        }
        {
            // Written even when nothing else is, so that a durable commit syncs what came before.
            const Reset reset(setFolded_);
            bindText(setFolded_, 1, kFoldedKey);
            bindText(setFolded_, 2, std::to_string(last));
            const int code = sqlite3_step(setFolded_);
            if (code != SQLITE_DONE) check(writer_, code);
        }
        // Taken only after all rows are written, so rankings are held up by the commit and the
        // forgetting, not by the inserts. It is kept through forgetFolded(), or a ranking could
        // meet a change both as a row and as a pending add.
        std::lock_guard gate(readMutex_);
        runKept(end_);
        if (forget) forgetFolded(records, entries);
    } catch (...) {
        // A failure before the COMMIT undoes the rows and the folded number together, so the next
        // fold can repeat the same records.
        sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    folded_ = last;
    ++commits_;
}

// Say x was added with 50 at sequence 12 and changed to 80 at 13. Record 12 removes the key {-80,
// 12}, stores the row's number and, as a second record remains, puts x in `updated`. Record 13
// brings the count to 0 and removes x. If 13 came too late for this fold, x stays in `updated`
// with 80, over the row's 50.
void SqliteScoreBoard::forgetFolded(const std::vector<const JournalRecord*>& records,
                                    const std::vector<std::int64_t>& entries) {
    // In steps, so that a writer waits for one step at most. Between them the entries already
    // forgotten are in SQLite, and the others are still pending.
    constexpr std::size_t kStep = 256;
    auto entry = entries.begin();
    for (std::size_t from = 0; from < records.size(); from += kStep) {
        const std::size_t to = std::min(records.size(), from + kStep);
        std::lock_guard lock(mutex_);
        for (std::size_t i = from; i < to; ++i) {
            const JournalRecord& record = *records[i];
            const auto found = entries_.find(record.score.id);
            PendingEntry& pendingEntry = found->second;
            const auto game = games_.find(pendingEntry.score.game);
            GameOverlay& overlay = game->second;
            if (record.kind == JournalRecord::Kind::Add) {
                // Uses the entry's current value, not the record's, because update() moves the key
                // along with the value.
                overlay.adds.erase(std::pair{-pendingEntry.score.value, pendingEntry.addSequence});
                pendingEntry.addSequence = 0;
                pendingEntry.entry = *entry++;
                if (pendingEntry.records > 1) overlay.updated.insert(record.score.id);
            }
            if (--pendingEntry.records == 0) {
                overlay.updated.erase(record.score.id);
                entries_.erase(found);
                if (overlay.adds.empty() && overlay.updated.empty()) games_.erase(game);
            }
        }
        // The fold took the records from the front, and only it takes any away.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(to - from));
        // Raised at each step, so that a lookUp() running meanwhile repeats its query.
        ++forgotten_;
        roomWake_.notify_all();
    }
}

void SqliteScoreBoard::folds() {
    std::unique_lock lock(mutex_);
    while (true) {
        foldWake_.wait_for(lock, kFoldInterval,
                           [this] { return foldsEnd_ || pending_.size() >= kFoldBatch; });
        if (foldsEnd_) return;
        // A journal set aside still has to be dropped, even when no change is pending.
        if (pending_.empty() && !journal_->hasOld()) continue;
        // fold() locks mutex_ itself, and the mutex cannot be locked twice by one thread.
        lock.unlock();
        bool failed = false;
        try {
            fold(false);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: cannot fold into the store, trying again: %s\n", kJournalFile,
                         error.what());
            failed = true;
        }
        lock.lock();
        // Waits only for the end, so a full batch does not shorten the pause after a failure.
        if (failed) foldWake_.wait_for(lock, kFoldRetry, [this] { return foldsEnd_; });
    }
}

void SqliteScoreBoard::checkpoints() {
    std::uint64_t checkpointed = commits_.load();
    std::unique_lock lock(checkpointMutex_);
    while (true) {
        if (checkpointWake_.wait_for(lock, kCheckpointInterval,
                                     [this] { return checkpointsEnd_; })) {
            return;
        }
        // Synced in every round, whether or not there was a commit, because records may be in the
        // journal that no fold has taken yet.
        journal_->sync();
        // Read before the checkpoint, so that a commit landing during it still differs from
        // `checkpointed` and gets a round of its own. On failure the old count stays and the next
        // round tries again.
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
