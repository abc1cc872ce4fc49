// Which buttons of the home screen and the subject screens click: all but the share button and
// the challenge button, and none while sound effects are off. The music is not an effect.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {

const std::string kMainPage = "net off\nwait 100\nalert OK\ntap Ads.close\n";
const std::string kSubjectPage = kMainPage + "tap HomeScreen.choose_subject\nwait 300\n";
const std::string kMathView = kSubjectPage + "tap HomeScreen.subject_maths\nwait 300\nalert OK\n";

struct ClickCase {
    const char* name;
    const std::string* setup;
    const char* control;
    bool clicks;
    const char* platform = "Android";
};

void PrintTo(const ClickCase& c, std::ostream* out) {
    *out << c.control << " on " << c.platform;
}

// The events between the two markers around the tap: whatever the tap itself did.
Trace eventsOfTheTap(const Trace& trace) {
    Trace events;
    int markers = 0;
    for (const auto& event : trace) {
        if (matches(event, {{"ev", "get"}, {"name", "HomeScreen.score"}})) {
            ++markers;
        } else if (markers == 1) {
            events.push_back(event);
        }
    }
    return events;
}

class Clicks : public ::testing::TestWithParam<std::tuple<ClickCase, bool>> {};

TEST_P(Clicks, OnlyTheButtonsThatClickPlayTheClickAndOnlyWithSoundEffectsOn) {
    const auto& [c, soundEffects] = GetParam();
    Scenario scenario;
    const std::string script = (soundEffects ? "" : "pref sound_effects false\n") + *c.setup +
                               "get HomeScreen.score\n" +   //
                               "tap " + c.control + "\n" +  //
                               "get HomeScreen.score\nwait 400\n";
    const Trace trace = scenario.run(script, {"--platform", c.platform});
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    const Trace events = eventsOfTheTap(trace);
    // A silent button was reached all the same: its action left a mark (a console line, a call
    // of the social client), so the silence is not a tap that missed.
    if (!c.clicks) {
        ASSERT_FALSE(events.empty()) << describe(trace);
    }
    Trace sounds;
    std::copy_if(events.begin(), events.end(), std::back_inserter(sounds),
                 [](const TraceEvent& event) { return event["ev"] == "sound"; });
    if (c.clicks && soundEffects) {
        ASSERT_EQ(sounds.size(), 1u) << describe(trace);
        EXPECT_EQ(
            sounds[0],
            (TraceEvent{
                {"t", sounds[0]["t"]}, {"ev", "sound"}, {"channel", 1}, {"file", "select.mp3"}}));
    } else {
        EXPECT_TRUE(sounds.empty()) << describe(trace);
    }
    // Sound effects do not touch the music.
    EXPECT_EQ(count(trace, {{"ev", "music"}, {"action", "start"}, {"channel", 4}}), 1u);
}

const ClickCase kCases[] = {
    {"ChooseSubject", &kMainPage, "HomeScreen.choose_subject", true},
    {"Options", &kMainPage, "HomeScreen.options", true},
    {"MoreGames", &kMainPage, "HomeScreen.more_games", true},
    {"Leaderboard", &kMainPage, "HomeScreen.leaderboard", true},
    {"Share", &kMainPage, "HomeScreen.share", false},
    {"About", &kMainPage, "HomeScreen.about", true},
    {"BackArrow", &kSubjectPage, "HomeScreen.back_arrow", true},
    {"Subject", &kSubjectPage, "HomeScreen.subject_english", true},
    // Gated on iOS: it ends in the offline alert, and still clicks.
    {"SubjectGated", &kSubjectPage, "HomeScreen.subject_english", true, "iPhone OS"},
    {"SubjectBack", &kMathView, "MathView.back", true},
    {"SubjectStart", &kMathView, "MathView.start", true},
    {"SubjectChallenge", &kMathView, "MathView.challenge", false},
};

INSTANTIATE_TEST_SUITE_P(Buttons, Clicks,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<ClickCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_SoundOn" : "_SoundOff");
                         });

}  // namespace
}  // namespace brainlure::testing
