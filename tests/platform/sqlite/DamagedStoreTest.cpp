/*
 * Checks what the preference store does with a file it cannot use: it moves the file aside under a
 * new name with its bytes unchanged, says so in one console line, and starts empty and working.
 * damagedFiles() pairs a name with a function that builds such a file; most of them write a real
 * store with writeGoodStore() first and then spoil it with raw bytes or SQL. The remaining tests
 * hold the edges of that rule: names already taken, an empty file, and a good file that must be
 * left as it is.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/sqlite/SqlitePreferenceStore.h"
#include "tests/platform/sqlite/StoreTestSupport.h"

namespace brainlure {
namespace {

namespace fs = std::filesystem;
using testing::RecordingConsole;
using testing::TempFolder;

// A store file of this game with enough in it to span many pages, closed cleanly.
void writeGoodStore(const fs::path& file) {
    // Nine lists and nine numbers make 18 entries, which the last test counts. Each list holds 60
    // texts of 53 characters, so the lists alone take over 28'000 bytes.
    RecordingConsole console;
    SqlitePreferenceStore store(file, console);
    for (int subject = 0; subject < 9; ++subject) {
        store.save("cat1_" + std::to_string(subject),
                   TextList(60, "Which planet is closest to the Sun, Mercury or Venus?"));
        store.save("score_" + std::to_string(subject), subject * 10);
    }
}

// Opened for reading as well as writing because writing alone would empty the file first. Bytes
// that fit inside the file leave its length as it was.
void overwrite(const fs::path& file, std::uintmax_t offset, std::string_view bytes) {
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(static_cast<std::streamoff>(offset));
    io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// make gets a path where nothing exists yet and leaves the damaged file there; name tells in a
// failure which case it was.
struct Damage {
    const char* name;
    std::function<void(const fs::path&)> make;
};

const std::vector<Damage>& damagedFiles() {
    static const std::vector<Damage> damages = {
        {"garbage bytes",
         [](const fs::path& file) {
             // Whole phrases of 28 bytes until 8192 is reached, which gives 8204 bytes: longer
             // than two pages of 4096.
             std::string garbage;
             while (garbage.size() < 8192) garbage += "not a database, just words. ";
             testing::writeFile(file, garbage);
         }},
        {"a few garbage bytes", [](const fs::path& file) { testing::writeFile(file, "hello"); }},
        {"a truncated database",
         [](const fs::path& file) {
             writeGoodStore(file);
             fs::resize_file(file, fs::file_size(file) / 2);
         }},
        {"a database cut inside its first page",
         [](const fs::path& file) {
             writeGoodStore(file);
             // Leaves SQLite's 100-byte header whole and cuts the page that it belongs to.
             fs::resize_file(file, 1000);
         }},
        {"a corrupt page",
         [](const fs::path& file) {
             writeGoodStore(file);
             const auto size = fs::file_size(file);
             // Rounds the middle down to the start of a page: a file of 36864 bytes has its middle
             // at 18432, less 2048 is 16384. Exactly one page is replaced and the length stays the
             // same.
             overwrite(file, size / 2 - size / 2 % 4096, std::string(4096, '\x5a'));
         }},
        {"a damaged list of free pages",  // only the integrity check reads these
         [](const fs::path& file) {
             writeGoodStore(file);
             // Deleting the long lists empties pages, which SQLite then keeps in its list of free
             // ones.
             testing::runSql(file, "DELETE FROM preferences WHERE key LIKE 'cat1_%';");
             const std::string header = testing::readFile(file).substr(0, 100);
             // Through an unsigned byte first, since a plain char may be negative and would fill
             // the upper bits when widened.
             const auto byte = [&](int at) { return std::uint32_t(std::uint8_t(header[at])); };
             // SQLite's header holds numbers with the high byte first: 0x10 and 0x00 at 16 and 17
             // give 4096. The four bytes from 32 name the first page of the free list, 0 when
             // there is none.
             const std::uint32_t pageSize = byte(16) << 8 | byte(17);
             const std::uint32_t firstFreePage =
                 byte(32) << 24 | byte(33) << 16 | byte(34) << 8 | byte(35);
             // Stops this function alone, not the test that called it. It makes sure that the
             // deletion freed a page and that the header page is not the one overwritten.
             ASSERT_GT(firstFreePage, 1u);
             // Pages count from 1, so page 5 starts at 4 x 4096 = 16384.
             overwrite(file, std::uintmax_t(firstFreePage - 1) * pageSize,
                       std::string(pageSize, '\xff'));
         }},
        {"a database of another program",
         [](const fs::path& file) {
             testing::runSql(file,
                             "CREATE TABLE scores (name TEXT, points INTEGER);"
                             "INSERT INTO scores VALUES ('someone', 12);");
         }},
        {"another program's table named like ours",
         [](const fs::path& file) {
             // The table's name fits, but it lacks the type column that the store's own table has.
             testing::runSql(file,
                             "CREATE TABLE preferences (key TEXT, value TEXT);"
                             "INSERT INTO preferences VALUES ('mathscore', '12');");
         }},
        {"our file in a later layout",
         [](const fs::path& file) {
             writeGoodStore(file);
             // Every page is still sound; the version number alone makes the store set the file
             // aside.
             testing::runSql(file, "PRAGMA user_version = 2;");
         }},
        {"our file with our marks but no table",
         [](const fs::path& file) {
             writeGoodStore(file);
             testing::runSql(file, "DROP TABLE preferences;");
         }},
        {"a list that is not a JSON array",
         [](const fs::path& file) {
             writeGoodStore(file);
             // Valid JSON of the wrong kind, in one row. That is enough to have the whole file
             // moved aside, with its 17 good entries.
             testing::runSql(file,
                             "UPDATE preferences SET value = '{\"a\": 1}' "
                             "WHERE key = 'cat1_3';");
         }},
        {"a value of an unknown type",
         [](const fs::path& file) {
             writeGoodStore(file);
             // The table's own check would refuse this type, so checking is switched off for the
             // update.
             testing::runSql(file,
                             "PRAGMA ignore_check_constraints = ON;"
                             "UPDATE preferences SET type = 'picture' WHERE key = 'score_2';");
         }},
    };
    return damages;
}

TEST(DamagedPreferenceStore, IsMovedAsideAndTheStoreStartsEmptyAndWorks) {
    for (const auto& [name, make] : damagedFiles()) {
        SCOPED_TRACE(name);
        // A new folder for each case, so the name "preferences.db.damaged" is free every time.
        TempFolder folder;
        const fs::path file = folder / "preferences.db";
        make(file);
        // Read before the store opens the file, to compare with what is moved aside.
        const std::string damagedBytes = testing::readFile(file);
        RecordingConsole console;
        {
            SqlitePreferenceStore store(file, console);

            EXPECT_TRUE(store.isPersistent());
            EXPECT_TRUE(store.snapshot().empty());
            ASSERT_EQ(console.lines.size(), 1u);
            EXPECT_EQ(console.countContaining({"damaged", "preferences.db.damaged"}), 1)
                << console.lines.front();
            EXPECT_EQ(testing::readFile(folder / "preferences.db.damaged"), damagedBytes);

            store.save("mathscore", 25);
            store.save("cat1", TextList{"What is 6 x 7?"});
        }
        // A console of its own, so that the line about the damage does not count. Its silence
        // shows that the replacement file is a good one.
        RecordingConsole reopening;
        SqlitePreferenceStore reopened(file, reopening);
        EXPECT_TRUE(reopening.lines.empty());
        EXPECT_EQ(reopened.number("mathscore"), 25);
        EXPECT_EQ(reopened.list("cat1"), TextList{"What is 6 x 7?"});
        // Just the two values saved after the damage; nothing of the old file came back.
        EXPECT_EQ(reopened.snapshot().size(), 2u);
    }
}

TEST(DamagedPreferenceStore, TakesTheNextFreeNameAndLeavesEarlierDamagedFilesAlone) {
    TempFolder folder;
    const fs::path file = folder / "preferences.db";
    testing::writeFile(folder / "preferences.db.damaged", "first");
    // The name ending in .1 has no database, only a log, and still counts as taken. SQLite finds a
    // log by the database's name, so a file moved there would be paired with a log that is not its
    // own.
    testing::writeFile(folder / "preferences.db.damaged.1-wal", "log of the second");
    testing::writeFile(file, std::string(5000, '#'));
    RecordingConsole console;

    SqlitePreferenceStore store(file, console);

    EXPECT_EQ(testing::readFile(folder / "preferences.db.damaged"), "first");
    EXPECT_EQ(testing::readFile(folder / "preferences.db.damaged.2"), std::string(5000, '#'));
    EXPECT_EQ(console.countContaining({"preferences.db.damaged.2"}), 1);
    EXPECT_TRUE(store.snapshot().empty());
}

// SQLite takes a file of no bytes for a new database, so there is nothing to move aside or report.
// One console serves both openings and must stay silent through them.
TEST(DamagedPreferenceStore, AnEmptyFileIsANewStoreNotADamagedOne) {
    TempFolder folder;
    const fs::path file = folder / "preferences.db";
    testing::writeFile(file, "");  // what a crash right after creating the file leaves
    RecordingConsole console;
    {
        SqlitePreferenceStore store(file, console);
        EXPECT_TRUE(store.isPersistent());
        store.save("timesRun", 1);
    }
    SqlitePreferenceStore reopened(file, console);
    EXPECT_EQ(reopened.number("timesRun"), 1);
    EXPECT_TRUE(console.lines.empty());
    EXPECT_FALSE(fs::exists(folder / "preferences.db.damaged"));
}

TEST(DamagedPreferenceStore, AGoodFileIsKeptWhole) {
    TempFolder folder;
    const fs::path file = folder / "preferences.db";
    writeGoodStore(file);
    RecordingConsole console;

    SqlitePreferenceStore store(file, console);

    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(store.snapshot().size(), 18u);
    EXPECT_EQ(store.number("score_8"), 80);
    ASSERT_TRUE(store.list("cat1_8").has_value());
    EXPECT_EQ(store.list("cat1_8")->size(), 60u);
}

}  // namespace
}  // namespace brainlure
