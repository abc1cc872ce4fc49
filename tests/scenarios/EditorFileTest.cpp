// The question editor and the custom bank file, through the whole game: what the file holds
// after a question is added (its position, the other members, the next position), what the six
// custom keys hold, which buttons are silent, the same flow on a short phone and a tablet, and a
// custom round played on questions added in the editor.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "tests/scenarios/BankHost.h"
#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A starter file as a teacher might hand it out: members the game does not read around the six
// lists, and three questions.
const char* const kStarter = R"({
  "title": "Year 8 revision",
  "cat1_custom": ["Q1 text", "Q2 text", "Q3 text"],
  "answers_custom": ["1a", "2a", "3a"],
  "answers2_custom": ["1b", "2b", "3b"],
  "answers3_custom": ["1c", "2c", "3c"],
  "answers4_custom": ["1d", "2d", "3d"],
  "correctanswer_custom": ["1b", "2c", "3d"],
  "meta": {"revision": 4, "tags": ["maths", "science"]}
})";

struct Typed {
    std::string question;
    std::array<std::string, 4> answers;
    std::string correct;
};

// From the editor's list through the three steps to the confirmation's "OK".
std::string addQuestion(const Typed& typed) {
    std::string script =
        "tap View_Questions_View.add\nwait 300\ntype " + typed.question + "\nsubmit\nwait 300\n";
    for (const std::string& answer : typed.answers) script += "type " + answer + "\nsubmit\n";
    return script + "wait 300\ntype " + typed.correct +
           "\ntap View_Questions_View.submit\nalert OK\nwait 350\n";
}

const std::string kOpenEditor = "tap CustomView.questions\nwait 350\n";

TEST(EditorFile, AQuestionTakesPositionSubmitcounterAndTheOtherMembersStayAsTheyWere) {
    Scenario scenario;
    scenario.writeDocument("custom_questions.json", kStarter);
    const Trace first =
        scenario.run(toCustomScreen() + kOpenEditor +
                     addQuestion({"Own one", {"w", "x", "y", "z"}, "y"}) + "prefs\n");
    ASSERT_EQ(count(first, {{"ev", "error"}}), 0u) << describe(first);
    Json written = Json::parse(scenario.readDocument("custom_questions.json"));
    std::vector<std::string> order;
    for (const auto& [key, value] : written.items()) order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{"title", "cat1_custom", "answers_custom",
                                               "answers2_custom", "answers3_custom",
                                               "answers4_custom", "correctanswer_custom", "meta"}));
    const Json starter = Json::parse(kStarter);
    EXPECT_EQ(written["title"], starter["title"]);
    EXPECT_EQ(written["meta"], starter["meta"]);
    // The starter's first question is replaced in all six lists; the others stay.
    EXPECT_EQ(written["cat1_custom"], listOf({"Own one", "Q2 text", "Q3 text"}));
    EXPECT_EQ(written["answers_custom"], listOf({"w", "2a", "3a"}));
    EXPECT_EQ(written["answers2_custom"], listOf({"x", "2b", "3b"}));
    EXPECT_EQ(written["answers3_custom"], listOf({"y", "2c", "3c"}));
    EXPECT_EQ(written["answers4_custom"], listOf({"z", "2d", "3d"}));
    EXPECT_EQ(written["correctanswer_custom"], listOf({"y", "2c", "3d"}));
    // The store took the file on closing.
    const Json prefs = lastPrefs(first);
    EXPECT_EQ(prefs["submitcounter"], 2);
    for (const std::string& stem : kBankStems) {
        const std::string member = stem + "_custom";
        EXPECT_EQ(prefs[member], written[member]) << member;
    }

    // The next start, the next opening: still three rows, the own question first, and the next
    // question goes to the second position.
    const Trace second =
        scenario.run(toCustomScreen(true) + kOpenEditor +
                     "get View_Questions_View.row_text_1\nget View_Questions_View.row_3\n" +
                     addQuestion({"Own two", {"p", "q", "r", "s"}, "p"}) + "prefs\n");
    ASSERT_EQ(count(second, {{"ev", "error"}}), 0u) << describe(second);
    EXPECT_EQ(
        count(second,
              {{"ev", "get"}, {"name", "View_Questions_View.row_text_1"}, {"text", "Own one"}}),
        1u);
    EXPECT_EQ(
        count(second, {{"ev", "get"}, {"name", "View_Questions_View.row_3"}, {"visible", true}}),
        1u);
    written = Json::parse(scenario.readDocument("custom_questions.json"));
    EXPECT_EQ(written["cat1_custom"], listOf({"Own one", "Own two", "Q3 text"}));
    EXPECT_EQ(written["correctanswer_custom"], listOf({"y", "p", "3d"}));
    EXPECT_EQ(written["meta"], starter["meta"]);
    EXPECT_EQ(lastPrefs(second)["submitcounter"], 3);
}

// A counter past the end of the lists (a file replaced or cut short since) would leave blank
// questions in between: the question goes right after the last one and the counter follows it.
TEST(EditorFile, ACounterPastTheEndPutsTheQuestionRightAfterTheLast) {
    Scenario scenario;
    scenario.writeDocument("custom_questions.json", kStarter);
    const Trace trace = scenario.run("pref submitcounter 5\n" + toCustomScreen() + kOpenEditor +
                                     addQuestion({"Fourth", {"a", "b", "c", "d"}, "d"}) +
                                     kOpenEditor + "get View_Questions_View.row_text_4\nprefs\n");
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    const Json written = Json::parse(scenario.readDocument("custom_questions.json"));
    for (const std::string& stem : kBankStems) {
        EXPECT_EQ(written[stem + "_custom"].size(), 4u) << stem + "_custom";
    }
    EXPECT_EQ(written["cat1_custom"], listOf({"Q1 text", "Q2 text", "Q3 text", "Fourth"}));
    EXPECT_EQ(
        count(trace,
              {{"ev", "get"}, {"name", "View_Questions_View.row_text_4"}, {"text", "Fourth"}}),
        1u);
    EXPECT_EQ(lastPrefs(trace)["submitcounter"], 5);
}

// An entry that is not a text reads as an empty one: the other questions are kept, and the next
// question goes right after the last, with no blank in between.
TEST(EditorFile, ANullEntryKeepsTheOtherQuestionsAndTheNextOneLeavesNoGap) {
    Scenario scenario;
    Json file = Json::parse(kStarter);
    file["answers2_custom"][1] = nullptr;
    scenario.writeDocument("custom_questions.json", file.dump());
    const Trace trace = scenario.run("pref submitcounter 4\n" + toCustomScreen() + kOpenEditor +
                                     "get View_Questions_View.row_text_3\n" +
                                     addQuestion({"Own four", {"a", "b", "c", "d"}, "a"}));
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    EXPECT_EQ(
        count(trace,
              {{"ev", "get"}, {"name", "View_Questions_View.row_text_3"}, {"text", "Q3 text"}}),
        1u);
    const Json written = Json::parse(scenario.readDocument("custom_questions.json"));
    EXPECT_EQ(written["cat1_custom"], listOf({"Q1 text", "Q2 text", "Q3 text", "Own four"}));
    EXPECT_EQ(written["answers_custom"], listOf({"1a", "2a", "3a", "a"}));
    EXPECT_EQ(written["title"], "Year 8 revision");
    EXPECT_EQ(
        count(trace, {{"ev", "console"}, {"line", "Installed the shipped custom_questions.json"}}),
        0u);
}

// A file that is not JSON is the player's all the same: it is kept beside the new one, and the
// console says where.
TEST(EditorFile, AnUnusableFileIsKeptBesideTheNewOne) {
    Scenario scenario;
    const std::string damaged = std::string(kStarter).substr(0, 120);
    scenario.writeDocument("custom_questions.json", damaged);
    const Trace trace = scenario.run("pref submitcounter 1\n" + toCustomScreen() + kOpenEditor +
                                     addQuestion({"Fresh start", {"a", "b", "c", "d"}, "a"}));
    EXPECT_EQ(scenario.readDocument("custom_questions.unusable.json"), damaged);
    const auto kept = select(trace, {{"ev", "console"}});
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const TraceEvent& event) {
        return event["line"].get<std::string>().find(
                   scenario.document("custom_questions.unusable.json").string()) !=
               std::string::npos;
    })) << describe(trace);
    const Json written = Json::parse(scenario.readDocument("custom_questions.json"));
    EXPECT_EQ(written["cat1_custom"].size(), 3u);  // the starter took the unusable file's place
}

// A lost settings file makes the next start a first start, whose starter bank must not replace
// the player's own questions, even with the starter host answering.
TEST(EditorFile, FiveOwnQuestionsOutliveALostSettingsFile) {
    Scenario scenario;
    std::string script = toCustomScreen();
    for (int n = 1; n <= 5; ++n) {
        const std::string text = "Own question " + std::to_string(n);
        script += kOpenEditor + addQuestion({text, {"a", "b", "c", "d"}, "b"});
    }
    const Trace first = scenario.run(script);
    ASSERT_EQ(count(first, {{"ev", "error"}}), 0u) << describe(first);
    const std::string five = scenario.readDocument("custom_questions.json");
    ASSERT_EQ(Json::parse(five)["cat1_custom"],
              listOf({"Own question 1", "Own question 2", "Own question 3", "Own question 4",
                      "Own question 5"}));

    fs::remove(scenario.document("settings.json"));
    BankHost host;
    scenario.useServerOnPort(host.port());
    const Trace second = scenario.run("wait 100\n");
    EXPECT_EQ(count(second, {{"ev", "console"}, {"line", "Times run: 1"}}), 1u) << describe(second);
    EXPECT_EQ(scenario.readDocument("custom_questions.json"), five);
    EXPECT_EQ(host.requests("custom_questions.json"), 0);
}

// Makes the scenario's documents folder a small file system of its own, in a mount namespace of
// this test's process (which the game's processes inherit). Skips where that cannot be done.
class SmallDocumentsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (::unshare(CLONE_NEWNS) != 0) {
            GTEST_SKIP() << "cannot make a mount namespace: " << std::strerror(errno);
        }
        fs::create_directories(scenario_.dataFolder());
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", scenario_.dataFolder().c_str(), "tmpfs", 0, "size=512k") != 0) {
            GTEST_SKIP() << "cannot mount a small file system: " << std::strerror(errno);
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) ::umount2(scenario_.dataFolder().c_str(), MNT_DETACH);
    }
    // Fills the folder to the last byte.
    void fill() {
        std::ofstream filler(scenario_.document("filler"), std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) filler.flush();
    }
    void makeRoom() { fs::remove(scenario_.document("filler")); }
    void makeReadOnly() {
        ASSERT_EQ(::mount(nullptr, scenario_.dataFolder().c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                          nullptr),
                  0)
            << std::strerror(errno);
    }
    void makeWritable() {
        ASSERT_EQ(::mount(nullptr, scenario_.dataFolder().c_str(), nullptr, MS_REMOUNT, nullptr), 0)
            << std::strerror(errno);
    }

    Scenario scenario_;
    bool mounted_ = false;
};

std::size_t alertsStarting(const Trace& trace, const std::string& start) {
    std::size_t found = 0;
    for (const auto& event : select(trace, {{"ev", "alert"}})) {
        if (event["message"].get<std::string>().rfind(start, 0) == 0) ++found;
    }
    return found;
}

const std::string kScoresAlert = "Your scores cannot be saved on this computer: ";
const std::string kQuestionAlert = "Your question could not be saved: ";

TEST_F(SmallDocumentsFolder, AFullDiskIsSaidNothingClaimsSuccessAndALaterRunWithRoomSaves) {
    scenario_.writeDocument("custom_questions.json", kStarter);
    scenario_.writeDocument("settings.json", R"({"timesRun": 4})");
    fill();
    const Typed typed{"Saved later", {"a", "b", "c", "d"}, "c"};
    const std::string adding =
        "tap View_Questions_View.add\nwait 300\ntype " + typed.question +
        "\nsubmit\nwait 300\ntype a\nsubmit\ntype b\nsubmit\ntype c\nsubmit\n"
        "type d\nsubmit\nwait 300\ntype c\ntap View_Questions_View.submit\n";
    // The scores alert, then the social log-in's, are in front of the home screen.
    const std::string toSubmit = "net off\nwait 100\nalert OK\nalert OK\ntap Ads.close\n"
                                 "tap HomeScreen.choose_subject\nwait 300\n"
                                 "tap HomeScreen.subject_custom\nwait 300\nalert OK\n" +
                                 kOpenEditor + adding;
    const Trace full = scenario_.run(toSubmit + "alert OK\nwait 100\nprefs\n");
    EXPECT_EQ(count(full, {{"ev", "error"}}), 0u) << describe(full);
    EXPECT_EQ(alertsStarting(full, kScoresAlert), 1u) << describe(full);
    EXPECT_EQ(alertsStarting(full, kQuestionAlert), 1u) << describe(full);
    EXPECT_EQ(count(full, {{"ev", "alert"}, {"message", "You added a custom question"}}), 0u);
    EXPECT_EQ(Json::parse(scenario_.readDocument("custom_questions.json"))["cat1_custom"][0],
              "Q1 text");
    // What could not be written is there for the rest of the run.
    EXPECT_EQ(lastPrefs(full)["submitcounter"], 2) << describe(full);
    EXPECT_EQ(lastPrefs(full)["timesRun"], nullptr);

    makeRoom();
    const Trace roomy = scenario_.run(toSubmit + "alert OK\nwait 350\n");
    EXPECT_EQ(alertsStarting(roomy, kScoresAlert), 0u) << describe(roomy);
    EXPECT_EQ(alertsStarting(roomy, kQuestionAlert), 0u);
    EXPECT_EQ(count(roomy, {{"ev", "alert"}, {"message", "You added a custom question"}}), 1u);
    EXPECT_EQ(Json::parse(scenario_.readDocument("custom_questions.json"))["cat1_custom"][0],
              "Saved later");
    EXPECT_TRUE(fs::exists(scenario_.document("preferences.db")));
}

// A documents folder that cannot be written: the player is told once, the shipped banks play
// in place, and a later run that can write keeps what it saves.
TEST_F(SmallDocumentsFolder, AReadOnlyFolderIsSaidAndTheShippedBanksPlayInPlace) {
    makeReadOnly();
    const Trace readOnly = scenario_.run(
        "net off\nwait 100\nalert OK\nalert OK\ntap Ads.close\ntap HomeScreen.choose_subject\nwait 300\n"
        "tap HomeScreen.subject_maltese\nwait 300\nalert OK\ntap MalteseView.start\nwait "
        "400\nprefs\n");
    EXPECT_EQ(count(readOnly, {{"ev", "error"}}), 0u) << describe(readOnly);
    EXPECT_EQ(alertsStarting(readOnly, kScoresAlert), 1u) << describe(readOnly);
    EXPECT_EQ(count(readOnly, {{"ev", "screen"}, {"name", "Game_View"}, {"action", "built"}}), 1u)
        << describe(readOnly);
    EXPECT_EQ(
        count(readOnly, {{"ev", "alert"},
                         {"message",
                          "The questions of this subject are not available yet. Please connect to "
                          "the internet so that they can be downloaded."}}),
        0u);
    EXPECT_FALSE(lastPrefs(readOnly)["cat1_maltese"].empty());

    makeWritable();
    const Trace writable = scenario_.run("net off\nwait 100\n");
    EXPECT_EQ(alertsStarting(writable, kScoresAlert), 0u) << describe(writable);
    EXPECT_TRUE(fs::exists(scenario_.document("preferences.db")));
    EXPECT_TRUE(fs::exists(scenario_.document("settings.json")));
}

// Only closing clicks: "Add", "Next", the submit keys, "Submit" and the confirmation are silent.
TEST(EditorFile, OnlyClosingMakesTheClick) {
    Scenario scenario;
    scenario.writeDocument("custom_questions.json", kStarter);
    const Trace trace = scenario.run(
        toCustomScreen() + kOpenEditor +
        "tap View_Questions_View.row_1\nwait 300\ntap View_Questions_View.back\nwait 300\n" +
        addQuestion({"Quiet", {"a", "b", "c", "d"}, "a"}));
    const Trace after =
        eventsFrom(trace, {{"ev", "screen"}, {"name", "View_Questions_View"}, {"action", "built"}});
    ASSERT_FALSE(after.empty());
    const auto hidden = std::find_if(after.begin(), after.end(), [](const TraceEvent& event) {
        return matches(event,
                       {{"ev", "screen"}, {"name", "View_Questions_View"}, {"action", "hidden"}});
    });
    ASSERT_NE(hidden, after.end()) << describe(trace);
    EXPECT_EQ(count(Trace(after.begin(), hidden), {{"ev", "sound"}}), 0u) << describe(trace);
    EXPECT_EQ(count(Trace(hidden, after.end()),
                    {{"ev", "sound"}, {"channel", 1}, {"file", "select.mp3"}}),
              1u);
}

// With sound effects off closing is silent too.
TEST(EditorFile, ClosingIsSilentWithSoundEffectsOff) {
    Scenario scenario;
    const Trace trace = scenario.run("pref sound_effects false\n" + toCustomScreen() + kOpenEditor +
                                     "tap View_Questions_View.done\nwait 350\n");
    EXPECT_EQ(
        count(trace, {{"ev", "screen"}, {"name", "View_Questions_View"}, {"action", "discarded"}}),
        1u);
    EXPECT_EQ(count(trace, {{"ev", "sound"}}), 0u) << describe(trace);
}

struct Device {
    const char* name;
    std::vector<std::string> options;
};

class EditorOnDevice : public ::testing::TestWithParam<Device> {};

// Every control the flow needs is in view on each screen shape: the driver taps nothing hidden.
TEST_P(EditorOnDevice, AddsAQuestionWithEveryControlInView) {
    Scenario scenario;
    scenario.writeDocument("custom_questions.json", kStarter);
    const Trace trace =
        scenario.run(toCustomScreen() + kOpenEditor +
                         "tap View_Questions_View.row_3\nwait 300\n"
                         "get View_Questions_View.detail_answer4\nget View_Questions_View.tick\n"
                         "tap View_Questions_View.back\nwait 300\n" +
                         addQuestion({"On every screen", {"a", "b", "c", "d"}, "c"}),
                     GetParam().options);
    EXPECT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    EXPECT_EQ(
        count(trace,
              {{"ev", "get"}, {"name", "View_Questions_View.detail_answer4"}, {"visible", true}}),
        1u);
    EXPECT_EQ(
        count(trace, {{"ev", "get"}, {"name", "View_Questions_View.tick"}, {"visible", true}}), 1u);
    EXPECT_EQ(Json::parse(scenario.readDocument("custom_questions.json"))["cat1_custom"][0],
              "On every screen");
}

INSTANTIATE_TEST_SUITE_P(
    Screens, EditorOnDevice,
    ::testing::Values(Device{"Phone", {}}, Device{"ShortPhone", {"--size", "640x960"}},
                      Device{"Tablet", {"--model", "iPad", "--size", "768x1024"}}),
    [](const ::testing::TestParamInfo<Device>& info) { return info.param.name; });

// A bank of one question cannot be played; the minimum alert's "ADD QUESTIONS" opens the editor,
// and the question added there counts at the very next press of start, without leaving the
// screen: the round plays both questions from the six custom keys.
TEST(EditorFile, ACustomRoundPlaysTheQuestionsAddedInTheEditor) {
    Scenario scenario;
    scenario.writeDocument(
        "custom_questions.json",
        R"({"cat1_custom":["Which city is the capital of Malta?"],"answers_custom":["Mdina"],)"
        R"("answers2_custom":["Valletta"],"answers3_custom":["Rabat"],"answers4_custom":["Sliema"],)"
        R"("correctanswer_custom":["Valletta"]})");
    const Trace trace =
        scenario.run("pref submitcounter 2\n" + toCustomScreen() +
                     "tap CustomView.start\nalert \"ADD QUESTIONS\"\nwait 350\n" +
                     addQuestion({"How many sides has a hexagon?", {"5", "6", "7", "8"}, "6"}) +
                     "tap CustomView.start\nwait 350\nwait 3200\n"
                     "get Game_View.question\ntap-correct\nwait 400\nget "
                     "Game_View.question\ntap-correct\nwait 2000\nprefs\n");
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    EXPECT_EQ(
        count(trace,
              {{"ev", "alert"},
               {"message",
                "You need to have a minimum of 2 questions to be able to play in custom mode"}}),
        1u);
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "Game_View"}, {"action", "built"}}), 1u)
        << describe(trace);
    std::set<std::string> asked;
    for (const auto& event : select(trace, {{"ev", "get"}, {"name", "Game_View.question"}})) {
        asked.insert(event["text"].get<std::string>());
    }
    EXPECT_EQ(asked, (std::set<std::string>{"Which city is the capital of Malta?",
                                            "How many sides has a hexagon?"}));
    const Json prefs = lastPrefs(trace);
    EXPECT_EQ(prefs["customscore"], 2) << prefs.dump();
    EXPECT_EQ(prefs["cat1_custom"],
              listOf({"Which city is the capital of Malta?", "How many sides has a hexagon?"}));
}

}  // namespace
}  // namespace brainlure::testing
