// The automation driver itself: its commands, its trace and its errors.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "tests/platform/curl/TestServers.h"
#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {

TEST(Driver, CommandsBeforeTheFirstWaitSetUpTheFirstStart) {
    Scenario scenario;
    const Trace trace = scenario.run(
        "pref sound_effects false\n"
        "pref cat1_history [\"a\",\"b\"]\n"
        "net off\n"
        "tap HomeScreen.options\n"  // the app has not started yet
        "wait 50\n"
        "prefs\n");
    const auto prefs = select(trace, {{"ev", "prefs"}});
    ASSERT_EQ(prefs.size(), 1u) << describe(trace);
    EXPECT_EQ(prefs[0]["values"]["sound_effects"], false);  // kept: true only if missing
    EXPECT_EQ(prefs[0]["values"]["cat1_history"], nlohmann::json::array({"a", "b"}));
    EXPECT_EQ(count(trace, {{"ev", "error"}, {"command", "tap"}}), 1u);
    // With the network off every download fails at once.
    EXPECT_EQ(count(trace, {{"ev", "download"}, {"result", "ok"}}), 0u);
    EXPECT_GE(count(trace, {{"ev", "download"}, {"result", "error"}}), 8u);
}

// The script's network switch holds for every request of the game, the reachability probes
// too: with it off from the start, nothing reaches the host, and once it is on again the probes
// do.
TEST(Driver, WithTheNetworkOffNothingReachesTheHost) {
    std::atomic<int> requests{0};
    LocalServer host([&](httplib::Server& routes) {
        routes.set_pre_routing_handler([&](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.status = 500;
            return httplib::Server::HandlerResponse::Handled;
        });
    });
    Scenario scenario;
    scenario.useServerOnPort(host.port());
    const Trace trace = scenario.run(
        "net off\nwait 100\nalert OK\ntap Ads.close\ntap HomeScreen.choose_subject\nwait 300\n"
        "tap HomeScreen.subject_english\nwait 300\nalert OK\nwait 12000\n");
    EXPECT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    EXPECT_EQ(requests.load(), 0) << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "reachability"}, {"wifi", true}}), 0u) << describe(trace);

    const Trace back = scenario.run("net off\nwait 100\nnet on\nwait 6000\n");
    EXPECT_GT(requests.load(), 0) << describe(back);
}

TEST(Driver, TapGetAlertBackShotAndQuit) {
    Scenario scenario;
    const auto shot = scenario.folder() / "home.png";
    const Trace trace = scenario.run(
        "wait 100\n"
        "alert OK\n"
        "tap Ads.close\n"
        "get HomeScreen.choose_subject\n"
        "get HomeScreen.nothing_here\n"
        "get Ads.close\n"
        "tap HomeScreen.back_arrow\n"  // on the page out of view: not shown
        "alert OK\n"                    // no alert is up
        "shot " + shot.string() + "\n"
        "quit\n"
        "tap HomeScreen.options\n");   // never runs
    EXPECT_EQ(count(trace, {{"ev", "get"}, {"name", "HomeScreen.choose_subject"}, {"visible", true}}), 1u)
        << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "error"}, {"message", "no control named HomeScreen.nothing_here"}}), 1u);
    EXPECT_EQ(count(trace, {{"ev", "error"}, {"message", "screen Ads is not built"}}) +
                  count(trace, {{"ev", "error"}, {"message", "no control named Ads.close"}}),
              1u);
    EXPECT_EQ(count(trace, {{"ev", "error"}, {"command", "alert"}}), 1u);
    EXPECT_EQ(count(trace, {{"ev", "error"}, {"command", "tap"}}), 1u);
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "OptionsView"}}), 0u);

    std::ifstream png(shot, std::ios::binary);
    char signature[8] = {};
    png.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

TEST(Driver, EveryEventCarriesTheVirtualTime) {
    Scenario scenario;
    const Trace trace = scenario.run("wait 250\nget HomeScreen.score\nwait 1000\nget HomeScreen.score\n");
    const auto gets = select(trace, {{"ev", "get"}});
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0]["t"], 250);
    EXPECT_EQ(gets[1]["t"], 1250);
    for (const auto& event : trace) {
        ASSERT_TRUE(event.contains("t") && event.contains("ev")) << event.dump();
    }
}

}  // namespace
}  // namespace brainlure::testing
