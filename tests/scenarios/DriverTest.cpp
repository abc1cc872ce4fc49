// The automation driver itself: its commands, its trace and its errors.

#include <gtest/gtest.h>

#include <fstream>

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
