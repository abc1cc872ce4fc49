/*
 * Checks on a real temporary folder how Files turns a folder and a plain name into a path, and how
 * it writes, reads, sets aside and cleans up files there. Each test builds its own Files over a
 * fresh root, then looks at the disk directly to see what was left behind. Refusals come back as
 * empty results, false or a reason in words, so the tests expect no exceptions from them.
 */
#include "platform/api/Files.h"

#include <gtest/gtest.h>

#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {
namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    testing::TempFolder root_{"brainlure-files"};
};

TEST_F(FilesTest, FoldersGivenRelativeAreKeptAbsolute) {
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process, so it is put back right after the
    // constructor. The checks then run from elsewhere and pass only if the paths were made
    // absolute during construction.
    fs::current_path(root_);
    Files files("documents", "temporary", "content");
    fs::current_path(before);
    // A picture drawn from its path must be found from anywhere.
    EXPECT_TRUE(files.folder(Folder::Temporary).is_absolute());
    EXPECT_EQ(*files.pathOf(Folder::Temporary, "profile_pic.jpg"),
              root_ / "temporary" / "profile_pic.jpg");
    // Nothing in the test makes this folder; constructing Files does.
    EXPECT_TRUE(fs::is_directory(root_ / "documents"));
}

TEST_F(FilesTest, OnlyPlainFileNamesAreAccepted) {
    Files files(root_ / "documents", root_ / "temporary");
    for (const char* name :
         {"", ".", "..", "../settings.json", "a/b.json", "/etc/passwd", "a\\b"}) {
        // Both ways in are tried, as a write must refuse what pathOf() refuses. The backslash is
        // refused as well, though on POSIX systems it is an ordinary character in a name.
        EXPECT_FALSE(files.pathOf(Folder::Documents, name)) << name;
        EXPECT_FALSE(files.writeAtomically(Folder::Documents, name, "x")) << name;
    }
    // The file does not exist: pathOf() judges the name, not the disk.
    EXPECT_TRUE(files.pathOf(Folder::Documents, "math_questions.json"));
}

TEST_F(FilesTest, AWriteReplacesTheFileWholeAndLeavesNothingElse) {
    Files files(root_ / "documents", root_ / "temporary", root_ / "content");
    ASSERT_TRUE(files.writeAtomically(Folder::Documents, "settings.json", "{\"timesRun\": 1}\n"));
    ASSERT_TRUE(files.writeAtomically(Folder::Documents, "settings.json", "{\"timesRun\": 2}\n"));
    EXPECT_EQ(files.read(Folder::Documents, "settings.json"), "{\"timesRun\": 2}\n");
    // A count of one shows that neither write left its temporary file beside the result.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "documents"), fs::directory_iterator{}),
              1);
    // The game's own files are read only.
    EXPECT_FALSE(files.writeAtomically(Folder::Bundle, "math_questions.json", "{}"));
    // The file holds 16 bytes, so a limit of 4 yields nothing rather than the first 4 bytes.
    EXPECT_FALSE(files.read(Folder::Documents, "settings.json", 4));  // over the limit
}

TEST_F(FilesTest, TheTemporaryFilesOfWritesCutShortAreRemovedAndNothingElse) {
    const Files files(root_ / "documents", root_ / "temporary");
    // Both forms start with a dot and end in six letters or digits, with or without "part-" before
    // them. The kept names each lack something: ".hidden" has no such ending, and "a.json.Ab12Cd"
    // has no leading dot.
    const std::vector<std::string> leftovers{".settings.json.Ab12Cd",
                                             ".math_questions.json.part-x9Y8z7"};
    const std::vector<std::string> kept{"settings.json", "preferences.db-wal", ".hidden",
                                        "a.json.Ab12Cd"};
    for (const auto& name : leftovers) testing::writeFile(root_ / "documents" / name, "half");
    testing::writeFile(root_ / "temporary" / ".profile_pic.jpg.part-Qw3Er4", "half");
    for (const auto& name : kept) testing::writeFile(root_ / "documents" / name, "whole");
    // Two from the documents folder and one from the temporary folder, so both are searched.
    EXPECT_EQ(files.removeInterruptedWrites(), 3u);
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(root_ / "documents" / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(root_ / "documents" / name)) << name;
}

TEST_F(FilesTest, AFileKeptAsideTakesTheNextFreeNameThatSaysSo) {
    const Files files(root_ / "documents", root_ / "temporary");
    for (const char* expected :
         {"custom_questions.unusable.json", "custom_questions.unusable-2.json"}) {
        // The content is the name expected for this round, so the check below also shows that the
        // second file did not overwrite the first.
        testing::writeFile(root_ / "documents" / "custom_questions.json", expected);
        EXPECT_EQ(files.keepAside(Folder::Documents, "custom_questions.json"), expected);
        EXPECT_EQ(testing::readFile(root_ / "documents" / expected), expected);
    }
    // The original is moved, not copied; with nothing left to move, the next call returns no name.
    EXPECT_FALSE(files.exists(Folder::Documents, "custom_questions.json"));
    EXPECT_EQ(files.keepAside(Folder::Documents, "custom_questions.json"), std::nullopt);
}

TEST_F(FilesTest, AFailedWriteGivesTheSystemsReason) {
    const Files files(root_ / "documents", root_ / "temporary");
    // Removed after construction, since the constructor would create it again.
    fs::remove_all(root_ / "documents");
    EXPECT_EQ(files.writeAtomicallyOrReason(Folder::Documents, "settings.json", "{}"),
              "No such file or directory");
    fs::create_directories(root_ / "documents");
    // An empty reason means success, so callers must test for empty text and not for a missing
    // value.
    EXPECT_EQ(files.writeAtomicallyOrReason(Folder::Documents, "settings.json", "{}"), "");
}

TEST_F(FilesTest, AFolderInTheFilesPlaceIsSaidInTheGamesWords) {
    const Files files(root_ / "documents", root_ / "temporary");
    fs::create_directories(root_ / "documents" / "settings.json" / "inside");
    EXPECT_EQ(files.writeAtomicallyOrReason(Folder::Documents, "settings.json", "{}"),
              "settings.json is a folder, not a file");
    // Nothing of the write is left beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_ / "documents"))
        ++entries;
    // The one entry is the folder settings.json itself; a leftover temporary file would make it 2.
    EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace brainlure
