// Start-up through the headless game: the run counter in "settings.json", the rating prompt of
// the second start and where its "OK" leads, and a damaged or missing counter file.

#include <gtest/gtest.h>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;

const std::string kGooglePlay = "https://play.google.com/store/apps/details?id=test.rating.android";
const std::string kAppStore = "https://apps.apple.com/app/test-rating/id1234567890";

// The shipped configuration with the two store pages replaced by addresses of our own, so a
// test sees which one opened.
void useStorePagesOfOurOwn(Scenario& scenario) {
    scenario.changeConfig({{"google_play =", "google_play = \"" + kGooglePlay + "\""},
                           {"app_store =", "app_store = \"" + kAppStore + "\""}});
}

nlohmann::json settingsFile(const Scenario& scenario) {
    return nlohmann::json::parse(scenario.readDocument("settings.json"), nullptr, false);
}

// Every start works offline, so no real download ever changes a file under the test.
const std::string kStart = "net off\nwait 100\n";

TEST(StartupCounter, CountsEveryStartInTheSettingsFile) {
    Scenario scenario;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const Trace trace = scenario.run(kStart);
        EXPECT_EQ(settingsFile(scenario), (nlohmann::json{{"timesRun", start}}));
        EXPECT_EQ(
            count(trace, {{"ev", "console"}, {"line", "Times run: " + std::to_string(start)}}), 1u)
            << describe(trace);
        EXPECT_EQ(
            count(trace,
                  {{"ev", "download"}, {"file", "custom_questions.json"}, {"result", "started"}}),
            start == 1 ? 1u : 0u);
        EXPECT_EQ(count(trace, {{"ev", "alert"}, {"title", "Rate Brainlure"}}),
                  start == 2 ? 1u : 0u);
    }
}

struct RatingCase {
    const char* platform;  // nullptr: the desktop's own name
    const char* button;
    const std::string* opens;  // nullptr: nothing opens
};

void PrintTo(const RatingCase& c, std::ostream* out) {
    *out << (c.platform ? c.platform : "desktop") << ", " << c.button;
}

class RatingPrompt : public ::testing::TestWithParam<RatingCase> {};

TEST_P(RatingPrompt, OkOpensThePlatformsStorePageAndNoThanksNothing) {
    const RatingCase& c = GetParam();
    Scenario scenario;
    useStorePagesOfOurOwn(scenario);
    std::vector<std::string> options;
    if (c.platform) options = {"--platform", c.platform};
    scenario.run(kStart, options);
    // The prompt is answered on the home screen, after it has been built and shown beneath.
    const Trace trace = scenario.run(
        kStart + "get HomeScreen.score\nalert \"" + c.button + "\"\nwait 100\n", options);
    const auto urls = select(trace, {{"ev", "open-url"}});
    if (c.opens) {
        ASSERT_EQ(urls.size(), 1u) << describe(trace);
        EXPECT_EQ(urls[0]["url"], *c.opens);
    } else {
        EXPECT_TRUE(urls.empty()) << describe(trace);
    }
    EXPECT_EQ(
        count(trace, {{"ev", "alert-closed"}, {"title", "Rate Brainlure"}, {"button", c.button}}),
        1u)
        << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, RatingPrompt,
    ::testing::Values(RatingCase{"Android", "OK", &kGooglePlay},
                      RatingCase{"iPhone OS", "OK", &kAppStore}, RatingCase{nullptr, "OK", nullptr},
                      RatingCase{"Windows Phone", "OK", nullptr},
                      RatingCase{"Android", "No Thanks", nullptr},
                      RatingCase{"iPhone OS", "No Thanks", nullptr}),
    [](const ::testing::TestParamInfo<RatingCase>& info) {
        std::string name = std::string(info.param.platform ? info.param.platform : "Desktop") +
                           "_" + info.param.button;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

struct CounterDamage {
    const char* name;
    const char* contents;  // nullptr: the file is removed
};

void PrintTo(const CounterDamage& c, std::ostream* out) {
    *out << c.name;
}

class DamagedCounter : public ::testing::TestWithParam<CounterDamage> {};

// A counter file that cannot be read as a count is a first start again: the count starts over
// at 1, the starter custom bank is fetched again and no prompt is shown.
TEST_P(DamagedCounter, CountsAsAFirstStart) {
    Scenario scenario;
    scenario.run(kStart);
    scenario.run(kStart);  // the second start, with its prompt
    if (GetParam().contents) {
        scenario.writeDocument("settings.json", GetParam().contents);
    } else {
        fs::remove(scenario.document("settings.json"));
    }
    const Trace trace = scenario.run(kStart + "prefs\n");
    EXPECT_EQ(count(trace, {{"ev", "console"}, {"line", "Times run: 1"}}), 1u) << describe(trace);
    EXPECT_EQ(count(trace,
                    {{"ev", "download"}, {"file", "custom_questions.json"}, {"result", "started"}}),
              1u);
    EXPECT_EQ(count(trace, {{"ev", "alert"}, {"title", "Rate Brainlure"}}), 0u) << describe(trace);
    EXPECT_EQ(settingsFile(scenario)["timesRun"], 1);
    // Only the counter starts over: the preference keys keep what the earlier starts left.
    const auto prefs = select(trace, {{"ev", "prefs"}});
    ASSERT_EQ(prefs.size(), 1u);
    EXPECT_EQ(prefs[0]["values"]["pausedactive"], true);
    EXPECT_EQ(prefs[0]["values"]["r"], 1);

    // And the start after it is the second again, with its prompt.
    const Trace next = scenario.run(kStart);
    EXPECT_EQ(count(next, {{"ev", "alert"}, {"title", "Rate Brainlure"}}), 1u) << describe(next);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedCounter,
                         ::testing::Values(CounterDamage{"Missing", nullptr},
                                           CounterDamage{"Empty", ""},
                                           CounterDamage{"NotJson", "timesRun=2"},
                                           CounterDamage{"CutOff", "{\"timesRun\": 2"},
                                           CounterDamage{"NotAnObject", "[2]"},
                                           CounterDamage{"CountAsText", "{\"timesRun\": \"2\"}"},
                                           CounterDamage{"CountAsFraction", "{\"timesRun\": 1.5}"},
                                           CounterDamage{"OtherKeyOnly", "{\"timesrun\": 1}"}),
                         [](const ::testing::TestParamInfo<CounterDamage>& info) {
                             return info.param.name;
                         });

// The counter is the file's, not the preference store's: a count written by hand is taken up.
TEST(StartupCounter, ContinuesFromTheCountInTheFile) {
    Scenario scenario;
    scenario.run(kStart);
    scenario.writeDocument("settings.json", "{\"timesRun\": 1}\n");
    const Trace trace = scenario.run(kStart);
    EXPECT_EQ(count(trace, {{"ev", "alert"}, {"title", "Rate Brainlure"}}), 1u) << describe(trace);
    EXPECT_EQ(settingsFile(scenario), (nlohmann::json{{"timesRun", 2}}));
}

}  // namespace
}  // namespace brainlure::testing
