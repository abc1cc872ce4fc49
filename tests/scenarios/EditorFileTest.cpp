// The question editor and the custom bank file, through the whole game: what the file holds
// after a question is added (its position, the other members, the next position), what the six
// custom keys hold, which buttons are silent, the same flow on a short phone and a tablet, and a
// custom round played on questions added in the editor.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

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
    std::string script = "tap View_Questions_View.add\nwait 300\ntype " + typed.question + "\nsubmit\nwait 300\n";
    for (const std::string& answer : typed.answers) script += "type " + answer + "\nsubmit\n";
    return script + "wait 300\ntype " + typed.correct + "\ntap View_Questions_View.submit\nalert OK\nwait 350\n";
}

const std::string kOpenEditor = "tap CustomView.questions\nwait 350\n";

TEST(EditorFile, AQuestionTakesPositionSubmitcounterAndTheOtherMembersStayAsTheyWere) {
    Scenario scenario;
    scenario.writeDocument("custom_questions.json", kStarter);
    const Trace first = scenario.run(toCustomScreen() + kOpenEditor +
                                     addQuestion({"Own one", {"w", "x", "y", "z"}, "y"}) + "prefs\n");
    ASSERT_EQ(count(first, {{"ev", "error"}}), 0u) << describe(first);
    Json written = Json::parse(scenario.readDocument("custom_questions.json"));
    std::vector<std::string> order;
    for (const auto& [key, value] : written.items()) order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{"title", "cat1_custom", "answers_custom", "answers2_custom",
                                               "answers3_custom", "answers4_custom", "correctanswer_custom",
                                               "meta"}));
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
    const Trace second = scenario.run(toCustomScreen(true) + kOpenEditor +
                                      "get View_Questions_View.row_text_1\nget View_Questions_View.row_3\n" +
                                      addQuestion({"Own two", {"p", "q", "r", "s"}, "p"}) + "prefs\n");
    ASSERT_EQ(count(second, {{"ev", "error"}}), 0u) << describe(second);
    EXPECT_EQ(count(second, {{"ev", "get"}, {"name", "View_Questions_View.row_text_1"}, {"text", "Own one"}}), 1u);
    EXPECT_EQ(count(second, {{"ev", "get"}, {"name", "View_Questions_View.row_3"}, {"visible", true}}), 1u);
    written = Json::parse(scenario.readDocument("custom_questions.json"));
    EXPECT_EQ(written["cat1_custom"], listOf({"Own one", "Own two", "Q3 text"}));
    EXPECT_EQ(written["correctanswer_custom"], listOf({"y", "p", "3d"}));
    EXPECT_EQ(written["meta"], starter["meta"]);
    EXPECT_EQ(lastPrefs(second)["submitcounter"], 3);
}

// A counter past the end of the lists leaves empty texts in between; the next opening lists
// them all.
TEST(EditorFile, ACounterPastTheEndFillsTheGapWithEmptyTexts) {
    Scenario scenario;
    scenario.writeDocument("custom_questions.json", kStarter);
    const Trace trace = scenario.run("pref submitcounter 5\n" + toCustomScreen() + kOpenEditor +
                                     addQuestion({"Fifth", {"a", "b", "c", "d"}, "d"}) + kOpenEditor +
                                     "get View_Questions_View.row_text_4\nget View_Questions_View.row_text_5\n");
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    const Json written = Json::parse(scenario.readDocument("custom_questions.json"));
    for (const std::string& stem : kBankStems) {
        EXPECT_EQ(written[stem + "_custom"].size(), 5u) << stem + "_custom";
    }
    EXPECT_EQ(written["cat1_custom"], listOf({"Q1 text", "Q2 text", "Q3 text", "", "Fifth"}));
    EXPECT_EQ(written["correctanswer_custom"][3], "");
    EXPECT_EQ(count(trace, {{"ev", "get"}, {"name", "View_Questions_View.row_text_4"}, {"text", ""}}), 1u);
    EXPECT_EQ(count(trace, {{"ev", "get"}, {"name", "View_Questions_View.row_text_5"}, {"text", "Fifth"}}), 1u);
    EXPECT_EQ(count(trace, {{"ev", "pref"}, {"key", "submitcounter"}, {"value", 6}}), 1u);
}

// Only closing clicks: "Add", "Next", the submit keys, "Submit" and the confirmation are silent.
TEST(EditorFile, OnlyClosingMakesTheClick) {
    Scenario scenario;
    scenario.writeDocument("custom_questions.json", kStarter);
    const Trace trace = scenario.run(toCustomScreen() + kOpenEditor +
                                     "tap View_Questions_View.row_1\nwait 300\ntap View_Questions_View.back\nwait 300\n" +
                                     addQuestion({"Quiet", {"a", "b", "c", "d"}, "a"}));
    const Trace after =
        eventsFrom(trace, {{"ev", "screen"}, {"name", "View_Questions_View"}, {"action", "built"}});
    ASSERT_FALSE(after.empty());
    const auto hidden = std::find_if(after.begin(), after.end(), [](const TraceEvent& event) {
        return matches(event, {{"ev", "screen"}, {"name", "View_Questions_View"}, {"action", "hidden"}});
    });
    ASSERT_NE(hidden, after.end()) << describe(trace);
    EXPECT_EQ(count(Trace(after.begin(), hidden), {{"ev", "sound"}}), 0u) << describe(trace);
    EXPECT_EQ(count(Trace(hidden, after.end()), {{"ev", "sound"}, {"channel", 1}, {"file", "select.mp3"}}), 1u);
}

// With sound effects off closing is silent too.
TEST(EditorFile, ClosingIsSilentWithSoundEffectsOff) {
    Scenario scenario;
    const Trace trace = scenario.run("pref sound_effects false\n" + toCustomScreen() + kOpenEditor +
                                     "tap View_Questions_View.done\nwait 350\n");
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "View_Questions_View"}, {"action", "discarded"}}), 1u);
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
    const Trace trace = scenario.run(toCustomScreen() + kOpenEditor +
                                     "tap View_Questions_View.row_3\nwait 300\n"
                                     "get View_Questions_View.detail_answer4\nget View_Questions_View.tick\n"
                                     "tap View_Questions_View.back\nwait 300\n" +
                                     addQuestion({"On every screen", {"a", "b", "c", "d"}, "c"}),
                                     GetParam().options);
    EXPECT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "get"}, {"name", "View_Questions_View.detail_answer4"}, {"visible", true}}), 1u);
    EXPECT_EQ(count(trace, {{"ev", "get"}, {"name", "View_Questions_View.tick"}, {"visible", true}}), 1u);
    EXPECT_EQ(Json::parse(scenario.readDocument("custom_questions.json"))["cat1_custom"][0],
              "On every screen");
}

INSTANTIATE_TEST_SUITE_P(Screens, EditorOnDevice,
                         ::testing::Values(Device{"Phone", {}}, Device{"ShortPhone", {"--size", "640x960"}},
                                           Device{"Tablet", {"--model", "iPad", "--size", "768x1024"}}),
                         [](const ::testing::TestParamInfo<Device>& info) { return info.param.name; });

// A bank of one question cannot be played; the minimum alert's "ADD QUESTIONS" opens the editor,
// and the question added there counts at the very next press of start, without leaving the
// screen: the round plays both questions from the six custom keys.
TEST(EditorFile, ACustomRoundPlaysTheQuestionsAddedInTheEditor) {
    Scenario scenario;
    scenario.writeDocument("custom_questions.json",
              R"({"cat1_custom":["Which city is the capital of Malta?"],"answers_custom":["Mdina"],)"
              R"("answers2_custom":["Valletta"],"answers3_custom":["Rabat"],"answers4_custom":["Sliema"],)"
              R"("correctanswer_custom":["Valletta"]})");
    const Trace trace = scenario.run(
        "pref submitcounter 2\n" + toCustomScreen() +
        "tap CustomView.start\nalert \"ADD QUESTIONS\"\nwait 350\n" +
        addQuestion({"How many sides has a hexagon?", {"5", "6", "7", "8"}, "6"}) +
        "tap CustomView.start\nwait 350\nwait 3200\n"
        "get Game_View.question\ntap-correct\nwait 400\nget Game_View.question\ntap-correct\nwait 2000\nprefs\n");
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "alert"}, {"message", "You need to have a minimum of 2 questions to be able to play in custom mode"}}), 1u);
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "Game_View"}, {"action", "built"}}), 1u) << describe(trace);
    std::set<std::string> asked;
    for (const auto& event : select(trace, {{"ev", "get"}, {"name", "Game_View.question"}})) {
        asked.insert(event["text"].get<std::string>());
    }
    EXPECT_EQ(asked, (std::set<std::string>{"Which city is the capital of Malta?", "How many sides has a hexagon?"}));
    const Json prefs = lastPrefs(trace);
    EXPECT_EQ(prefs["customscore"], 2) << prefs.dump();
    EXPECT_EQ(prefs["cat1_custom"], listOf({"Which city is the capital of Malta?", "How many sides has a hexagon?"}));
}

}  // namespace
}  // namespace brainlure::testing
