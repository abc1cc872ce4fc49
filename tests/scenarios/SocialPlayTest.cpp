// Social play as a class has it, through the headless game against the game's own server on a
// free port: the player's name and picture on the screens, the picture post from its three
// places, the friend challenge reaching the classmates' accounts, the leaderboard, the kept
// session, a refused log-in, and two players on two data folders as two accounts.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/scenarios/SocialServer.h"
#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;

// These tests play whole sessions and judge them by the trace, the saved preferences and the files
// left by the game and the server. Scripts are built by joining fragments: kLogIn brings a new
// player to the home screen with a picture cached, kToMaths goes on to the subject screen and
// kPlayMaths into a round. Several tests run the same Scenario twice, because the cached picture
// and the kept session survive between runs and decide whether the next start logs in. The fixture
// is built anew for each test, so accounts and pictures don't carry over.
const std::string kFirstAccount = "Alex Camilleri";
const TraceEvent kNoFacebook = {{"ev", "alert"},
                                {"message", "Please make sure you have access to Facebook."}};

// A first start that logs in and fetches the picture, then leaves the home screen's advert.
const std::string kLogIn = "wait 100\nwait 1000\ntap Ads.close\n";
// From the home screen to a Maths round in play, past its intro.
const std::string kToMaths =
    "tap HomeScreen.choose_subject\nwait 400\ntap HomeScreen.subject_maths\nwait 400\n";
const std::string kPlayMaths = kToMaths + "tap MathView.start\nwait 3500\n";

// Uses the last reading of the control. One that was not read gives an empty string, which fails a
// comparison with a player's name instead of crashing.
std::string textOf(const Trace& trace, const std::string& control) {
    const auto got = select(trace, {{"ev", "get"}, {"name", control}});
    return got.empty() ? std::string() : got.back().value("text", std::string());
}

// Counts the files below the server's photos folder that begin with the JPEG marker bytes. With
// the error_code overload, a folder that doesn't exist yet yields an empty range, so no posts
// count as 0 rather than throwing.
std::size_t picturesKept(const fs::path& serverData) {
    std::size_t pictures = 0;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(serverData / "photos", error)) {
        if (entry.is_regular_file() && readFile(entry.path()).substr(0, 3) == "\xFF\xD8\xFF")
            ++pictures;
    }
    return pictures;
}

class SocialPlay : public ::testing::Test {
protected:
    // The port stays 0 unless the server announced one. A fatal failure here keeps the test body
    // from running without a server.
    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        player.useServerOnPort(server.port());
    }
    // Declared before the player, so it is built first and destroyed last: the server outlives the
    // game that talks to it.
    GameServer server;
    Scenario player;
};

TEST_F(SocialPlay, TheSubjectScreenAndThePausePanelShowThePlayersNameAndPicture) {
    // The first run exists to sign in and cache the picture; the screens are checked in the
    // second.
    const Trace first = player.run(kLogIn + "prefs\n");
    EXPECT_EQ(lastPrefs(first)["id_user"], kFirstAccount) << describe(first);
    // Fatal, since the second run would otherwise log in again and test something else.
    ASSERT_TRUE(fs::exists(player.tempFolder() / "profile_pic.jpg"));

    const fs::path subjectShot = player.folder() / "subject.png";
    const fs::path pauseShot = player.folder() / "pause.png";
    // This start answers an alert with "No Thanks", which kLogIn has no need to do. Each name is
    // read only after its screen or panel has had time to open.
    const Trace trace =
        player.run("wait 100\nalert \"No Thanks\"\ntap Ads.close\n" + kToMaths +
                       "get MathView.name\nshot " + subjectShot.string() +
                       "\ntap MathView.start\nwait 3500\ntap Game_View.pause\nwait 900\n"
                       "get Game_View.player_name\nshot " +
                       pauseShot.string() + "\n",
                   {"--platform", "Android"});
    EXPECT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    EXPECT_EQ(textOf(trace, "MathView.name"), kFirstAccount);
    EXPECT_EQ(textOf(trace, "Game_View.player_name"), kFirstAccount);
    EXPECT_EQ(count(trace, {{"ev", "alert"}, {"message", "Profile Image Cannot Be Downloaded"}}),
              0u);
    // With a picture cached, neither the start-up nor the home screen logs in again.
    EXPECT_EQ(count(trace, {{"ev", "social"}, {"action", "login"}}), 0u);
    EXPECT_TRUE(fs::exists(subjectShot));
    EXPECT_TRUE(fs::exists(pauseShot));
}

TEST_F(SocialPlay, SharingFromHomeThePausePanelAndTheEndPanelPostsPicturesTheServerKeeps) {
    // Three posts from three places: the home screen, the pause panel, and, once the resumed round
    // has run out during the long wait, the end panel. The last two use the same control name, so
    // the wait is what tells them apart.
    const Trace trace =
        player.run(kLogIn + "tap HomeScreen.share\nwait 300\nalert OK\n" + kPlayMaths +
                   "tap Game_View.pause\nwait 900\ntap Game_View.share\n"
                   "wait 300\nalert OK\ntap Game_View.resume\nwait 66000\n"
                   "tap Game_View.share\nwait 300\nalert OK\n");
    EXPECT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    const auto posted =
        select(trace, {{"ev", "social-result"}, {"type", "request"}, {"error", false}});
    // Other graph requests, such as the one for the player's profile, succeed too, so only the
    // responses carrying a post_id count as pictures.
    std::size_t photos = 0;
    for (const auto& result : posted) photos += result["response"].contains("post_id") ? 1 : 0;
    EXPECT_EQ(photos, 3u) << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "alert"}, {"title", "Thinkarc"}}), 3u);
    // Checked on the server's side as well: an upload lost or stored twice would leave the trace
    // looking right but change this number.
    EXPECT_EQ(picturesKept(server.dataFolder()), 3u);
}

TEST_F(SocialPlay, TheLeaderboardOverlayOpensAndSubmitsUnderThePlayersName) {
    const Trace trace = player.run(kLogIn + "tap HomeScreen.leaderboard\nwait 1000\nalert OK\n");
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "InfoView"}, {"action", "built"}}), 1u)
        << describe(trace);
    EXPECT_EQ(count(trace,
                    {{"ev", "leaderboard"}, {"op", "submit"}, {"args", {{"user", kFirstAccount}}}}),
              1u);
    EXPECT_EQ(count(trace, {{"ev", "leaderboard"}, {"op", "submit"}, {"result", "ok"}}), 1u);
    EXPECT_EQ(
        count(trace,
              {{"ev", "alert"},
               {"message",
                "You have been successfully connected and added to the global leaderboards."}}),
        1u);
    // The overlay's own log-in asks for no permission, and keeps the one granted before.
    EXPECT_GE(
        count(trace, {{"ev", "social"}, {"action", "login"}, {"permissions", TraceEvent::array()}}),
        1u);
    // The second run shares with the session left by the first. If the overlay's log-in without
    // permissions had replaced the granted one, this post would come back as an error.
    const Trace shared = player.run(
        "wait 100\nalert \"No Thanks\"\ntap Ads.close\ntap HomeScreen.share\nwait 300\nalert OK\n");
    EXPECT_EQ(count(shared, {{"ev", "social-result"}, {"type", "request"}, {"error", true}}), 0u)
        << describe(shared);
}

TEST_F(SocialPlay, ALaterRunLogsInFromTheKeptSessionWithoutTheDialog) {
    // Run only for what it leaves behind: the session file and the cached picture.
    player.run(kLogIn);
    ASSERT_TRUE(fs::exists(player.dataFolder() / "social_session.json"));
    // The picture goes (the system cleared the temporary folder): the next start logs in again.
    fs::remove(player.tempFolder() / "profile_pic.jpg");
    const Trace again = player.run("wait 100\nwait 1000\nprefs\n");
    // The session result shows that a log-in did take place, so the missing dialog below means the
    // kept session was used, not that the log-in was skipped.
    EXPECT_GE(count(again, {{"ev", "social-result"}, {"type", "session"}, {"phase", "login"}}), 1u)
        << describe(again);
    EXPECT_EQ(count(again, {{"ev", "login-dialog"}}), 0u) << "no browser opens";
    EXPECT_EQ(lastPrefs(again)["id_user"], kFirstAccount);
    EXPECT_TRUE(fs::exists(player.tempFolder() / "profile_pic.jpg"));
}

TEST_F(SocialPlay, ARefusedLogInShowsTheHomeScreensAlertAndFetchesNothing) {
    // The refusal is set before the first wait, so it already holds when the start-up log-in asks.
    const Trace trace = player.run("login-dialog refuse\nwait 100\nwait 1000\nprefs\n");
    EXPECT_GE(count(trace, {{"ev", "login-dialog"}, {"action", "refused"}}), 1u) << describe(trace);
    EXPECT_GE(count(trace, kNoFacebook), 1u) << describe(trace);
    // A refusal must leave no trace of an account: no name in the preferences, no picture and no
    // session that a later start could pick up.
    EXPECT_FALSE(lastPrefs(trace).contains("id_user"));
    EXPECT_FALSE(fs::exists(player.tempFolder() / "profile_pic.jpg"));
    EXPECT_FALSE(fs::exists(player.dataFolder() / "social_session.json"));
}

TEST_F(SocialPlay, ADialogLeftOpenLetsTheGameRunAndIsConfirmedLater) {
    // The player reaches a subject and comes back while the dialog is still unanswered. The wait
    // after the confirmation gives the joined log-ins time to finish before the preferences are
    // read.
    const Trace trace = player.run("login-dialog leave-open\nwait 100\ntap Ads.close\n" + kToMaths +
                                   "alert OK\ntap MathView.back\nwait 400\nlogin-dialog confirm\n"
                                   "wait 500\nprefs\n");
    EXPECT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    // One page for the three log-ins of the first start, which all joined it.
    EXPECT_EQ(count(trace, {{"ev", "login-dialog"}, {"action", "opened"}}), 1u);
    EXPECT_EQ(count(trace, {{"ev", "login-dialog"}, {"action", "signed-in"}}), 1u);
    EXPECT_EQ(lastPrefs(trace)["id_user"], kFirstAccount);
    // An open dialog is not a failed log-in, so the alert of the refused case must not appear.
    EXPECT_EQ(count(trace, kNoFacebook), 0u);
}

TEST_F(SocialPlay, TwoPlayersAreTwoAccountsOnTheLeaderboardAndAChallengeReachesTheOther) {
    // A second Scenario has its own data and temporary folders, so the two players share nothing
    // but the server.
    Scenario classmate;
    classmate.useServerOnPort(server.port());
    // Letters outside ASCII, so the comparisons below also show that the name passes through the
    // log-in, the preferences and the leaderboard unchanged.
    const std::string name = "Ġorġ Ħabib";
    // The classmate plays first: the account and its score of 7 must exist before the other player
    // reads the rankings and sends a challenge.
    const Trace theirs = classmate.run("login-dialog as " + name + "\npref mathscore 7\n" + kLogIn +
                                       "tap HomeScreen.leaderboard\nwait 1000\nalert OK\nprefs\n");
    EXPECT_GE(count(theirs, {{"ev", "login-dialog"}, {"action", "signed-up"}, {"name", name}}), 1u)
        << describe(theirs);
    EXPECT_EQ(lastPrefs(theirs)["id_user"], name);
    const std::string theirId = lastPrefs(theirs)["id_number"];

    // The overlay is closed with its done button first, because kToMaths starts from the home
    // screen.
    const Trace mine = player.run("pref mathscore 3\n" + kLogIn +
                                  "tap HomeScreen.leaderboard\nwait 1000\nalert OK\n"
                                  "tap InfoView.done\nwait 400\n" +
                                  kToMaths + "tap MathView.challenge\nwait 500\nprefs\n");
    EXPECT_EQ(lastPrefs(mine)["id_user"], kFirstAccount) << describe(mine);
    EXPECT_NE(lastPrefs(mine)["id_number"], theirId);
    const auto rankings =
        select(mine, {{"ev", "leaderboard"}, {"op", "rankings"}, {"result", "ok"}});
    ASSERT_FALSE(rankings.empty()) << describe(mine);
    // A set, so the check is about who is ranked, not in which order.
    std::set<std::string> ranked;
    for (const auto& entry : rankings.back()["ranking"])
        ranked.insert(entry["user"].get<std::string>());
    EXPECT_EQ(ranked, (std::set<std::string>{kFirstAccount, name}));
    // The challenge went to the classmate's account.
    const auto challenges =
        select(mine, {{"ev", "social-result"}, {"type", "dialog"}, {"name", "apprequests"}});
    ASSERT_EQ(challenges.size(), 1u) << describe(mine);
    EXPECT_FALSE(challenges[0]["error"].get<bool>()) << challenges[0];
    // The whole list is compared, so the challenge must reach the classmate and nobody else, the
    // sender included.
    EXPECT_EQ(challenges[0]["response"]["to"], TraceEvent::array({theirId}));

    // A later run of the classmate signs into the same account, not a new one.
    fs::remove(classmate.tempFolder() / "profile_pic.jpg");
    // Both files have to go: the picture alone would spare the start a log-in, and the session
    // alone would spare it the dialog.
    fs::remove(classmate.dataFolder() / "social_session.json");
    const Trace later = classmate.run("login-dialog as " + name + "\nwait 100\nwait 1000\nprefs\n");
    // "signed-in" rather than the "signed-up" of the first run is what shows that the account was
    // found again.
    EXPECT_GE(count(later, {{"ev", "login-dialog"}, {"action", "signed-in"}, {"name", name}}), 1u)
        << describe(later);
    EXPECT_EQ(lastPrefs(later)["id_number"], theirId);
}

}  // namespace
}  // namespace brainlure::testing
