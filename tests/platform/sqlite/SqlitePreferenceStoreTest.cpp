/*
 * Checks the preference store against real files and against a disk that refuses them. Most tests
 * save in an inner scope, whose end closes the store, and then open a second store on the same
 * file to see what was really written. The store writes on a thread of its own, so settle() comes
 * before a look at its counters, reports or console lines. The failure tests take the disk away by
 * a size limit, a file in the folder's place or a read-only folder, and check that values stay
 * readable in memory and reach the file once it can be written.
 */
#include "platform/sqlite/SqlitePreferenceStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/TaskQueue.h"
#include "tests/platform/sqlite/StoreTestSupport.h"

namespace brainlure {
namespace {

using testing::RecordingConsole;
using testing::TempFolder;

// The key serves as preference key and as the name shown on a failure. Keys must differ, because
// the number of stored entries is compared with the length of the table.
struct NamedValue {
    const char* key;
    PrefValue value;
};

// Every kind of value the game saves, with the edges of each.
const std::vector<NamedValue>& valuesOfEveryType() {
    // The values are written with their exact types, as the type is part of what is checked.
    // 5'000'000'000 is more than 32 bits can hold (4'294'967'295), and the text with a zero byte
    // is given its length 3, since it would otherwise end after "a".
    static const std::vector<NamedValue> values = {
        {"zero", std::int64_t{0}},
        {"negative", std::int64_t{-42}},
        {"largest", std::numeric_limits<std::int64_t>::max()},
        {"smallest", std::numeric_limits<std::int64_t>::min()},
        {"above_32_bits", std::int64_t{5'000'000'000}},
        {"on", true},
        {"off", false},
        {"empty_text", std::string()},
        {"maltese", std::string("Ħażna")},
        {"zero_byte", std::string("a\0b", 3)},
        {"empty_list", TextList{}},
        {"one_empty_text", TextList{""}},
        {"awkward_list", TextList{"say \"hi\"", "one, two", "line\nbreak", "back\\slash",
                                  "[\"not\", \"nested\"]", "Ċirku ta' ġebel", "tab\there"}},
    };
    return values;
}

TEST(SqlitePreferenceStore, EveryValueReadsBackWithItsTypeAfterReopening) {
    TempFolder folder;
    RecordingConsole console;
    {
        SqlitePreferenceStore store(folder / "preferences.db", console);
        ASSERT_TRUE(store.isPersistent());
        for (const auto& [key, value] : valuesOfEveryType()) store.save(key, value);
    }  // closed right after the last save

    SqlitePreferenceStore store(folder / "preferences.db", console);
    // Read from a second store, so the values come out of the file and not from the first one's
    // memory.
    for (const auto& [key, value] : valuesOfEveryType()) {
        SCOPED_TRACE(key);
        const auto stored = store.get(key);
        ASSERT_TRUE(stored.has_value());
        // Compared before the value, so that a changed type shows up as such: 1 read back in place
        // of true, for one.
        EXPECT_EQ(stored->index(), value.index());
        EXPECT_EQ(*stored, value);
    }
    // Nothing was added or merged on the way: one entry for each key of the table.
    EXPECT_EQ(store.snapshot().size(), valuesOfEveryType().size());
    EXPECT_TRUE(console.lines.empty()) << console.lines.front();
}

TEST(SqlitePreferenceStore, AKeyNeverSavedIsNoValueAndDiffersFromFalseZeroAndEmpty) {
    TempFolder folder;
    RecordingConsole console;
    SqlitePreferenceStore store(folder / "preferences.db", console);
    store.save("off", false);
    store.save("zero", 0);
    store.save("empty", "");

    // The last two differ from the saved "off" by a capital and by a trailing space: keys match
    // exactly.
    for (const char* key : {"never_saved", "Off", "off "}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(store.get(key), std::nullopt);
        // An absent key is not true, just like a saved false, so isTrue() cannot tell the two
        // apart; get() can.
        EXPECT_FALSE(store.isTrue(key));
        EXPECT_EQ(store.number(key), std::nullopt);
        EXPECT_EQ(store.text(key), std::nullopt);
    }
    EXPECT_EQ(store.get("off"), PrefValue{false});
    EXPECT_EQ(store.number("zero"), 0);
    EXPECT_EQ(store.text("empty"), "");
}

TEST(SqlitePreferenceStore, SavingAnotherTypeReplacesTheValueAndItsType) {
    TempFolder folder;
    RecordingConsole console;
    // Neighbours look alike but differ in type: 1, true, "1" and a list holding "1". The folder is
    // shared by the rounds, so each value replaces the one before it in the same file.
    const std::vector<PrefValue> changes = {
        PrefValue{std::int64_t{1}},  PrefValue{true},
        PrefValue{std::string("1")}, PrefValue{TextList{"1"}},
        PrefValue{std::int64_t{0}},  PrefValue{false},
    };
    for (const auto& value : changes) {
        {
            SqlitePreferenceStore store(folder / "preferences.db", console);
            store.save("subject", value);
            EXPECT_EQ(store.get("subject"), value);
        }
        SqlitePreferenceStore reopened(folder / "preferences.db", console);
        EXPECT_EQ(reopened.get("subject"), value);
        // Still one entry: the new type took the old one's place and did not land beside it.
        ASSERT_EQ(reopened.snapshot().size(), 1u);
    }
    EXPECT_TRUE(console.lines.empty());
}

TEST(SqlitePreferenceStore, SavingExactlyTheStoredValueWritesNothing) {
    // writes says whether saving second over first has to write a row.
    struct Case {
        const char* name;
        PrefValue first;
        PrefValue second;
        bool writes;
    };
    // The first five repeat a value and write nothing. The others change the value or just its
    // type, as 0 to false does, and a change of type alone must be written too.
    const std::vector<Case> cases = {
        {"same number", std::int64_t{7}, std::int64_t{7}, false},
        {"same switch", true, true, false},
        {"same text", std::string("Ħażna"), std::string("Ħażna"), false},
        {"same list", TextList{"a", "b"}, TextList{"a", "b"}, false},
        {"same empty list", TextList{}, TextList{}, false},
        {"0 then false", std::int64_t{0}, false, true},
        {"1 then true", std::int64_t{1}, true, true},
        {"text then one-text list", std::string("a"), TextList{"a"}, true},
        {"empty text then empty list", std::string(), TextList{}, true},
        {"list grows by an empty text", TextList{"a"}, TextList{"a", ""}, true},
        {"number changes", std::int64_t{7}, std::int64_t{8}, true},
    };
    TempFolder folder;
    RecordingConsole console;
    // The cases share one file, and each uses its own name as the key, so none sees the value of
    // another.
    for (const auto& [name, first, second, writes] : cases) {
        SCOPED_TRACE(name);
        {
            SqlitePreferenceStore store(folder / "preferences.db", console);
            store.save(name, first);
            // The first save has to be counted before the counter is read; otherwise its row would
            // fall into the difference below.
            store.settle();
            const auto before = store.rowsWritten();
            store.save(name, second);
            store.settle();
            EXPECT_EQ(store.rowsWritten() - before, writes ? 1 : 0);
        }
        // The value read back from the file is the very same, so saving it again is no change.
        SqlitePreferenceStore reopened(folder / "preferences.db", console);
        reopened.save(name, second);
        reopened.settle();
        // The count belongs to this store object and starts at 0, so it shows this one save and
        // nothing from the store before.
        EXPECT_EQ(reopened.rowsWritten(), 0);
    }
}

TEST(SqlitePreferenceStore, AListComesBackAsTheCallersOwnCopy) {
    TempFolder folder;
    RecordingConsole console;
    SqlitePreferenceStore store(folder / "preferences.db", console);
    store.save("cat1", TextList{"What is 2 + 2?", "What is 3 x 3?"});

    auto questions = store.list("cat1");
    ASSERT_TRUE(questions.has_value());
    // Changes the caller's list at both ends; the store must still answer with the two texts
    // saved.
    questions->erase(questions->begin());
    questions->push_back("changed");

    EXPECT_EQ(store.list("cat1"), (TextList{"What is 2 + 2?", "What is 3 x 3?"}));
}

TEST(SqlitePreferenceStore, SnapshotListsEveryKeyInKeyOrder) {
    TempFolder folder;
    RecordingConsole console;
    // The order is by bytes: "B" (0x42) comes before "a" (0x61), a word before its own
    // continuation ("answers", "answers2"), and the last key stands at the end because its first
    // UTF-8 byte is 0xC4.
    const std::vector<std::string> inKeyOrder = {"B", "a",    "ab",           "answers", "answers2",
                                                 "b", "cat1", "cat1_history", "Ħ"};
    {
        SqlitePreferenceStore store(folder / "preferences.db", console);
        // Saved in a mixed order, so that the order of saving cannot pass for the order of keys.
        for (const char* key :
             {"cat1_history", "b", "Ħ", "a", "answers2", "B", "ab", "cat1", "answers"}) {
            store.save(key, std::string(key));
        }
        std::vector<std::string> keys;
        for (const auto& [key, value] : store.snapshot()) keys.push_back(key);
        EXPECT_EQ(keys, inKeyOrder);
    }
    // The same order is expected once more, now with the entries read from the file.
    SqlitePreferenceStore reopened(folder / "preferences.db", console);
    const auto snapshot = reopened.snapshot();
    ASSERT_EQ(snapshot.size(), inKeyOrder.size());
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        EXPECT_EQ(snapshot[i].first, inKeyOrder[i]);
        EXPECT_EQ(snapshot[i].second, PrefValue{inKeyOrder[i]});
    }
}

TEST(SqlitePreferenceStore, KeepsWorkingInMemoryWhenNoFileCanBeCreated) {
    TempFolder folder;
    // A plain file where the folder belongs stops even root from creating anything below it, which
    // taking away permissions would not.
    testing::writeFile(folder / "documents", "a file where the folder should be");
    RecordingConsole console;

    SqlitePreferenceStore store(folder / "documents" / "preferences.db", console);

    EXPECT_FALSE(store.isPersistent());
    EXPECT_EQ(console.countContaining({"preferences.db", "memory"}), 1);
    store.save("mathscore", 12);
    store.save("cat1", TextList{"q"});
    store.save("mathscore", 13);
    std::vector<SavingState> heard;
    const Handle listening =
        store.listenToSaving([&](const SavingState& s) { heard.push_back(s); });
    store.settle();
    // One report for three saves, with the reason naming the file.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(heard[0].reachesDisk);
    EXPECT_NE(heard[0].reason.find("preferences.db"), std::string::npos) << heard[0].reason;
    EXPECT_EQ(store.number("mathscore"), 13);
    EXPECT_EQ(store.list("cat1"), TextList{"q"});
    // Two entries, since "mathscore" was saved twice and keeps its later value.
    EXPECT_EQ(store.snapshot().size(), 2u);
    // Still just the line from opening: saves that stay in memory add none of their own.
    EXPECT_EQ(console.lines.size(), 1u);
}

TEST(SqlitePreferenceStore, TheLogIsCopiedIntoTheFileAndDoesNotGrowWithoutEnd) {
    TempFolder folder;
    RecordingConsole console;
    const auto file = folder / "preferences.db";
    constexpr int kSaves = 12000;  // one page of log each: 48 MB if nothing were ever copied
    std::uintmax_t longestLog = 0;
    {
        SqlitePreferenceStore store(file, console);
        for (int n = 1; n <= kSaves; ++n) {
            store.save("user_average_score", n);
            // Measured 24 times during the run, while the store is open: SQLite removes the log
            // when the last connection closes.
            if (n % 500 == 0) {
                longestLog =
                    std::max(longestLog, std::filesystem::file_size(folder / "preferences.db-wal"));
            }
        }
    }
    // 24 << 20 is 25'165'824 bytes, about half of what 12000 uncopied pages would take.
    EXPECT_LT(longestLog, 24u << 20);
    EXPECT_TRUE(console.lines.empty());
    SqlitePreferenceStore reopened(file, console);
    EXPECT_EQ(reopened.number("user_average_score"), kSaves);
}

// Lets no file of this process grow while it lives, the way a full disk would; the signal
// that the kernel sends for it is ignored so that the write just fails.
class FullDisk {
public:
    FullDisk() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Ignored before the limit is set; with its default handling the signal would end the
        // process at the first refused write.
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        // Only the soft limit goes to 0. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // Undone in the opposite order: the signal stays ignored until files may grow again.
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would put the old limit back when it goes, while the original still counts on a full
    // disk.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    sighandler_t previousHandler_;
};

// Records what the store tells the game about reaching the disk.
struct SavingLog {
    // The callback holds this, so a log stays where it was made. In the tests it is declared after
    // its store and so is gone before it.
    explicit SavingLog(PreferenceStore& store)
        : listening(store.listenToSaving([this](const SavingState& s) { heard.push_back(s); })) {}
    // Declared before listening, so the list exists when the first report can come and outlives
    // the registration.
    std::vector<SavingState> heard;
    Handle listening;
};

TEST(SqlitePreferenceStore, AFailedWriteKeepsTheValueSaysSoOnceAndTheNextSaveWritesIt) {
    TempFolder folder;
    RecordingConsole console;
    const TextList questions(200, "Which of these is a prime number, \"9\" or \"7\"?");
    {
        SqlitePreferenceStore store(folder / "preferences.db", console);
        SavingLog log(store);
        store.save("mathscore", 3);
        // Puts the value 3 on the disk before it fills; this is the one save that savesCommitted()
        // counts further down.
        store.settle();
        {
            FullDisk full;
            store.save("mathscore", 40);
            store.save("cat1", questions);
            store.settle();
            // Saved every frame while the disk stays full: nothing new to say. (The first line
            // names the keys of the first failed commit, which may or may not hold cat1.)
            for (int frame = 0; frame < 5; ++frame) {
                // The first save repeats a value that is still waiting, the second brings a new
                // one each time. Neither may lead to another line or report.
                store.save("mathscore", 40);
                store.save("user_average_score", frame);
                store.settle();
            }
        }
        // The failure is told once with the key's name, and the next check shows that no second
        // such line exists for other keys.
        EXPECT_EQ(console.countContaining({"could not save", "\"mathscore\"", "memory"}), 1);
        EXPECT_EQ(console.countContaining({"could not save"}), 1);
        ASSERT_EQ(log.heard.size(), 1u);
        EXPECT_FALSE(log.heard[0].reachesDisk);
        EXPECT_FALSE(log.heard[0].reason.empty());
        EXPECT_EQ(store.number("mathscore"), 40);
        EXPECT_EQ(store.list("cat1"), questions);
        // Keys are counted, not saves: twelve saves on the full disk leave "mathscore", "cat1" and
        // "user_average_score" waiting.
        EXPECT_EQ(store.unwrittenKeys(), 3u);
        EXPECT_EQ(store.savesCommitted(), 1u);

        // Saving a different key is enough: the commit that follows takes the three waiting ones
        // along, so the counts of saves made and committed meet again.
        store.save("sound_effects", false);  // the disk has room again
        store.settle();
        EXPECT_EQ(store.unwrittenKeys(), 0u);
        EXPECT_EQ(store.savesCommitted(), store.savesMade());
        EXPECT_EQ(console.countContaining({"saved again"}), 1);
        // Two reports in all, one when saving stopped and one when it worked again.
        ASSERT_EQ(log.heard.size(), 2u);
        EXPECT_TRUE(log.heard[1].reachesDisk);
    }
    SqlitePreferenceStore reopened(folder / "preferences.db", console);
    EXPECT_EQ(reopened.number("mathscore"), 40);
    EXPECT_EQ(reopened.list("cat1"), questions);
    // The value of the last frame (0 to 4); the ones before it were replaced while they waited.
    EXPECT_EQ(reopened.number("user_average_score"), 4);
    EXPECT_EQ(reopened.get("sound_effects"), PrefValue{false});
    // The refused writes must not have left the database itself damaged.
    EXPECT_EQ(testing::integrityOf(folder / "preferences.db"), "ok");
}

// With no new save the store still tries again now and then, and the game hears of it through
// the event queue.
TEST(SqlitePreferenceStore, RetriesOnItsOwnOnceTheDiskHasRoomAndTellsTheEventThread) {
    TempFolder folder;
    RecordingConsole console;
    TaskQueue events;
    {
        // With a queue given, reports arrive when events is drained, here on the test's own
        // thread. The 5 ms delay keeps the wait for the store's own retry short.
        SqlitePreferenceStore store(folder / "preferences.db", console, &events,
                                    {.retryDelay = std::chrono::milliseconds(5)});
        SavingLog log(store);
        {
            FullDisk full;
            store.save("user_average_score", 250);
            // Waits for the report of the failure itself, so that the disk gets room only after.
            while (log.heard.empty()) events.drain();
        }
        EXPECT_FALSE(log.heard[0].reachesDisk);
        // Equal to the value in memory, which may not be on the disk yet. Being no change, it must
        // not cancel the write still owed.
        store.save("user_average_score", 250);  // the next frame's save of the same sum
        while (log.heard.size() < 2) events.drain();
        EXPECT_TRUE(log.heard[1].reachesDisk);
        EXPECT_EQ(store.unwrittenKeys(), 0u);
    }
    SqlitePreferenceStore reopened(folder / "preferences.db", console);
    EXPECT_EQ(reopened.number("user_average_score"), 250);
}

// A read-only folder, made writable later in the run: the values wait in memory meanwhile.
TEST(SqlitePreferenceStore, AFolderThatCannotBeWrittenKeepsTheValuesUntilItCan) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    TempFolder folder;
    RecordingConsole console;
    const auto documents = folder / "documents";
    std::filesystem::create_directories(documents);
    // Reading and entering stay allowed, creating files does not, so the store finds the folder
    // but cannot make its database there.
    std::filesystem::permissions(
        documents, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    {
        SqlitePreferenceStore store(documents / "preferences.db", console);
        SavingLog log(store);
        EXPECT_FALSE(store.isPersistent());
        store.save("mathscore", 12);
        store.settle();
        ASSERT_EQ(log.heard.size(), 1u);
        EXPECT_FALSE(log.heard[0].reachesDisk);
        EXPECT_EQ(store.number("mathscore"), 12);
        // Done while the same store is still open: it has to notice by itself that the folder can
        // now be written.
        std::filesystem::permissions(documents, std::filesystem::perms::owner_all);
        // The save that brings the file into being; "mathscore", kept in memory until now, must go
        // in with it, as the reopened store shows.
        store.save("historyscore", 7);
        store.settle();
        ASSERT_EQ(log.heard.size(), 2u);
        EXPECT_TRUE(log.heard[1].reachesDisk);
    }
    SqlitePreferenceStore reopened(documents / "preferences.db", console);
    EXPECT_EQ(reopened.number("mathscore"), 12);
    EXPECT_EQ(reopened.number("historyscore"), 7);
}

// A long list costs the event thread a move: it is encoded on the store's thread.
TEST(SqlitePreferenceStore, ALongListIsInTheFileAfterTheNextCommit) {
    TempFolder folder;
    RecordingConsole console;
    TextList questions;
    for (int i = 0; i < 10000; ++i) questions.push_back("Question " + std::to_string(i));
    {
        SqlitePreferenceStore store(folder / "preferences.db", console);
        store.save("cat1_custom", questions);
        // Asked right after the save, with no settle(): the list must read back in full whether or
        // not it has been written yet.
        EXPECT_EQ(store.list("cat1_custom"), questions);
    }
    // Nothing waited for the write explicitly, so this also shows that closing a store finishes
    // what was still pending.
    SqlitePreferenceStore reopened(folder / "preferences.db", console);
    EXPECT_EQ(reopened.list("cat1_custom"), questions);
    EXPECT_TRUE(console.lines.empty());
}

}  // namespace
}  // namespace brainlure
