// The leaderboard overlay through the headless game against the game's own server started on a
// free port: the first visit creates the player's entry and lists the ranking, later visits
// update the entry by its id, and a visit with no network fails and tries again next time.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/scenarios/SocialServer.h"
#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;

constexpr const char* kAdded =
    "You have been successfully connected and added to the global leaderboards.";
constexpr const char* kNotAdded = "Connection wasn't successful, please try again later.";

TraceEvent lastSaved(const Trace& trace, const std::string& key) {
    const auto saves = select(trace, {{"ev", "pref"}, {"key", key}});
    return saves.empty() ? TraceEvent() : saves.back()["value"];
}

TraceEvent got(const Trace& trace, const std::string& control) {
    const auto found = select(trace, {{"ev", "get"}, {"name", control}});
    return found.empty() ? TraceEvent() : found.back();
}

class LeaderboardServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        scenario.useServerOnPort(server.port());
        // A cached picture opens the gate; the second start answers the rating prompt.
        scenario.cachePicture("\xFF\xD8\xFF picture");
        scenario.run("pref id_user \"Alex Camilleri\"\nwait 100\n");
        scenario.run("wait 100\nalert No Thanks\n");
    }

    // Opens the overlay from the home screen, lets the exchange run and reads the overlay.
    Trace visit(const std::string& before = "", const std::string& after = "") {
        return scenario.run(
            before + "wait 100\ntap Ads.close\ntap HomeScreen.leaderboard\nwait 800\n" +
            "get InfoView.position\nget InfoView.row_1\nget InfoView.row_2\nget InfoView.done\n"
            "get InfoView.loading\nget InfoView.player_name\n" +
            after);
    }

    GameServer server;
    Scenario scenario;
};

TEST_F(LeaderboardServer, TheFirstVisitSubmitsAndListsAndTheNextOnlyUpdates) {
    const Trace first =
        visit("pref mathscore 7\npref customscore 30\n", "alert OK\ntap InfoView.done\nwait 400\n");
    const auto submits =
        select(first, {{"ev", "leaderboard"}, {"op", "submit"}, {"args", {{"game", "Brainlure"}}}});
    ASSERT_EQ(submits.size(), 1u) << describe(first);
    EXPECT_EQ(submits[0]["args"]["user"], "Alex Camilleri");
    EXPECT_EQ(submits[0]["args"]["value"], 7);
    EXPECT_EQ(count(first, {{"ev", "leaderboard"}, {"op", "update"}}), 0u);
    EXPECT_EQ(count(first, {{"ev", "alert"}, {"message", kAdded}}), 1u);
    const auto created = select(first, {{"ev", "leaderboard"}, {"op", "submit"}, {"result", "ok"}});
    ASSERT_EQ(created.size(), 1u) << describe(first);
    const std::string scoreId = created[0]["score"]["id"];
    EXPECT_EQ(lastSaved(first, "scoreId"), scoreId);
    EXPECT_EQ(lastSaved(first, "leaderboard_first"), 1);
    EXPECT_EQ(got(first, "InfoView.position")["text"], "1");
    EXPECT_EQ(got(first, "InfoView.row_1")["text"], "1. Alex Camilleri - 7");
    EXPECT_EQ(count(first, {{"ev", "error"}, {"message", "no control named InfoView.row_2"}}), 1u);
    EXPECT_EQ(got(first, "InfoView.done")["enabled"], true);
    EXPECT_EQ(got(first, "InfoView.loading")["visible"], false);
    EXPECT_EQ(count(first, {{"ev", "screen"}, {"name", "InfoView"}, {"action", "discarded"}}), 1u);

    const Trace second = visit("pref historyscore 5\n");
    EXPECT_EQ(count(second, {{"ev", "leaderboard"}, {"op", "submit"}}), 0u) << describe(second);
    EXPECT_EQ(count(second, {{"ev", "leaderboard"},
                             {"op", "update"},
                             {"args", {{"id", scoreId}, {"value", 12}}}}),
              1u)
        << describe(second);
    EXPECT_EQ(count(second, {{"ev", "leaderboard"}, {"op", "rankings"}, {"result", "ok"}}), 1u);
    EXPECT_EQ(count(second, {{"ev", "alert"}, {"message", kAdded}}), 0u);
    EXPECT_EQ(got(second, "InfoView.position")["text"], "1");

    // The entry keeps its name and shows the updated value from then on.
    const Trace third = visit();
    EXPECT_EQ(got(third, "InfoView.row_1")["text"], "1. Alex Camilleri - 12") << describe(third);
}

TEST_F(LeaderboardServer, WithNoNetworkTheFirstVisitFailsAndTheNextTriesAgain) {
    // Both alerts come; the unreachable one's "OK" closes the overlay and hides the banner.
    const Trace offline = visit("net off\n", "alert OK\nalert OK\nwait 400\n");
    EXPECT_EQ(count(offline, {{"ev", "alert"}, {"message", kNotAdded}}), 1u) << describe(offline);
    EXPECT_EQ(count(offline, {{"ev", "alert"}, {"message", "Please Connect To The Internet"}}), 1u);
    EXPECT_EQ(got(offline, "InfoView.done")["enabled"], true);
    EXPECT_EQ(got(offline, "InfoView.loading")["visible"], true);
    EXPECT_EQ(got(offline, "InfoView.position")["text"], "N/A");
    EXPECT_EQ(lastSaved(offline, "leaderboard_first"), 0);
    EXPECT_EQ(count(offline, {{"ev", "pref"}, {"key", "scoreId"}}), 0u);
    EXPECT_EQ(count(offline, {{"ev", "screen"}, {"name", "InfoView"}, {"action", "discarded"}}),
              1u);
    EXPECT_GE(count(offline, {{"ev", "ad"}, {"kind", "banner"}, {"action", "hide"}}), 1u);

    const Trace online = visit();
    EXPECT_EQ(count(online, {{"ev", "leaderboard"}, {"op", "submit"}, {"result", "ok"}}), 1u)
        << describe(online);
    EXPECT_EQ(lastSaved(online, "leaderboard_first"), 1);
}

TEST_F(LeaderboardServer, TheBackKeyClosesTheOverlayWhileTheRankingIsStillLoading) {
    // A first-connection flag of neither 0 nor 1 sends nothing, so the overlay stays loading.
    const Trace trace = visit("pref leaderboard_first 2\n", "back\nwait 400\n");
    EXPECT_EQ(count(trace, {{"ev", "leaderboard"}, {"op", "submit"}}), 0u);
    EXPECT_EQ(count(trace, {{"ev", "leaderboard"}, {"op", "rankings"}}), 0u);
    EXPECT_EQ(got(trace, "InfoView.done")["enabled"], false);
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "InfoView"}, {"action", "discarded"}}), 1u)
        << describe(trace);
}

}  // namespace
}  // namespace brainlure::testing
