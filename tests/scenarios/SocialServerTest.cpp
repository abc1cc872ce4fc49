// The social log-in, the player's picture, the picture gates, the picture post and the friend
// challenge, through the headless game against the game's own server started on a free port.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/scenarios/SocialServer.h"
#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;

// These tests look at single events and their times. timeOf finds when something first happened on
// the virtual clock and at() gathers what else happened at that moment, which ties an alert, a
// log-in or a missing sound to one tap. What reached the server is read from its log and its
// photos folder after the run. Whether a picture is cached decides much of the behaviour, so tests
// either start without one or run the game once beforehand to get it.
const TraceEvent kPublishLogIn = {
    {"ev", "social"}, {"action", "login"}, {"permissions", {"publish_actions"}}};
const TraceEvent kPictureArrived = {
    {"ev", "download"}, {"file", "profile_pic.jpg"}, {"result", "ok"}};
const TraceEvent kNoFacebook = {{"ev", "alert"},
                                {"message", "Please make sure you have access to Facebook."}};

// Reads in binary mode so the bytes arrive unchanged. A file that can't be opened gives an empty
// string, which fails the JPEG comparison instead of throwing.
std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The last value the trace saved under a key.
TraceEvent lastSaved(const Trace& trace, const std::string& key) {
    const auto saves = select(trace, {{"ev", "pref"}, {"key", key}});
    // A key that was not saved gives a JSON null, which equals none of the expected strings.
    return saves.empty() ? TraceEvent() : saves.back()["value"];
}

// The moment of the first event like `pattern`, or -1.
std::int64_t timeOf(const Trace& trace, const TraceEvent& pattern) {
    const auto found = select(trace, pattern);
    // -1 lies before any real time, so a missing event fails the "greater than" checks made with
    // it.
    return found.empty() ? -1 : found.front()["t"].get<std::int64_t>();
}

// Starts a server and a game folder for each test. The server is declared first, so it is still
// there while the scenario is torn down.
class SocialServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        scenario.useServerOnPort(server.port());
    }
    // The file whose presence lets a start skip its log-ins and a gate open.
    fs::path cachedPicture() const { return scenario.tempFolder() / "profile_pic.jpg"; }

    GameServer server;
    Scenario scenario;
};

TEST_F(SocialServer, TheFirstRunLogsInAtStartUpAndHomeAndLaterRunsDoNot) {
    const Trace first = scenario.run("wait 100\ntap Ads.close\nwait 1000\n");
    // The start-up watch's log-in, the home screen's at once, and its watch's.
    EXPECT_EQ(count(first, kPublishLogIn), 3u) << describe(first);
    // Logged once, although three log-ins took place.
    EXPECT_EQ(count(first, {{"ev", "console"}, {"line", "START FB SUCCESSFUL"}}), 1u);
    EXPECT_GE(
        count(first, {{"ev", "social"}, {"action", "request"}, {"path", "me"}, {"method", "GET"}}),
        1u);
    EXPECT_GE(count(first, kPictureArrived), 1u) << describe(first);
    EXPECT_EQ(lastSaved(first, "id_user"), "Alex Camilleri");
    EXPECT_EQ(lastSaved(first, "id_number"), "100004205918345");
    EXPECT_EQ(count(first, {{"ev", "alert"}}), 0u) << describe(first);
    // The server's own picture, a JPEG.
    EXPECT_EQ(fileBytes(cachedPicture()).substr(0, 3), "\xFF\xD8\xFF");

    // The same Scenario again, now with the picture cached. The pattern names no permissions, so a
    // log-in of any kind would be counted.
    const Trace later = scenario.run("wait 100\ntap Ads.close\nwait 1000\n");
    EXPECT_EQ(count(later, {{"ev", "social"}, {"action", "login"}}), 0u) << describe(later);
}

TEST_F(SocialServer, AGateTappedWithoutThePictureLogsInAndTheNextTapOpens) {
    // One row for each gate that needs the picture, with the steps to reach it and what to expect
    // when it is shut and when it opens.
    struct Gate {
        const char* name;
        std::vector<std::string> options;
        std::string reach;  // from the home screen to the gate's button
        std::string button;
        std::string offline;  // the gate's offline message
        std::string target;   // the screen the gate opens
    };
    // The leaderboard button is on the home screen, so its way there is empty. The subject row
    // sets the iOS platform because on Android a subject opens without the picture, as the last
    // test here shows.
    const std::vector<Gate> gates{
        {"leaderboard",
         {},
         "",
         "HomeScreen.leaderboard",
         "Leaderboards requires a internet connection",
         "InfoView"},
        {"subject on iOS",
         {"--platform", "iPhone OS"},
         "tap HomeScreen.choose_subject\nwait 300\n",
         "HomeScreen.subject_maths",
         "You must be connected to the Internet to access subjects.",
         "MathView"},
    };
    for (const Gate& gate : gates) {
        SCOPED_TRACE(gate.name);
        // A new Scenario for each gate: the picture and session left by the first would open the
        // second at its first tap.
        Scenario run;
        run.useServerOnPort(server.port());
        // Offline first: no picture, so the gate's offline alert; back online the tap only logs
        // in, and the tap after the picture has come opens the target.
        const Trace trace =
            run.run("net off\nwait 100\nalert OK\ntap Ads.close\n" + gate.reach + "tap " +
                        gate.button + "\nalert OK\nwait 100\nnet on\ntap " + gate.button +
                        "\nwait 600\ntap " + gate.button + "\nwait 400\n",
                    gate.options);
        EXPECT_EQ(count(trace, {{"ev", "alert"}, {"message", gate.offline}}), 1u)
            << describe(trace);
        // The first successful connectivity request marks the tap made after the network came
        // back; the earlier tap was offline.
        const std::int64_t online = timeOf(trace, {{"ev", "http-get"}, {"result", "ok"}});
        ASSERT_GE(online, 0) << describe(trace);
        const std::int64_t arrived = timeOf(trace, kPictureArrived);
        // The times must rise strictly. If the second tap had opened the screen itself, `opened`
        // would come before the picture or with it, and the check would fail.
        const std::int64_t opened =
            timeOf(trace, {{"ev", "screen"}, {"name", gate.target}, {"action", "built"}});
        EXPECT_GT(arrived, online);
        EXPECT_GT(opened, arrived) << describe(trace);
        // The online tap itself logged in.
        EXPECT_GE(count(at(trace, online), kPublishLogIn), 1u) << describe(trace);
    }
}

TEST_F(SocialServer, ThePicturePostThanksAtOnceEveryTimeWithoutAClick) {
    // The first alert is answered after a wait of only 16, so the thanks can't be something that
    // appears much later. The second tap shows that sharing again thanks again.
    const Trace trace = scenario.run(
        "wait 100\ntap Ads.close\nwait 600\ntap HomeScreen.share\nwait 16\nalert OK\n"
        "tap HomeScreen.share\nwait 300\nalert OK\n");
    const auto posts = select(
        trace,
        {{"ev", "social"}, {"action", "request"}, {"path", "me/photos"}, {"method", "POST"}});
    ASSERT_EQ(posts.size(), 2u) << describe(trace);
    for (const auto& post : posts) {
        EXPECT_EQ(post["params"],
                  (TraceEvent{{"message",
                               "Download 'Brainlure' on the iOS and Android app stores today !"}}));
        EXPECT_EQ(post["image"], "fb_share.jpg");
        // Everything at the moment of the post. Finding the alert here shows that the thanks don't
        // wait for the server's reply.
        const auto now = at(trace, post["t"].get<std::int64_t>());
        EXPECT_EQ(count(now, {{"ev", "alert"},
                              {"title", "Thinkarc"},
                              {"message", "Thank you for sharing 'Brainlure' via Facebook."},
                              {"buttons", {"OK"}}}),
                  1u);
        // The share button makes no click.
        EXPECT_EQ(count(now, {{"ev", "sound"}}), 0u);
    }
    // The picture is already there when sharing starts, so no log-in trouble may be reported.
    EXPECT_EQ(count(trace, kNoFacebook), 0u);
}

TEST_F(SocialServer, ThePostedPictureReachesTheServer) {
    scenario.run("wait 100\ntap Ads.close\nwait 600\ntap HomeScreen.share\nwait 300\nalert OK\n");
    // Read after the run. The status 200 shows that the server accepted the post, which the game's
    // own request event doesn't say.
    const std::string log = server.log();
    EXPECT_NE(log.find("POST /social/graph/me/photos 200"), std::string::npos) << log;
    // The server keeps the picture as it arrived: the game's share picture, a JPEG.
    std::size_t pictures = 0;
    // Passed so that a missing photos folder ends the loop at once; the count of 0 then fails the
    // test with a clear message.
    std::error_code error;
    for (const auto& entry :
         fs::recursive_directory_iterator(server.dataFolder() / "photos", error)) {
        if (!entry.is_regular_file()) continue;
        // Counted before the JPEG check, so an extra file of another type fails the total too.
        ++pictures;
        EXPECT_EQ(fileBytes(entry.path()).substr(0, 3), "\xFF\xD8\xFF") << entry.path();
    }
    EXPECT_EQ(pictures, 1u);
}

TEST_F(SocialServer, ThePicturePostThanksAlsoWithNoNetwork) {
    // The network is off from the start and no picture is cached, so the post can't reach the
    // server.
    const Trace trace = scenario.run(
        "net off\nwait 100\nalert OK\ntap Ads.close\ntap HomeScreen.share\nwait 100\n");
    // The request is traced even though it can't succeed, which gives the moment at which the
    // thanks must appear.
    const std::int64_t posted = timeOf(trace, {{"ev", "social"}, {"path", "me/photos"}});
    ASSERT_GE(posted, 0) << describe(trace);
    EXPECT_EQ(count(at(trace, posted), {{"ev", "alert"}, {"title", "Thinkarc"}}), 1u)
        << describe(trace);
}

TEST_F(SocialServer, TheChallengeOpensTheDialogAtOnceAndLogsInWithoutAPicture) {
    // This run supplies the picture, so the start-up and home log-ins stay out of the second trace
    // and the one found there belongs to the challenge.
    scenario.run("wait 100\ntap Ads.close\nwait 600\n");
    ASSERT_TRUE(fs::exists(cachedPicture()));
    const Trace trace = scenario.run(
        "wait 100\nalert No Thanks\ntap Ads.close\ntap HomeScreen.choose_subject\nwait 300\ntap "
        "HomeScreen.subject_maths\n"
        "wait 300\ntap MathView.challenge\nwait 600\n",
        {"--platform", "Android"});
    // The moment the challenge button opened its dialog; the log-in and the missing click are
    // checked at this same time.
    const std::int64_t pressed =
        timeOf(trace, {{"ev", "social"},
                       {"action", "dialog"},
                       {"name", "apprequests"},
                       {"params", {{"message", "Download this game and challenge me!"}}}});
    ASSERT_GE(pressed, 0) << describe(trace);
    const auto now = at(trace, pressed);
    // The empty permission list sets this log-in apart from the publishing one made at start-up.
    EXPECT_EQ(
        count(now, {{"ev", "social"}, {"action", "login"}, {"permissions", TraceEvent::array()}}),
        1u);
    EXPECT_EQ(count(now, {{"ev", "sound"}}), 0u);
    // Counted over the whole trace, because the friends are asked for after the log-in and not at
    // the moment of the tap.
    EXPECT_GE(count(trace, {{"ev", "social"}, {"action", "request"}, {"path", "me/friends"}}), 1u);
    // This log-in fetches no picture.
    EXPECT_EQ(count(trace, {{"ev", "download"}, {"file", "profile_pic.jpg"}}), 0u);
    EXPECT_NE(server.log().find("POST /social/dialog/apprequests 200"), std::string::npos)
        << server.log();
}

TEST_F(SocialServer, OfflineWithoutAPictureTheHomeScreenSaysSoAndAndroidSubjectsStillOpen) {
    // The leaderboard and a subject are tried in one run, both without the picture, to show that
    // one stays shut and the other opens on Android.
    const Trace trace = scenario.run(
        "net off\nwait 100\nalert OK\ntap Ads.close\ntap HomeScreen.leaderboard\nalert OK\n"
        "tap HomeScreen.choose_subject\nwait 300\ntap HomeScreen.subject_english\nwait 300\nalert "
        "OK\n",
        {"--platform", "Android"});
    // The home screen's log-in failed; the start-up screen's watch never logged in.
    EXPECT_EQ(count(trace, kNoFacebook), 1u) << describe(trace);
    EXPECT_EQ(count(trace, kPublishLogIn), 1u);
    EXPECT_EQ(
        count(trace, {{"ev", "alert"}, {"message", "Leaderboards requires a internet connection"}}),
        1u);
    // No event of the overlay at all, not merely no "built" one, so the gate stopped the tap
    // before the screen existed.
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "InfoView"}}), 0u);
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "EnglishView"}, {"action", "built"}}), 1u);
    // The subject screen opens all the same and reports the missing picture once; the script's
    // last alert command dismisses that message.
    EXPECT_EQ(count(trace, {{"ev", "alert"}, {"message", "Profile Image Cannot Be Downloaded"}}),
              1u);
    EXPECT_FALSE(fs::exists(cachedPicture()));
}

}  // namespace
}  // namespace brainlure::testing
