// One round of every built-in subject, played from the banks that ship with the game (no
// network: nothing has been downloaded).

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {

// Each row feeds one generated script that opens a subject from the home screen, answers four
// questions with three right, waits out the round and prints the score and the preferences. The
// test then compares the preferences with the bank file on disk: the subject's own score key must
// hold 3, and its questions key must equal the named member of the JSON file. What differs between
// subjects sits in the rows, so the test body holds no subject names.
struct SubjectRound {
    const char* name;
    const char* button;
    const char* screen;
    const char* questionsKey;
    const char* bestScoreKey;
    const char* bankFile;
    const char* fileMember;
    bool belowTheFold = false;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const SubjectRound& round, std::ostream* os) { *os << round.name; }

class ShippedRound : public ::testing::TestWithParam<SubjectRound> {};

TEST_P(ShippedRound, PlaysFromTheShippedBank) {
    const SubjectRound& subject = GetParam();
    Scenario scenario;
    // The network goes off before the first wait, so nothing can be fetched during start-up
    // either.
    std::string script =
        "net off\n"
        "wait 100\n"
        "alert OK\n"
        "tap Ads.close\n"
        "tap HomeScreen.choose_subject\n"
        "wait 300\n";
    if (subject.belowTheFold) {
        // Its row lies below the list's visible height: scroll it into view first.
        script += "drag 320 800 320 300 400\nwait 1500\n";
    }
    // The answers score 1 + 1 + 0 + 1 = 3, so a wrong answer adds nothing and takes nothing away.
    // The long wait lets the round finish, because the best score is checked after it is saved.
    script += std::string("tap HomeScreen.") + subject.button + "\n" +
              "wait 300\n"
              "alert OK\n"
              "tap " + subject.screen + ".start\n"
              "wait 3300\n"
              "tap-correct\ntap-correct\ntap-wrong\ntap-correct\n"
              "wait 62000\n"
              "get Game_View.high_score\n"
              "prefs\n";
    const Trace trace = scenario.run(script);
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "get"}, {"name", "Game_View.high_score"}, {"text", "3"}}), 1u) << describe(trace);

    const auto prefs = select(trace, {{"ev", "prefs"}});
    // Fatal, because the lines below index the first element; the script asks for the preferences
    // once.
    ASSERT_EQ(prefs.size(), 1u);
    EXPECT_EQ(prefs[0]["values"][subject.bestScoreKey], 3);
    // The round played the shipped questions, copied into the store by the subject screen.
    std::ifstream shipped(sourceFolder() / "content" / "banks" / subject.bankFile);
    // A missing or malformed bank makes the parser throw, which fails the test instead of
    // comparing against an empty value.
    const auto bank = nlohmann::json::parse(shipped);
    EXPECT_EQ(prefs[0]["values"][subject.questionsKey], bank[subject.fileMember]);
}

// The store key and the file member are separate columns because they can differ: Maths is stored
// under "cat1" but read from "cat1_math". The name column also becomes the test's name, so it must
// stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Subjects, ShippedRound,
    ::testing::Values(
        SubjectRound{"Maths", "subject_maths", "MathView", "cat1", "mathscore", "math_questions.json", "cat1_math"},
        SubjectRound{"English", "subject_english", "EnglishView", "cat1_english", "englishscore",
                     "english_questions.json", "cat1_english"},
        SubjectRound{"Religion", "subject_religion", "ReligionView", "cat1_religion", "religionscore",
                     "religion_questions.json", "cat1_religion", true},
        SubjectRound{"Physics", "subject_physics", "PhysicsView", "cat1_physics", "physicsscore",
                     "physics_questions.json", "cat1_physics", true},
        SubjectRound{"Maltese", "subject_maltese", "MalteseView", "cat1_maltese", "maltesescore",
                     "maltese_questions.json", "cat1_maltese"},
        SubjectRound{"Biology", "subject_biology", "BiologyView", "cat1_biology", "biologyscore",
                     "biology_questions.json", "cat1_biology"},
        SubjectRound{"Accounts", "subject_accounts", "AccountsView", "cat1_accounts", "accountsscore",
                     "accounts_questions.json", "cat1_accounts"},
        SubjectRound{"History", "subject_history", "HistoryView", "cat1_history", "historyscore",
                     "history_questions.json", "cat1_history", true}),
    [](const ::testing::TestParamInfo<SubjectRound>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brainlure::testing
