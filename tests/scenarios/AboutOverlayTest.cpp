// The about overlay: with adverts on, every opening starts the advert session and shows a pop-up
// advert (and never a banner); with adverts off, no advert at all. "Done" or the back key close
// it: it slides down over 300 ms and clicks only while sound effects are on.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {

const std::string kOpenAbout = "tap HomeScreen.about\nwait 400\n";

class AboutAdverts : public ::testing::TestWithParam<bool> {};

TEST_P(AboutAdverts, EveryOpeningStartsTheSessionAndShowsAPopUpOnlyWithAdvertsOn) {
    const bool advertsOn = GetParam();
    Scenario scenario;
    std::string script =
        std::string(advertsOn ? "" : "pref ads_active false\n") + "net off\nwait 100\nalert OK\n";
    if (advertsOn) script += "tap Ads.close\n";
    script += "get HomeScreen.score\n";
    for (int opening = 0; opening < 3; ++opening) {
        script += kOpenAbout + "get aboutView.done\n";
        if (advertsOn) script += "tap Ads.close_popup\n";
        script += "tap aboutView.done\nwait 400\n";
    }
    const Trace trace = scenario.run(script, {"--platform", "iPhone OS"});
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "aboutView"}, {"action", "built"}}), 3u);

    const Trace openings = eventsFrom(trace, {{"ev", "get"}, {"name", "HomeScreen.score"}});
    ASSERT_FALSE(openings.empty());
    if (!advertsOn) {
        EXPECT_EQ(count(openings, {{"ev", "ad"}}), 0u) << describe(trace);
        return;
    }
    EXPECT_EQ(count(openings, {{"ev", "ad"},
                               {"kind", "session"},
                               {"action", "start"},
                               {"app_id", "000000000000000000000002"}}),
              3u);
    EXPECT_EQ(count(openings, {{"ev", "ad"}, {"kind", "popup"}, {"action", "show"}}), 3u);
    EXPECT_EQ(count(openings, {{"ev", "ad"}, {"kind", "banner"}}), 0u);
    // Each opening's session and pop-up come with its build, before it is shown.
    std::size_t built = 0, sessions = 0, popups = 0;
    for (const auto& event : openings) {
        if (matches(event, {{"ev", "screen"}, {"name", "aboutView"}, {"action", "built"}})) ++built;
        if (matches(event, {{"ev", "ad"}, {"kind", "session"}})) ++sessions;
        if (matches(event, {{"ev", "ad"}, {"kind", "popup"}})) ++popups;
        if (matches(event, {{"ev", "screen"}, {"name", "aboutView"}, {"action", "shown"}})) {
            EXPECT_EQ(sessions, built);
            EXPECT_EQ(popups, built);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Switch, AboutAdverts, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "AdvertsOn" : "AdvertsOff";
                         });

struct CloseCase {
    const char* name;
    const char* close;
    bool soundEffects;
};

// Failure messages name the case.
void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

class ClosingAbout : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ClosingAbout, SlidesDownAndClicksOnlyWithSoundEffectsOn) {
    const CloseCase& c = GetParam();
    Scenario scenario;
    const std::string script = std::string(c.soundEffects ? "" : "pref sound_effects false\n") +
                               "pref ads_active false\nnet off\nwait 100\nalert OK\n" + kOpenAbout +
                               "get HomeScreen.score\n" + c.close + "\nwait 400\nback\n";
    const Trace trace = scenario.run(script);
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    const Trace closing = eventsFrom(trace, {{"ev", "get"}, {"name", "HomeScreen.score"}});
    ASSERT_FALSE(closing.empty());
    const auto hidden =
        select(closing, {{"ev", "screen"}, {"name", "aboutView"}, {"action", "hidden"}});
    const auto discarded =
        select(closing, {{"ev", "screen"}, {"name", "aboutView"}, {"action", "discarded"}});
    ASSERT_EQ(hidden.size(), 1u) << describe(trace);
    ASSERT_EQ(discarded.size(), 1u) << describe(trace);
    EXPECT_EQ(discarded[0]["t"].get<int>() - hidden[0]["t"].get<int>(), 300);
    EXPECT_EQ(count(closing, {{"ev", "sound"}}), c.soundEffects ? 1u : 0u) << describe(trace);
    if (c.soundEffects) {
        EXPECT_EQ(count(closing, {{"ev", "sound"}, {"channel", 1}, {"file", "select.mp3"}}), 1u);
    }
    // The overlay's handler is gone with it, and the home screen's is not installed again.
    EXPECT_EQ(count(closing, {{"ev", "back-default"}}), 1u) << describe(trace);
}

INSTANTIATE_TEST_SUITE_P(
    Closers, ClosingAbout,
    ::testing::Values(CloseCase{"Done", "tap aboutView.done", true},
                      CloseCase{"BackKey", "back", true},
                      CloseCase{"DoneWithSoundOff", "tap aboutView.done", false},
                      CloseCase{"BackKeyWithSoundOff", "back", false},
                      // One close, though the back key comes during the slide.
                      CloseCase{"DoneThenBackKeyDuringTheSlide",
                                "tap aboutView.done\nwait 100\nback", true}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

}  // namespace
}  // namespace brainlure::testing
