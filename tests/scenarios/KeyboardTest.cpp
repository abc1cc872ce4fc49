// Keyboard play on the desktop: the keys that pause and resume a round, and what Escape, the
// back key, does on each screen, as the README's key table says. Where the screen's back-key
// handler is used up, the desktop's default treatment steps back on the screen shown, and does
// nothing on the home screen.

#include <gtest/gtest.h>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {

// Offline and with no cached picture, the home screen's log-in fails and says so; the advert
// lies beneath the alert.
const std::string kHome = "net off\nwait 100\nalert OK\ntap Ads.close\n";
const std::string kSubjects = kHome + "tap HomeScreen.choose_subject\nwait 400\n";
const std::string kMaths = kSubjects + "tap HomeScreen.subject_maths\nwait 400\n";
const std::string kMathsNoPicture = kMaths + "alert OK\n";
// A round of Maths in play, past its intro (a cached picture: no log-in, and no alert on the
// subject screen).
const std::string kHomeWithPicture = "net off\nwait 100\ntap Ads.close\n";
const std::string kMathsWithPicture = kHomeWithPicture +
                                      "tap HomeScreen.choose_subject\nwait 400\n"
                                      "tap HomeScreen.subject_maths\nwait 400\n";
const std::string kPlaying = kMathsWithPicture + "tap MathView.start\nwait 4400\n";
const std::string kPaused = kPlaying + "tap Game_View.pause\nwait 900\n";
// The marker after which a case's keys act.
const std::string kMarker = "get HomeScreen.score\n";

struct EscapeCase {
    const char* name;
    std::string setup;
    bool picture;  // a cached profile picture, so that the leaderboard opens
    std::vector<TraceEvent> expected;
    std::vector<TraceEvent> unexpected;
};

void PrintTo(const EscapeCase& c, std::ostream* out) {
    *out << c.name;
}

const TraceEvent kExit = {{"ev", "exit"}};
const TraceEvent kDefault = {{"ev", "back-default"}};
const TraceEvent kQuitAlert = {{"ev", "alert"}, {"message", "Are you sure you want to quit ?"}};

TraceEvent shown(const char* screen) {
    return {{"ev", "screen"}, {"name", screen}, {"action", "shown"}};
}
TraceEvent hidden(const char* screen) {
    return {{"ev", "screen"}, {"name", screen}, {"action", "hidden"}};
}
TraceEvent control(const char* name, bool visible) {
    return {{"ev", "get"}, {"name", name}, {"visible", visible}};
}

class EscapeKey : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeKey, DoesWhatTheKeyTableSays) {
    const EscapeCase& c = GetParam();
    Scenario scenario;
    if (c.picture) scenario.cachePicture("not a picture, but there");
    const std::string script =
        c.setup + kMarker + "escape\nwait 400\nget Game_View.keys\nget Game_View.resume\n";
    const Trace trace = scenario.run(script, {"--platform", "Linux"});
    const Trace after = eventsFrom(trace, {{"ev", "get"}, {"name", "HomeScreen.score"}});
    ASSERT_FALSE(after.empty()) << describe(trace);
    for (const auto& event : c.expected)
        EXPECT_EQ(count(after, event), 1u) << event << "\n" << describe(after);
    for (const auto& event : c.unexpected)
        EXPECT_EQ(count(after, event), 0u) << event << "\n" << describe(after);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, EscapeKey,
    ::testing::Values(
        // The home screen's own handler, right after its build, closes the game.
        EscapeCase{"HomeRightAfterTheStart", kHome, false, {kExit}, {kDefault}},
        // Once another screen has used the slot, Escape on the home screen does nothing.
        EscapeCase{"HomeAfterASubject",
                   kMathsNoPicture + "escape\nwait 400\n",
                   false,
                   {kDefault},
                   {kExit, hidden("HomeScreen")}},
        EscapeCase{"SubjectScreen", kMathsNoPicture, false, {shown("HomeScreen")}, {kDefault}},
        // The subject screen still built, its handler used up: the desktop steps back all the same.
        EscapeCase{"SubjectScreenOnTheSecondVisit",
                   kMathsNoPicture + "escape\nwait 400\ntap HomeScreen.subject_maths\nwait 400\n",
                   false,
                   {kDefault, shown("HomeScreen")},
                   {}},
        EscapeCase{"CustomSubject",
                   kSubjects + "tap HomeScreen.subject_custom\nwait 400\nalert OK\n",
                   false,
                   {shown("HomeScreen")},
                   {}},
        EscapeCase{"QuestionEditor",
                   kSubjects + "tap HomeScreen.subject_custom\nwait 400\nalert OK\ntap "
                               "CustomView.questions\nwait 400\n",
                   false,
                   {hidden("View_Questions_View")},
                   {shown("HomeScreen")}},
        EscapeCase{"Options",
                   kHome + "tap HomeScreen.options\nwait 400\ntap Ads.close_popup\n",
                   false,
                   {hidden("OptionsView")},
                   {kExit}},
        EscapeCase{"About",
                   kHome + "tap HomeScreen.about\nwait 400\n",
                   false,
                   {hidden("aboutView")},
                   {kExit}},
        EscapeCase{"LeaderboardOverHome",
                   kHomeWithPicture + "tap HomeScreen.leaderboard\n",
                   true,
                   {hidden("InfoView")},
                   {kExit}},
        EscapeCase{"RoundInItsIntro",
                   kMathsWithPicture + "tap MathView.start\nwait 1000\n",
                   true,
                   {control("Game_View.keys", false)},
                   {kQuitAlert}},
        EscapeCase{"RoundInPlay",
                   kPlaying,
                   true,
                   {control("Game_View.keys", true)},
                   {kQuitAlert, kDefault}},
        EscapeCase{"PausedRound", kPaused, true, {kQuitAlert}, {kDefault}},
        // The leaderboard opened from the pause panel took the slot and closed (offline, on its
        // alerts); Escape is the game screen's own again.
        EscapeCase{"PausedRoundAfterTheLeaderboard",
                   kPaused + "tap Game_View.leaderboard\nwait 400\nalert OK\nalert OK\nwait 400\n",
                   true,
                   {kDefault, kQuitAlert},
                   {}},
        // An alert in front takes every key.
        EscapeCase{
            "AnAlertInFront", kPaused + "escape\n", true, {}, {kDefault, hidden("Game_View")}}),
    [](const auto& info) { return std::string(info.param.name); });

// On the pause panel P, Space and Return resume the round, and the panel says so.
class ResumeKey : public ::testing::TestWithParam<const char*> {};

TEST_P(ResumeKey, ResumesThePausedRound) {
    Scenario scenario;
    scenario.cachePicture("not a picture, but there");
    const std::string key = GetParam();
    const Trace trace =
        scenario.run(kPlaying + "key-down p\nkey-up p\nwait 900\n" + kMarker +
                         "get Game_View.keys\nget Game_View.time\nwait 2000\nget Game_View.time\n"
                         "key-down " +
                         key + "\nkey-up " + key +
                         "\nwait 100\nget Game_View.keys\nget Game_View.resume\n"
                         "get Game_View.time\nwait 2000\nget Game_View.time\n",
                     {"--platform", "Linux"});
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    const auto keys = select(trace, {{"ev", "get"}, {"name", "Game_View.keys"}});
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys[0]["visible"].get<bool>());
    EXPECT_EQ(keys[0]["text"], "P, Space or Return: resume    Esc: quit");
    EXPECT_FALSE(keys[1]["visible"].get<bool>());
    EXPECT_EQ(count(trace, control("Game_View.resume", false)), 1u) << describe(trace);
    // Frozen while paused, counting down again once resumed.
    const auto times = select(trace, {{"ev", "get"}, {"name", "Game_View.time"}});
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[0]["text"], times[1]["text"]);
    EXPECT_NE(times[2]["text"], times[3]["text"]);
    // The resume clicks, as a tap on the panel does.
    const Trace resumed = eventsFrom(trace, {{"ev", "get"}, {"name", "HomeScreen.score"}});
    EXPECT_EQ(count(resumed, {{"ev", "sound"}, {"channel", 1}, {"file", "select.mp3"}}), 1u)
        << describe(resumed);
}

INSTANTIATE_TEST_SUITE_P(Keys, ResumeKey, ::testing::Values("p", "space", "return"));

// Phones and tablets have no keyboard: the panel shows no keys there.
TEST(PausePanel, ShowsNoKeysOnAPhone) {
    Scenario scenario;
    scenario.cachePicture("not a picture, but there");
    const Trace trace =
        scenario.run(kPlaying + "tap Game_View.pause\nwait 900\nget Game_View.keys\n",
                     {"--platform", "Android"});
    EXPECT_EQ(count(trace, control("Game_View.keys", false)), 1u) << describe(trace);
}

}  // namespace
}  // namespace brainlure::testing
