// Closing the options overlay, by "Done" or by the back key: it slides down over 300 ms, the
// banner is hidden and the click plays, only while sound effects are on, and silent at once
// after the sound switch turns them off. Closing happens once: a back key during the slide
// finds nothing more to do, and once the overlay is gone the back key gets the platform's
// default treatment, since the home screen's handler is not installed again.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {

struct CloseCase {
    const char* name;
    const char* beforeStart;  // preferences of the first start
    const char* inOptions;    // what the player does before closing
    const char* close;        // the closing commands, back to back
    bool clicks;
    std::size_t backDefaults;  // back keys that went to the platform, the closing ones included
};

// Failure messages name the case.
void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

class ClosingOptions : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ClosingOptions, SlidesDownHidesTheBannerAndClicksOnlyWithSoundEffectsOn) {
    const CloseCase& c = GetParam();
    Scenario scenario;
    const std::string script =
        std::string(c.beforeStart) +
        "net off\nwait 100\nalert OK\ntap Ads.close\ntap HomeScreen.options\nwait 400\n"
        "tap Ads.close_popup\n" +
        c.inOptions + "get HomeScreen.score\n" + c.close + "\nwait 400\nback\nwait 100\n";
    const Trace trace = scenario.run(script);
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);

    const Trace closing = eventsFrom(trace, {{"ev", "get"}, {"name", "HomeScreen.score"}});
    ASSERT_FALSE(closing.empty());
    const auto hidden =
        select(closing, {{"ev", "screen"}, {"name", "OptionsView"}, {"action", "hidden"}});
    const auto discarded =
        select(closing, {{"ev", "screen"}, {"name", "OptionsView"}, {"action", "discarded"}});
    ASSERT_EQ(hidden.size(), 1u) << describe(trace);
    ASSERT_EQ(discarded.size(), 1u) << describe(trace);
    EXPECT_EQ(discarded[0]["t"].get<int>() - hidden[0]["t"].get<int>(), 300);
    EXPECT_EQ(count(closing, {{"ev", "ad"}, {"kind", "banner"}, {"action", "hide"}}), 1u);
    EXPECT_EQ(count(closing, {{"ev", "sound"}}), c.clicks ? 1u : 0u) << describe(trace);
    if (c.clicks) {
        EXPECT_EQ(count(closing, {{"ev", "sound"}, {"channel", 1}, {"file", "select.mp3"}}), 1u);
    }
    EXPECT_EQ(count(closing, {{"ev", "back-default"}}), c.backDefaults) << describe(trace);
}

const CloseCase kCases[] = {
    {"Done", "", "", "tap OptionsView.done", true, 1},
    {"BackKey", "", "", "back", true, 1},
    // The back key's release acts; its press alone does nothing.
    {"BackKeyHeld", "", "", "key-down back\nwait 500\nkey-up back", true, 1},
    {"DoneWithSoundOff", "pref sound_effects false\n", "", "tap OptionsView.done", false, 1},
    {"BackKeyWithSoundOff", "pref sound_effects false\n", "", "back", false, 1},
    // The switch acts at once on the very next press.
    {"DoneRightAfterSoundOff", "", "tap OptionsView.switch_sound\nalert OK\n",
     "tap OptionsView.done", false, 1},
    {"BackKeyRightAfterSoundOff", "", "tap OptionsView.switch_sound\nalert OK\n", "back", false, 1},
    {"DoneAfterSoundBackOn", "pref sound_effects false\n",
     "tap OptionsView.switch_sound\nalert OK\n", "tap OptionsView.done", true, 1},
    // A back key while the overlay slides down: the overlay's handler takes it and does nothing.
    {"BackKeyDuringTheSlide", "", "", "tap OptionsView.done\nwait 100\nback", true, 1},
    // The handler used itself up: the second back key goes to the platform.
    {"TwoBackKeys", "", "", "back\nback", true, 2},
};

INSTANTIATE_TEST_SUITE_P(Closers, ClosingOptions, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace brainlure::testing
