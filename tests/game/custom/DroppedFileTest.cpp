// A question file dropped on the open question list when the custom bank cannot take it: the
// bank is left exactly as it was and the alert says why.

#include <gtest/gtest.h>

#include "tests/game/custom/EditorHarness.h"

namespace brainlure::testing {
namespace {

const char* const kGift = "Which sea is Malta in? {~Red =Mediterranean ~Black ~North}\n";

TEST(DroppedFile, ADamagedBankIsNeverWrittenOver) {
    EditorHarness game;
    game.writeBank("{\"cat1_custom\": [\"cut short");
    game.open();
    const auto file = game.temporaryFolder() / "sea.gift";
    writeFile(file, kGift);
    EXPECT_TRUE(game.stage().dispatchFileDrop(file));
    EXPECT_EQ(game.alertMessage(),
              "Your questions file cannot be read (custom_questions.json is not JSON), so nothing "
              "was added.");
    EXPECT_EQ(game.readBank(), "{\"cat1_custom\": [\"cut short");
    EXPECT_EQ(game.prefs.number("submitcounter"), 1);
}

// The alert says what is wrong with the dropped thing itself.
TEST(DroppedFile, AFileThatCannotBeReadAddsNothing) {
    EditorHarness game;
    game.open();
    std::filesystem::create_directory(game.temporaryFolder() / "Year 8");
    writeFile(game.temporaryFolder() / "huge.gift", std::string(kBankSizeLimit + 1, ' '));
    const std::pair<const char*, const char*> cases[] = {
        {"gone.gift", "gone.gift cannot be found."},
        {"Year 8", "Year 8 is a folder, not a file."},
        {"huge.gift", "huge.gift is larger than a bank can be."},
    };
    for (const auto& [name, message] : cases) {
        EXPECT_TRUE(game.stage().dispatchFileDrop(game.temporaryFolder() / name));
        EXPECT_EQ(game.alertMessage(), message);
        EXPECT_TRUE(game.answerAlert("OK"));
    }
    EXPECT_FALSE(std::filesystem::exists(game.bankFile()));
}

// With no bank file yet, the import makes one, and the list and the store show it at once.
TEST(DroppedFile, AMissingBankIsMadeFromTheFile) {
    EditorHarness game;
    game.open();
    const auto file = game.temporaryFolder() / "sea.gift";
    writeFile(file, kGift);
    EXPECT_TRUE(game.stage().dispatchFileDrop(file));
    EXPECT_EQ(game.alertMessage(), "1 question added from sea.gift, 0 skipped.");
    EXPECT_TRUE(game.answerAlert("OK"));
    EXPECT_TRUE(game.onDisplay("row_1"));
    EXPECT_EQ(game.prefs.list("cat1_custom"), (TextList{"Which sea is Malta in?"}));
    EXPECT_EQ(game.prefs.list("correctanswer_custom"), (TextList{"Mediterranean"}));
    EXPECT_EQ(game.prefs.number("submitcounter"), 2);
}

}  // namespace
}  // namespace brainlure::testing
