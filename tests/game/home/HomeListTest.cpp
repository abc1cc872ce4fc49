// The home screen's subject list, driven by a finger: its console lines, the rows below its
// visible part, and every subject button opening its screen on Android with no picture and no
// network.

#include <gtest/gtest.h>

#include "tests/support/InProcessGame.h"

namespace brainlure::testing {
namespace {

class HomeList : public ::testing::Test {
protected:
    void SetUp() override {
        game.start();
        // Offline, the home screen's log-in fails and says so.
        ASSERT_EQ(game.alertMessage(), "Please make sure you have access to Facebook.");
        ASSERT_TRUE(game.answerAlert("OK"));
        game.tap("HomeScreen.choose_subject");
        game.wait(300);
        ASSERT_TRUE(game.onDisplay("HomeScreen.back_arrow"));
    }

    // A point of the list between its two columns, where a drag grabs the list itself.
    Vec2 listMiddle() { return {game.layout().x(0.5f), game.layout().y(0.45f)}; }
    void scrollToBottom() { game.drag(listMiddle(), {0, -game.layout().y(0.6f)}); }
    void scrollToTop() { game.drag(listMiddle(), {0, game.layout().y(0.6f)}); }

    InProcessGame game;
};

TEST_F(HomeList, ConsoleLinesFollowTheFingerAndTheLimits) {
    game.console.lines.clear();
    scrollToBottom();
    EXPECT_EQ(game.console.count("Scroll view was touched"), 1u);
    EXPECT_GE(game.console.count("Scroll view was moved"), 20u);
    EXPECT_EQ(game.console.count("Scroll view was released"), 1u);
    EXPECT_EQ(game.console.count("Reached bottom limit"), 1u);
    EXPECT_EQ(game.console.count("Reached top limit"), 0u);
    // The list scrolls vertically only, so it never reports a side.
    EXPECT_EQ(game.console.count("Reached left limit"), 0u);
    EXPECT_EQ(game.console.count("Reached right limit"), 0u);

    scrollToTop();
    EXPECT_EQ(game.console.count("Scroll view was touched"), 2u);
    EXPECT_EQ(game.console.count("Reached top limit"), 1u);
    EXPECT_EQ(game.console.count("Reached bottom limit"), 1u);
    // The lines are all the list does: no key is saved, no screen opens.
    EXPECT_EQ(game.currentScreen(), "HomeScreen");
}

TEST_F(HomeList, TheLowerRowsAreReachedByScrolling) {
    EXPECT_TRUE(game.onDisplay("HomeScreen.subject_maths"));
    EXPECT_FALSE(game.onDisplay("HomeScreen.subject_history"));
    scrollToBottom();
    EXPECT_TRUE(game.onDisplay("HomeScreen.subject_history"));
    EXPECT_TRUE(game.onDisplay("HomeScreen.subject_physics"));
    EXPECT_TRUE(game.onDisplay("HomeScreen.subject_religion"));
    scrollToTop();
    EXPECT_TRUE(game.onDisplay("HomeScreen.subject_maths"));
    EXPECT_FALSE(game.onDisplay("HomeScreen.subject_history"));
}

struct GridButton {
    const char* control;
    const char* screen;
    int number;
};

void PrintTo(const GridButton& c, std::ostream* out) {
    *out << c.control;
}

class EverySubjectButton : public HomeList, public ::testing::WithParamInterface<GridButton> {};

// Android has no picture gate: the screen opens at once, with no probe of the network, saves
// the subject's number and then shows its own picture alert.
TEST_P(EverySubjectButton, OpensItsScreenOnAndroidWithNoPictureOrNetwork) {
    const GridButton& button = GetParam();
    const std::string control = std::string("HomeScreen.") + button.control;
    if (!game.onDisplay(control)) scrollToBottom();
    ASSERT_TRUE(game.onDisplay(control));
    game.tap(control);
    EXPECT_EQ(game.currentScreen(), button.screen);
    EXPECT_EQ(game.prefs.number("subject"), button.number);
    EXPECT_EQ(game.http.probes, 0);
    EXPECT_EQ(game.alertMessage(), "Profile Image Cannot Be Downloaded");
    EXPECT_TRUE(game.answerAlert("OK"));
    game.wait(300);
    EXPECT_EQ(game.currentScreen(), button.screen);
}

INSTANTIATE_TEST_SUITE_P(Grid, EverySubjectButton,
                         ::testing::Values(GridButton{"subject_maths", "MathView", 1},
                                           GridButton{"subject_custom", "CustomView", 8},
                                           GridButton{"subject_maltese", "MalteseView", 4},
                                           GridButton{"subject_english", "EnglishView", 3},
                                           GridButton{"subject_biology", "BiologyView", 5},
                                           GridButton{"subject_accounts", "AccountsView", 6},
                                           GridButton{"subject_physics", "PhysicsView", 7},
                                           GridButton{"subject_religion", "ReligionView", 2},
                                           GridButton{"subject_history", "HistoryView", 9}),
                         [](const ::testing::TestParamInfo<GridButton>& info) {
                             return info.param.screen;
                         });

// The leaderboard's picture gate probes the network in a blocking call, which holds the window
// still: never for longer than 1.5 s, and then it tells the player there is no connection.
TEST_F(HomeList, TheBlockingProbeOfTheLeaderboardGivesUpWithinOneAndAHalfSeconds) {
    game.tap("HomeScreen.leaderboard");
    EXPECT_EQ(game.http.probes, 1);
    EXPECT_GT(game.http.longestProbe.count(), 0);
    EXPECT_LE(game.http.longestProbe, std::chrono::milliseconds(1500));
    EXPECT_EQ(game.alertMessage(), "Leaderboards requires a internet connection");
}

}  // namespace
}  // namespace brainlure::testing
