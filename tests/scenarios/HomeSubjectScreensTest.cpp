// The subject screens opened from the home screen: which preference keys their banks are copied
// into, what becomes of a bank file that is missing or cannot be read, and the cached picture.

#include <gtest/gtest.h>


#include "tests/platform/curl/TestServers.h"
#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

// A small bank of two questions whose texts name the subject, so a list in the wrong keys shows.
Json smallBank(const std::string& ending, const std::string& subject) {
    Json bank = Json::object();
    const std::array<std::array<std::string, 2>, 6> lists{{
        {subject + " question one", subject + " question two"},
        {"1a", "2a"},
        {"1b", "2b"},
        {"1c", "2c"},
        {"1d", "2d"},
        {"1b", "2d"},
    }};
    for (std::size_t i = 0; i < kBankStems.size(); ++i) bank[kBankStems[i] + ending] = lists[i];
    return bank;
}

// The six lists of a bank file, keyed by the store's names for them.
Json listsUnderKeys(const Json& bank, const std::string& fileEnding, const std::string& keyEnding) {
    Json lists = Json::object();
    for (const auto& stem : kBankStems) lists[stem + keyEnding] = bank.at(stem + fileEnding);
    return lists;
}

// Opens one subject from the home screen (offline, so no download replaces a bank under the
// test) and closes the picture alert.
std::string openSubject(const std::string& control, const std::string& screen) {
    return "tap HomeScreen.subject_" + control + "\nwait 300\nalert OK\n" +  //
           "tap " + screen + ".back\nwait 300\n";
}
const std::string kToSubjectPage =
    "net off\nwait 100\nalert OK\ntap Ads.close\ntap HomeScreen.choose_subject\nwait 300\n";

TEST(SubjectBankCopy, MathsFillsTheBareKeysAndNoMathKey) {
    Scenario scenario;
    const Json maths = smallBank("_math", "Maths");
    scenario.writeDocument("math_questions.json", maths.dump());
    const Trace trace = scenario.run(kToSubjectPage + openSubject("maths", "MathView") + "prefs\n");
    const Json prefs = lastPrefs(trace);
    const Json mathsLists = listsUnderKeys(maths, "_math", "");
    for (const auto& [key, value] : mathsLists.items()) {
        EXPECT_EQ(prefs[key], value) << key;
    }
    for (const auto& [key, value] : prefs.items()) {
        EXPECT_EQ(key.find("_math"), std::string::npos) << "a key of the file's own name: " << key;
    }
    // One key per save, in list order.
    std::vector<std::string> saved;
    for (const auto& event : select(trace, {{"ev", "pref"}})) {
        const std::string key = event["key"];
        if (std::find(kBankStems.begin(), kBankStems.end(), key) != kBankStems.end()) {
            saved.push_back(key);
        }
    }
    EXPECT_EQ(saved, std::vector<std::string>(kBankStems.begin(), kBankStems.end()));
}

TEST(SubjectBankCopy, EachScreenWritesOnlyItsOwnSixKeys) {
    Scenario scenario;
    const Json maths = smallBank("_math", "Maths");
    const Json english = smallBank("_english", "English");
    scenario.writeDocument("math_questions.json", maths.dump());
    scenario.writeDocument("english_questions.json", english.dump());
    const Trace trace = scenario.run(kToSubjectPage + openSubject("english", "EnglishView") +
                                     "prefs\n" + openSubject("maths", "MathView") + "prefs\n");
    const auto snapshots = select(trace, {{"ev", "prefs"}});
    ASSERT_EQ(snapshots.size(), 2u);
    const Json& afterEnglish = snapshots[0]["values"];
    const Json& afterBoth = snapshots[1]["values"];
    for (const auto& stem : kBankStems) EXPECT_FALSE(afterEnglish.contains(stem)) << stem;
    const Json englishLists = listsUnderKeys(english, "_english", "_english");
    for (const auto& [key, value] : englishLists.items()) {
        EXPECT_EQ(afterEnglish[key], value) << key;
        EXPECT_EQ(afterBoth[key], value) << key;
    }
    const Json mathsLists = listsUnderKeys(maths, "_math", "");
    for (const auto& [key, value] : mathsLists.items()) {
        EXPECT_EQ(afterBoth[key], value) << key;
    }
}

struct BrokenBank {
    const char* name;
    const char* contents;  // nullptr: no file
};

void PrintTo(const BrokenBank& c, std::ostream* out) {
    *out << c.name;
}

class UnreadableBank : public ::testing::TestWithParam<BrokenBank> {};

// A bank file that is missing or cannot be read is replaced by the copy shipped with the game,
// and that copy goes into the store.
TEST_P(UnreadableBank, IsReplacedByTheShippedCopy) {
    Scenario scenario;
    if (GetParam().contents) scenario.writeDocument("maltese_questions.json", GetParam().contents);
    const Trace trace = scenario.run(kToSubjectPage +
                                     "tap HomeScreen.subject_maltese\nwait 300\nalert OK\nprefs\n"
                                     "tap MalteseView.start\nwait 400\n");
    const std::string shipped = shippedBank("maltese_questions.json");
    EXPECT_EQ(scenario.readDocument("maltese_questions.json"), shipped);
    const Json prefs = lastPrefs(trace);
    const Json shippedLists = listsUnderKeys(Json::parse(shipped), "_maltese", "_maltese");
    for (const auto& [key, value] : shippedLists.items()) {
        EXPECT_EQ(prefs[key], value) << key;
    }
    // The screen is playable: its start opens the game.
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "Game_View"}, {"action", "built"}}), 1u)
        << describe(trace);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableBank,
    ::testing::Values(
        BrokenBank{"Missing", nullptr}, BrokenBank{"Empty", ""},
        BrokenBank{"NotJson", "cat1_maltese: x"}, BrokenBank{"CutOff", "{\"cat1_maltese\": [\"Xi"},
        BrokenBank{"ListMissing", R"({"cat1_maltese":["q"],"answers_maltese":["a"]})"},
        BrokenBank{
            "NumberInAList",
            R"({"cat1_maltese":[1],"answers_maltese":["a"],"answers2_maltese":["b"],)"
            R"("answers3_maltese":["c"],"answers4_maltese":["d"],"correctanswer_maltese":["a"]})"}),
    [](const ::testing::TestParamInfo<BrokenBank>& info) { return info.param.name; });

// A readable bank is the player's to keep: it is not replaced by the shipped one.
TEST(SubjectBankCopy, AReadableBankIsUsedAsItIs) {
    Scenario scenario;
    const Json maltese = smallBank("_maltese", "Maltese");
    scenario.writeDocument("maltese_questions.json", maltese.dump());
    const Trace trace =
        scenario.run(kToSubjectPage + openSubject("maltese", "MalteseView") + "prefs\n");
    EXPECT_EQ(scenario.readDocument("maltese_questions.json"), maltese.dump());
    EXPECT_EQ(lastPrefs(trace)["cat1_maltese"], maltese["cat1_maltese"]);
}

struct PictureCase {
    const char* platform;
    bool picture;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.platform << (c.picture ? " with" : " without") << " a picture";
}

class CachedPicture : public ::testing::TestWithParam<PictureCase> {};

// With the cached picture a subject opens on every platform, with no probe and no picture
// alert; on iOS without it the subject does not open (home_ios_gate.script has the alert).
TEST_P(CachedPicture, DecidesTheGateAndThePictureAlert) {
    const PictureCase& c = GetParam();
    Scenario scenario;
    if (c.picture) scenario.cachePicture("not really a picture");
    const Trace trace = scenario.run(kToSubjectPage + "tap HomeScreen.subject_biology\nwait 300\n",
                                     {"--platform", c.platform});
    const bool gated = std::string(c.platform) == "iPhone OS" && !c.picture;
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "BiologyView"}, {"action", "built"}}),
              gated ? 0u : 1u)
        << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "pref"}, {"key", "subject"}, {"value", 5}}), gated ? 0u : 1u);
    EXPECT_EQ(count(trace, {{"ev", "alert"}, {"message", "Profile Image Cannot Be Downloaded"}}),
              c.picture || gated ? 0u : 1u);
    EXPECT_EQ(count(trace, {{"ev", "http-get"}}), gated ? 1u : 0u) << describe(trace);
}

INSTANTIATE_TEST_SUITE_P(Platforms, CachedPicture,
                         ::testing::Values(PictureCase{"iPhone OS", true},
                                           PictureCase{"iPhone OS", false},
                                           PictureCase{"Android", true},
                                           PictureCase{"Android", false}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             return std::string(info.param.platform[0] == 'A' ? "Android" : "iOS") +
                                    (info.param.picture ? "_WithPicture" : "_NoPicture");
                         });

// On iOS with no picture but a connection, the tap starts the social log-in instead: the
// subject still does not open, and there is no offline alert.
TEST(CachedPictureGate, AReachableNetworkWithoutAPictureOpensNothingEither) {
    LocalServer server([](httplib::Server& routes) {
        routes.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain");
        });
    });
    Scenario scenario;
    scenario.useServerOnPort(server.port());
    const Trace trace = scenario.run(
        "wait 100\nalert OK\ntap Ads.close\ntap HomeScreen.choose_subject\nwait 300\n"
        "tap HomeScreen.subject_biology\nwait 300\n",
        {"--platform", "iPhone OS"});
    EXPECT_EQ(count(trace, {{"ev", "http-get"}, {"result", "ok"}}), 1u) << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "BiologyView"}}), 0u);
    EXPECT_EQ(count(trace, {{"ev", "pref"}, {"key", "subject"}, {"value", 5}}), 0u);
    EXPECT_EQ(count(trace, {{"ev", "alert"}, {"title", "Brainlure"}}), 0u) << describe(trace);
}

}  // namespace
}  // namespace brainlure::testing
