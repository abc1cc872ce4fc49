// The SQLite leaderboard's journal in-process, with its folds at the moments each test picks:
// rankings that merge pending changes with SQLite's rows against a plain model, starts after a
// crash at any moment (torn, damaged and already folded journals), failed writes and folds, and
// writers held back by a fold that has fallen behind.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "server/SqliteScoreBoard.h"
#include "server/Store.h"
#include "tests/support/TestFiles.h"

namespace brainlure::server {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

constexpr const char* kStoreFile = "server.db";

// A folder with a fresh store, as the server makes it.
fs::path freshStore(const TempFolder& folder) {
    // The Store closes at the end of this function, so the board that is given the path does not
    // share the file with it.
    Store store(folder / kStoreFile);
    return folder / kStoreFile;
}

ScoreFolding foldedByTheTest() {
    // Without the background thread, changes stay pending until the test calls foldNow or a board
    // is started on the files.
    return ScoreFolding{.inBackground = false};
}

fs::path journalIn(const fs::path& folder) {
    return folder / SqliteScoreBoard::kJournalFile;
}

// The files a crash of the server leaves at this moment (the board is not writing).
void copyAsACrashLeavesThem(const fs::path& from, const fs::path& to) {
    for (const std::string& name : {std::string(kStoreFile), std::string(kStoreFile) + "-wal",
                                    std::string(SqliteScoreBoard::kJournalFile),
                                    std::string(SqliteScoreBoard::kJournalFile) + ".old"}) {
        // A file that does not exist is skipped, and a copy of it already in the target would
        // stay. The target therefore has to be a fresh folder.
        if (fs::exists(from / name)) {
            fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
        }
    }
}

void sql(const fs::path& store, const std::string& statement) {
    sqlite3* database = nullptr;
    // This is a connection of its own, beside the one of a board that may have the store open. The
    // ASSERT leaves this function alone, not the test that called it.
    ASSERT_EQ(sqlite3_open(store.c_str(), &database), SQLITE_OK);
    char* message = nullptr;
    const int code = sqlite3_exec(database, statement.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(code, SQLITE_OK) << (message ? message : "") << " in " << statement;
    sqlite3_free(message);
    sqlite3_close(database);
}

std::vector<std::string> usersOf(const std::vector<ScoreRecord>& ranking) {
    std::vector<std::string> users;
    for (const ScoreRecord& score : ranking) users.push_back(score.user);
    return users;
}

// The board as a plain list in entry order.
class BoardModel {
public:
    void add(const ScoreRecord& score) { entries_.push_back(score); }
    // The id must be one of the model's, since find gives a null pointer for any other.
    void update(const std::string& id, std::int64_t value) { find(id)->value = value; }
    // The pointer leads into the vector, so the next add may leave it dangling.
    ScoreRecord* find(const std::string& id) {
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const ScoreRecord& entry) { return entry.id == id; });
        return found == entries_.end() ? nullptr : &*found;
    }
    const std::vector<ScoreRecord>& entries() const { return entries_; }
    std::vector<ScoreRecord> ranking(const std::string& game, int limit) const {
        // Places are sorted instead of records, and the stable sort keeps ties in entry order.
        // Values 5, 7, 5 give the places 1, 0, 2. An update keeps its entry's place, so it does
        // not lose its rank among equals.
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].game == game) places.push_back(i);
        }
        std::stable_sort(places.begin(), places.end(), [this](std::size_t a, std::size_t b) {
            return entries_[a].value > entries_[b].value;
        });
        std::vector<ScoreRecord> ranking;
        for (std::size_t i = 0; i < places.size() && std::ssize(ranking) < limit; ++i) {
            ranking.push_back(entries_[places[i]]);
        }
        return ranking;
    }

private:
    std::vector<ScoreRecord> entries_;
};

void expectSameRanking(const std::vector<ScoreRecord>& actual,
                       const std::vector<ScoreRecord>& expected, const std::string& context) {
    // The sizes are asserted first, because the loop reads both lists at each index of the first.
    ASSERT_EQ(actual.size(), expected.size()) << context;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].id, expected[i].id) << context << ", place " << i;
        EXPECT_EQ(actual[i].user, expected[i].user) << context << ", place " << i;
        EXPECT_EQ(actual[i].game, expected[i].game) << context << ", place " << i;
        EXPECT_EQ(actual[i].value, expected[i].value) << context << ", place " << i;
    }
}

// Many adds and updates over three games with few values (so, many ties), folds at random
// moments and now and then a crash and a start on what it left; after every step each game's
// ranking, cut at several limits, is the model's.
TEST(ScoreJournalBoard, RankingsMatchAPlainModelWhateverIsFoldedOrCrashed) {
    const std::vector<std::string> games = {"Brainlure", "Maths", "Ħistorja"};
    const std::vector<int> limits = {1, 2, 5, 100};
    std::mt19937 random(20261224);
    // The result runs from 0 to bound - 1, so the bound must be at least 1. That is why a step on
    // an empty model is made an add, whatever the dice say.
    const auto below = [&](int bound) {
        return std::uniform_int_distribution<int>(0, bound - 1)(random);
    };
    ScoreFolding folding = foldedByTheTest();
    folding.journalRotation = 2000;  // set aside every few folds

    // The folders stand above the board, so they are destroyed after it, and a folder left behind
    // by a crash stays until the test ends.
    std::vector<std::unique_ptr<TempFolder>> folders;
    folders.push_back(std::make_unique<TempFolder>("brainlure-journal"));
    auto board = std::make_unique<SqliteScoreBoard>(freshStore(*folders.back()), folding);
    BoardModel model;
    int made = 0;
    std::string version = board->version("Brainlure");
    for (int step = 0; step < 1500; ++step) {
        const int dice = below(100);
        std::string context = "step " + std::to_string(step);
        // Of a hundred throws, 45 add, 5 add a taken id, 35 update, 2 update an unknown id, 10
        // fold and 3 crash.
        if (dice < 45 || model.entries().empty()) {
            const ScoreRecord score{"id" + std::to_string(made), games[below(3)],
                                    "user " + std::to_string(made), below(6)};
            ++made;
            ASSERT_TRUE(board->add(score)) << context;
            model.add(score);
            context += ": add " + score.id;
        } else if (dice < 50) {
            const ScoreRecord& taken = model.entries()[below(int(model.entries().size()))];
            // Values in this test run from 0 to 5, so a 99 that got in would stand at the top of
            // its game's ranking.
            EXPECT_FALSE(board->add({taken.id, games[0], "someone else", 99})) << context;
            context += ": add of the taken " + taken.id;
        } else if (dice < 85) {
            const ScoreRecord& entry = model.entries()[below(int(model.entries().size()))];
            const std::int64_t value = below(6);
            const auto updated = board->update(entry.id, value);
            model.update(entry.id, value);
            ASSERT_TRUE(updated) << context;
            EXPECT_EQ(updated->id, entry.id);
            EXPECT_EQ(updated->game, entry.game);
            EXPECT_EQ(updated->user, entry.user);
            EXPECT_EQ(updated->value, value);
            context += ": update " + entry.id + " to " + std::to_string(value);
        } else if (dice < 87) {
            EXPECT_FALSE(board->update("unknown", 3)) << context;
        } else if (dice < 97) {
            board->foldNow();
            EXPECT_EQ(board->pending(), 0u) << context;
            context += ": fold";
        } else {
            // The first board goes on writing its own files; the next one starts on the copy.
            const fs::path from = folders.back()->path();
            folders.push_back(std::make_unique<TempFolder>("brainlure-journal"));
            // The copy has to be made while the old board is still open. After reset() the files
            // would be those of a clean stop, with nothing left for the next start to recover.
            copyAsACrashLeavesThem(from, folders.back()->path());
            board.reset();
            board =
                std::make_unique<SqliteScoreBoard>(folders.back()->path() / kStoreFile, folding);
            EXPECT_EQ(board->pending(), 0u) << "a start folds the journal";
            context += ": crash and start again";
        }
        if (dice < 45 || (dice >= 50 && dice < 85)) {
            // The version moves even if an update sets the value an entry already has, and even if
            // the change is to another game than the one asked about.
            const std::string changed = board->version("Brainlure");
            EXPECT_NE(changed, version) << context << ": each change moves the version";
            version = changed;
        }
        for (const std::string& game : games) {
            // The last limit must be the largest: the model is ranked once with it, and the
            // smaller limits are checked against the first part of that list.
            const std::vector<ScoreRecord> whole = model.ranking(game, limits.back());
            for (const int limit : limits) {
                const std::vector<ScoreRecord> expected(
                    whole.begin(),
                    whole.begin() + std::min<std::ptrdiff_t>(limit, std::ssize(whole)));
                ASSERT_NO_FATAL_FAILURE(
                    expectSameRanking(board->ranking(game, limit), expected,
                                      context + ", " + game + " top " + std::to_string(limit)));
            }
        }
    }
    // And all of it after a clean stop.
    const fs::path last = folders.back()->path() / kStoreFile;
    // The old board is destroyed first, so that two boards never have the same files open at once.
    board.reset();
    board = std::make_unique<SqliteScoreBoard>(last, folding);
    for (const std::string& game : games) {
        expectSameRanking(board->ranking(game, 1000), model.ranking(game, 1000), game);
    }
}

// Writers, a reader and the folding thread at once, with a bound so low that writers keep
// waiting for folds: every change is kept once, and no ranking ever shows an entry twice.
TEST(ScoreJournalBoard, ChangesFromManyThreadsBesideTheFoldsAreEachKeptOnce) {
    TempFolder folder("brainlure-journal");
    ScoreFolding folding;
    folding.mostPending = 64;
    auto board = std::make_unique<SqliteScoreBoard>(freshStore(folder), folding);
    constexpr int kWriters = 4;
    constexpr int kEntries = 200;
    // Each writer fills a map of its own, so the maps need no lock, and they are read after the
    // threads have been joined.
    std::vector<std::map<std::string, std::int64_t>> finals(kWriters);
    std::atomic<bool> writing = true;
    std::atomic<int> badRankings = 0;
    std::thread reader([&] {
        while (writing) {
            const std::vector<ScoreRecord> ranking = board->ranking("Brainlure", 100);
            std::set<std::string> ids;
            for (std::size_t i = 0; i < ranking.size(); ++i) {
                // An entry caught halfway through a fold could come from both the journal and
                // SQLite. Its second insert into the set then fails, and a value above the one
                // before it shows a broken order.
                if (!ids.insert(ranking[i].id).second ||
                    (i > 0 && ranking[i - 1].value < ranking[i].value)) {
                    ++badRankings;
                }
            }
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            std::mt19937 random(w);
            auto& mine = finals[w];
            for (int i = 0; i < kEntries; ++i) {
                // The writer's number is part of the id, so no two writers touch the same entry,
                // and its final value depends on one thread's order alone.
                const std::string id = std::to_string(w) + "-" + std::to_string(i);
                const std::int64_t value = i % 7;
                if (!board->add({id, "Brainlure", "user " + id, value})) ++badRankings;
                mine[id] = value;
                if (i % 3 == 0) {
                    // The remainder runs from 0 to i, so the entry just added can be chosen too.
                    // At i = 3 it is one of this writer's entries 0 to 3.
                    const std::string earlier =
                        std::to_string(w) + "-" + std::to_string(random() % (i + 1));
                    const std::int64_t changed = random() % 7;
                    if (!board->update(earlier, changed)) ++badRankings;
                    mine[earlier] = changed;
                }
                // The id is taken whether its first add is still pending or already folded, and
                // the folds beside the writers bring up both.
                if (board->add({id, "Brainlure", "again", 1})) ++badRankings;
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    // The flag is cleared after the writers are done, so the reader keeps asking for as long as
    // anything is being written.
    writing = false;
    reader.join();
    EXPECT_EQ(badRankings, 0);

    std::map<std::string, std::int64_t> expected;
    for (const auto& mine : finals) expected.insert(mine.begin(), mine.end());
    // The first round reads the running board and the second one a board started anew on the same
    // files. The limit of 10000 is well above the 800 entries.
    for (int start = 0; start < 2; ++start) {
        std::map<std::string, std::int64_t> kept;
        for (const ScoreRecord& score : board->ranking("Brainlure", 10000)) {
            EXPECT_TRUE(kept.emplace(score.id, score.value).second) << score.id;
        }
        EXPECT_EQ(kept, expected) << "start " << start;
        board.reset();
        board = std::make_unique<SqliteScoreBoard>(folder / kStoreFile, foldedByTheTest());
    }
}

// A journal of four changes that were never folded, left by a crash: Ann's and Ben's entries,
// Ann's update and Cem's entry; the offsets where the second, third and last begin, and its end.
class CrashedJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        SqliteScoreBoard board(freshStore(written_), foldedByTheTest());
        ASSERT_TRUE(board.add({"ann", "Brainlure", "Ann", 5}));
        // Each change is in the file by the time its call returns, so the size after it is where
        // the next record begins.
        secondStart_ = fs::file_size(journalIn(written_));
        ASSERT_TRUE(board.add({"ben", "Brainlure", "Ben", 5}));
        thirdStart_ = fs::file_size(journalIn(written_));
        ASSERT_TRUE(board.update("ann", 7));
        lastStart_ = fs::file_size(journalIn(written_));
        ASSERT_TRUE(board.add({"cem", "Brainlure", "Cem", 9}));
        end_ = fs::file_size(journalIn(written_));
        // The board is still open and has folded nothing, so the copy holds all four records in
        // its journal.
        copyAsACrashLeavesThem(written_, crashed_);
    }

    // A start on a copy of what the crash left, with its journal changed by `damage`; what the
    // start wrote to standard error.
    std::string startOn(const TempFolder& folder, const std::function<void(std::string&)>& damage) {
        // All the files are copied first and the journal is then overwritten with the changed
        // bytes, so crashed_ stays as it was for the next case. The folder must outlive board_,
        // which goes on using it after the return.
        copyAsACrashLeavesThem(crashed_, folder);
        std::string bytes = testing::readFile(journalIn(crashed_));
        damage(bytes);
        testing::writeFile(journalIn(folder), bytes);
        ::testing::internal::CaptureStderr();
        board_ = std::make_unique<SqliteScoreBoard>(folder / kStoreFile, foldedByTheTest());
        return ::testing::internal::GetCapturedStderr();
    }

    TempFolder written_{"brainlure-journal"};
    TempFolder crashed_{"brainlure-journal"};
    std::uintmax_t secondStart_ = 0;
    std::uintmax_t thirdStart_ = 0;
    std::uintmax_t lastStart_ = 0;
    std::uintmax_t end_ = 0;
    std::unique_ptr<SqliteScoreBoard> board_;
};

TEST_F(CrashedJournalTest, AStartDropsATornLastRecordAtEveryByteAndKeepsWritingAfterIt) {
    // The cuts run from the whole last record missing to just its final byte missing. Ann's update
    // to 7 lies before the cut, so it keeps her ahead of Ben's 5 each time.
    for (std::uintmax_t cut = lastStart_; cut < end_; ++cut) {
        TempFolder folder("brainlure-journal");
        const std::string said = startOn(folder, [&](std::string& bytes) { bytes.resize(cut); });
        const std::string context = "cut at " + std::to_string(cut);
        EXPECT_EQ(usersOf(board_->ranking("Brainlure", 100)),
                  (std::vector<std::string>{"Ann", "Ben"}))
            << context;
        // A cut exactly at lastStart_ leaves a journal that ends on a whole record, so no message
        // about dropped bytes is looked for.
        if (cut > lastStart_) {
            EXPECT_NE(said.find("dropped the last " + std::to_string(cut - lastStart_) + " bytes"),
                      std::string::npos)
                << context << ": " << said;
        }
        // What is written after the cut is read whole at the next start.
        ASSERT_TRUE(board_->add({"dan", "Brainlure", "Dan", 6})) << context;
        // This second crash is copied while the board is open, so Dan's record is read back from
        // the journal. His 6 puts him between Ann's 7 and Ben's 5.
        TempFolder next("brainlure-journal");
        copyAsACrashLeavesThem(folder, next);
        board_ = std::make_unique<SqliteScoreBoard>(next / kStoreFile, foldedByTheTest());
        EXPECT_EQ(usersOf(board_->ranking("Brainlure", 100)),
                  (std::vector<std::string>{"Ann", "Dan", "Ben"}))
            << context;
        // The board is closed before the folders it works in go out of scope at the end of this
        // round.
        board_.reset();
    }
}

TEST_F(CrashedJournalTest, AStartDropsADamagedRecordAndAllAfterIt) {
    struct Case {
        const char* what;
        std::size_t at;  // from the start of the second record
        char byte;
    };
    // The masks are applied with XOR and none is zero, so the byte changes whatever it held. The
    // last case takes the byte just before the third record, which is the end of the second.
    const std::vector<Case> cases = {
        {"its length far too long", 3, '\x7f'},
        {"its length one short", 0, '\x01'},
        {"its checksum", 5, '\x55'},
        {"its sequence", 8, '\x09'},
        {"its value", std::size_t(thirdStart_ - secondStart_) - 1, '\x33'},
    };
    for (const Case& damage : cases) {
        TempFolder folder("brainlure-journal");
        const std::string said = startOn(
            folder, [&](std::string& bytes) { bytes[secondStart_ + damage.at] ^= damage.byte; });
        EXPECT_EQ(usersOf(board_->ranking("Brainlure", 100)), (std::vector<std::string>{"Ann"}))
            << damage.what;
        // The dropped bytes are counted from the damaged record to the end of the file, though the
        // two records after it were left as they were. Reading must not pick up again behind a
        // gap, or a change could be applied without the one before it.
        EXPECT_NE(said.find("dropped the last " + std::to_string(end_ - secondStart_) + " bytes"),
                  std::string::npos)
            << damage.what << ": " << said;
        EXPECT_EQ(fs::file_size(journalIn(folder)), 0u) << "folded, then emptied";
        board_.reset();
    }
}

// Ties make a change applied twice or missed visible in the order as well as in the values.
TEST(ScoreJournalBoard, AStartFoldsEachRecordPastTheFoldedOneExactlyOnce) {
    TempFolder written("brainlure-journal");
    auto board = std::make_unique<SqliteScoreBoard>(freshStore(written), foldedByTheTest());
    // Ann's update to 4 still leaves her ahead of Ben's 3 when the fold is made, which is the
    // state the first crash has to come back to.
    ASSERT_TRUE(board->add({"ann", "Brainlure", "Ann", 5}));
    ASSERT_TRUE(board->add({"ben", "Brainlure", "Ben", 3}));
    ASSERT_TRUE(board->update("ann", 4));
    board->foldNow();
    // A crash here: the fold is committed, the journal still holds every record.
    TempFolder afterFold("brainlure-journal");
    copyAsACrashLeavesThem(written, afterFold);
    // Cem's 5, then Ben's 5, then Ann's 5 end in a tie of all three. The ranking must go back to
    // the order of entry, Ann, Ben, Cem, and not follow the order of these changes.
    ASSERT_TRUE(board->add({"cem", "Brainlure", "Cem", 5}));
    ASSERT_TRUE(board->update("ben", 5));
    ASSERT_TRUE(board->update("ann", 5));
    // And a crash here: two records past the folded one.
    TempFolder pastFold("brainlure-journal");
    copyAsACrashLeavesThem(written, pastFold);
    board.reset();

    struct Case {
        const TempFolder* folder;
        std::vector<std::string> users;
        std::vector<std::int64_t> values;
    };
    const std::vector<Case> cases = {
        {&afterFold, {"Ann", "Ben"}, {4, 3}},
        {&pastFold, {"Ann", "Ben", "Cem"}, {5, 5, 5}},
    };
    for (const Case& crash : cases) {
        // An empty journal would leave the start nothing to skip or fold, and the case would prove
        // nothing.
        ASSERT_GT(fs::file_size(journalIn(*crash.folder)), 0u);
        // The same files are started three times: the first start may have records to fold, and
        // the later ones must not apply them again. The refused add at the end of each round
        // leaves the ranking as it was for the next.
        for (int start = 0; start < 3; ++start) {
            SqliteScoreBoard again(*crash.folder / kStoreFile, foldedByTheTest());
            const std::vector<ScoreRecord> ranking = again.ranking("Brainlure", 100);
            EXPECT_EQ(usersOf(ranking), crash.users) << "start " << start;
            std::vector<std::int64_t> values;
            for (const ScoreRecord& score : ranking) values.push_back(score.value);
            EXPECT_EQ(values, crash.values) << "start " << start;
            EXPECT_FALSE(again.add({"ann", "Brainlure", "Ann", 1})) << "the id is taken";
        }
    }
}

TEST(ScoreJournalBoard, AWriteTheJournalCannotTakeFailsAndLeavesNoTrace) {
    TempFolder folder("brainlure-journal");
    // The flag is shared because the lambda is copied along with the folding options, and each
    // copy must see the change made by the test.
    auto full = std::make_shared<std::atomic<bool>>(false);
    ScoreFolding folding = foldedByTheTest();
    // A disk that takes a part of the record and then is full.
    folding.journalWrite = [full](int descriptor, const void* bytes, std::size_t size) -> ssize_t {
        if (!*full) return ::write(descriptor, bytes, size);
        // A short write makes the caller go on with the rest. With 8 bytes to write, 4, 2 and 1
        // are taken and the last one fails with ENOSPC, so most of a record is in the file when
        // the error comes.
        if (size > 1) return ::write(descriptor, bytes, size / 2);
        errno = ENOSPC;
        return -1;
    };
    auto board = std::make_unique<SqliteScoreBoard>(freshStore(folder), folding);
    ASSERT_TRUE(board->add({"ann", "Brainlure", "Ann", 5}));
    const std::uintmax_t size = fs::file_size(journalIn(folder));
    const std::string version = board->version("Brainlure");

    *full = true;
    EXPECT_THROW(board->add({"ben", "Brainlure", "Ben", 9}), StoreError);
    EXPECT_THROW(board->update("ann", 1), StoreError);
    // The size is back at the end of Ann's record, so the part already written was cut off again.
    // Left there, it would stand between her record and the next one.
    EXPECT_EQ(fs::file_size(journalIn(folder)), size);
    EXPECT_EQ(board->version("Brainlure"), version);
    ASSERT_EQ(board->ranking("Brainlure", 100).size(), 1u);
    EXPECT_EQ(board->ranking("Brainlure", 100)[0].value, 5);
    // The disk is still full, yet this gives nullopt and does not throw: with no such entry there
    // is nothing to write.
    EXPECT_TRUE(board->update("ben", 1) == std::nullopt) << "the failed add made no entry";

    *full = false;
    // The id that failed is free to be used again. The crash and start below then show that the
    // journal can be read right through to this record.
    ASSERT_TRUE(board->add({"ben", "Brainlure", "Ben", 9}));
    TempFolder crashed("brainlure-journal");
    copyAsACrashLeavesThem(folder, crashed);
    board = std::make_unique<SqliteScoreBoard>(crashed / kStoreFile, foldedByTheTest());
    EXPECT_EQ(usersOf(board->ranking("Brainlure", 100)), (std::vector<std::string>{"Ben", "Ann"}));
}

TEST(ScoreJournalBoard, AFailedFoldKeepsEveryChangeAndTheNextOneFoldsThem) {
    TempFolder folder("brainlure-journal");
    const fs::path store = freshStore(folder);
    ScoreFolding folding = foldedByTheTest();
    folding.journalRotation = 1;  // the failed fold has set its journal aside
    auto board = std::make_unique<SqliteScoreBoard>(store, folding);
    // Ann's entry is folded first, so the changes that the failed fold must keep are an update of
    // a row already in SQLite and an entry that is not there yet.
    ASSERT_TRUE(board->add({"ann", "Brainlure", "Ann", 5}));
    board->foldNow();
    ASSERT_TRUE(board->update("ann", 6));
    ASSERT_TRUE(board->add({"ben", "Brainlure", "Ben", 6}));

    // The trigger makes each insert into the scores table fail, so a fold with a new entry is
    // aborted while the journal can still be written.
    sql(store,
        "CREATE TRIGGER refuse BEFORE INSERT ON scores BEGIN SELECT RAISE(ABORT, 'no room'); END");
    EXPECT_THROW(board->foldNow(), StoreError);
    // Both changes count as pending again, and the ranking still merges them with SQLite's row.
    // Ann and Ben both have 6, so the earlier entry comes first.
    EXPECT_EQ(board->pending(), 2u);
    EXPECT_EQ(usersOf(board->ranking("Brainlure", 100)), (std::vector<std::string>{"Ann", "Ben"}));
    ASSERT_TRUE(board->add({"cem", "Brainlure", "Cem", 7}));
    // The refusal has to come from the pending changes, since Ben's row never reached SQLite.
    EXPECT_FALSE(board->add({"ben", "Brainlure", "Ben again", 1}));

    // A crash now keeps them all too, from the journal set aside and the fresh one.
    TempFolder crashed("brainlure-journal");
    copyAsACrashLeavesThem(folder, crashed);
    EXPECT_TRUE(fs::exists(journalIn(crashed).string() + ".old"));

    sql(store, "DROP TRIGGER refuse");
    board->foldNow();
    EXPECT_EQ(board->pending(), 0u);
    // The journal set aside may go once its changes are committed, and not before: until then it
    // is the one place that holds them.
    EXPECT_FALSE(fs::exists(journalIn(folder).string() + ".old"));
    EXPECT_EQ(usersOf(board->ranking("Brainlure", 100)),
              (std::vector<std::string>{"Cem", "Ann", "Ben"}));
    // The copied store brought the trigger with it. It is dropped before the board is made,
    // because a start folds the journal at once and would run into it.
    sql(crashed / kStoreFile, "DROP TRIGGER refuse");
    board = std::make_unique<SqliteScoreBoard>(crashed / kStoreFile, foldedByTheTest());
    EXPECT_EQ(usersOf(board->ranking("Brainlure", 100)),
              (std::vector<std::string>{"Cem", "Ann", "Ben"}));
}

TEST(ScoreJournalBoard, WritersWaitForAFoldThatHasFallenBehind) {
    TempFolder folder("brainlure-journal");
    ScoreFolding folding = foldedByTheTest();
    folding.mostPending = 2;
    SqliteScoreBoard board(freshStore(folder), folding);
    ASSERT_TRUE(board.add({"ann", "Brainlure", "Ann", 5}));
    ASSERT_TRUE(board.update("ann", 6));
    std::atomic<bool> added = false;
    // The flag is set when add returns, so it stays false for as long as the call is held back.
    std::thread writer([&] { added = board.add({"ben", "Brainlure", "Ben", 7}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // This is an EXPECT so that the test goes on to the fold and the join even if it fails:
    // leaving with the thread still joinable would end the whole program.
    EXPECT_FALSE(added) << "two changes wait: the third waits for a fold";
    EXPECT_EQ(board.pending(), 2u);
    // The fold empties the list of pending changes, which lets the waiting add go through; the
    // join would hang without it.
    board.foldNow();
    writer.join();
    EXPECT_TRUE(added);
    EXPECT_EQ(usersOf(board.ranking("Brainlure", 100)), (std::vector<std::string>{"Ben", "Ann"}));
}

}  // namespace
}  // namespace brainlure::server
