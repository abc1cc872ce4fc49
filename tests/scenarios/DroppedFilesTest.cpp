// Teachers' question files dropped on the game's window: on the custom subject's screen and on
// its question list they go into the custom bank at once, an alert tells how many were added and
// skipped and why, and a custom round plays them. Other screens do not take a file.

#include <gtest/gtest.h>

#include <set>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A bank with one question of the player's own and a member the game does not read.
const char* const kOwnBank = R"({
  "title": "Year 8 revision",
  "cat1_custom": ["Which city is the capital of Malta?"],
  "answers_custom": ["Mdina"], "answers2_custom": ["Valletta"], "answers3_custom": ["Rabat"],
  "answers4_custom": ["Sliema"], "correctanswer_custom": ["Valletta"]
})";

// GIFT as Moodle exports it: Windows line ends, a comment, a category, HTML, escapes, and a
// true/false question the game cannot play.
const char* const kGift =
    "// Malti, Sena 8\r\n"
    "$CATEGORY: Malti\r\n"
    "\r\n"
    "::Q1:: Liema ittra ma tinstemax\\: 'h' jew 'għ'? {=h ~għ ~ħ ~ż}\r\n"
    "\r\n"
    "::Q2:: [html]<p>X'inhu l-plural ta' &quot;ktieb&quot;?</p> {\r\n"
    "  =kotba\r\n"
    "  ~ktiebi\r\n"
    "  ~kitbiet\r\n"
    "  ~ktejjeb\r\n"
    "}\r\n"
    "\r\n"
    "::Q3:: Il-Malti għandu 30 ittra. {T}\r\n"
    "\r\n"
    "::Q4:: Kemm hemm vokali fil-Malti? {~4 =5 ~6 ~7}\r\n";

// CSV as a spreadsheet saves it in Europe: a byte-order mark, semicolons, quotes and a line
// break inside a field, the correct answer by letter, and a row with an option twice.
const char* const kCsv =
    "\xEF\xBB\xBFQuestion;A;B;C;D;Correct answer\r\n"
    "\"Kemm hu 2,5 \"\"darbtejn\"\"?\";4;5;\"5,5\";6;B\r\n"
    "\"Liema numru\nhu l-akbar?\";12;21;9;19;21\r\n"
    "Repeated?;x;x;y;z;y\r\n";

TEST(DroppedFiles, AGiftAndACsvFileDroppedOnTheCustomScreenArePlayedAtOnce) {
    Scenario scenario;
    scenario.writeDocument("custom_questions.json", kOwnBank);
    const fs::path gift = scenario.folder() / "malti.gift";
    const fs::path csv = scenario.folder() / "numri.csv";
    writeFile(gift, kGift);
    writeFile(csv, kCsv);
    std::string script = "pref submitcounter 2\n" + toCustomScreen() + "drop " + gift.string() +
                         "\nalert OK\ndrop " + csv.string() + "\nalert OK\nprefs\n" +
                         "tap CustomView.start\nwait 350\nwait 3200\n";
    for (int i = 0; i < 6; ++i) script += "get Game_View.question\ntap-correct\nwait 400\n";
    script += "wait 2000\nprefs\n";
    const Trace trace = scenario.run(script);
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);

    EXPECT_EQ(count(trace, {{"ev", "drop"}, {"taken", true}}), 2u);
    EXPECT_EQ(count(trace, {{"ev", "alert"},
                            {"title", "Brainlure"},
                            {"message",
                             "3 questions added from malti.gift, 1 skipped.\n"
                             "Line 13: not four options (a true/false question has two)"},
                            {"buttons", {"OK"}}}),
              1u)
        << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "alert"},
                            {"message",
                             "2 questions added from numri.csv, 1 skipped.\n"
                             "Line 5: an option repeated (\"x\")"}}),
              1u)
        << describe(trace);

    // The file holds the own question first, then the imported ones, and its other member.
    const Json written = Json::parse(scenario.readDocument("custom_questions.json"));
    EXPECT_EQ(written["title"], "Year 8 revision");
    EXPECT_EQ(written.begin().key(), "title");
    EXPECT_EQ(
        written["cat1_custom"],
        listOf({"Which city is the capital of Malta?", "Liema ittra ma tinstemax: 'h' jew 'għ'?",
                "X'inhu l-plural ta' \"ktieb\"?", "Kemm hemm vokali fil-Malti?",
                "Kemm hu 2,5 \"darbtejn\"?", "Liema numru\nhu l-akbar?"}));
    EXPECT_EQ(written["correctanswer_custom"], listOf({"Valletta", "h", "kotba", "5", "5", "21"}));
    EXPECT_EQ(written["answers3_custom"][4], "5,5");

    // The editor's next question goes after them, and the store plays what the file holds.
    const auto prefs = select(trace, {{"ev", "prefs"}});
    ASSERT_EQ(prefs.size(), 2u);
    EXPECT_EQ(prefs[0]["values"]["submitcounter"], 7);
    for (const auto& stem : kBankStems) {
        EXPECT_EQ(prefs[0]["values"][stem + "_custom"].dump(), written[stem + "_custom"].dump())
            << stem;
    }

    // A round of all six, each asked once, every one answered right.
    std::set<std::string> asked;
    for (const auto& event : select(trace, {{"ev", "get"}, {"name", "Game_View.question"}})) {
        asked.insert(event["text"].get<std::string>());
    }
    std::set<std::string> expected;
    for (const auto& text : written["cat1_custom"]) expected.insert(text.get<std::string>());
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(prefs[1]["values"]["customscore"], 6) << prefs[1].dump();
}

// On the question list the imported questions are listed at once, and a question added in the
// editor afterwards goes after them instead of over one of them.
TEST(DroppedFiles, TheQuestionListShowsTheImportedQuestionsAtOnce) {
    Scenario scenario;
    scenario.writeDocument("custom_questions.json", kOwnBank);
    const fs::path csv = scenario.folder() / "numri.csv";
    writeFile(csv, kCsv);
    const Trace trace = scenario.run(
        "pref submitcounter 2\n" + toCustomScreen() + "tap CustomView.questions\nwait 350\n" +
        "get View_Questions_View.row_text_1\ndrop " + csv.string() + "\nalert OK\n" +
        "get View_Questions_View.row_text_2\nget View_Questions_View.row_text_3\n"
        "tap View_Questions_View.add\nwait 300\ntype Own question?\nsubmit\nwait 300\n"
        "type a\nsubmit\ntype b\nsubmit\ntype c\nsubmit\ntype d\nsubmit\nwait 300\ntype c\n"
        "tap View_Questions_View.submit\nalert OK\nwait 350\n");
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "get"},
                            {"name", "View_Questions_View.row_text_2"},
                            {"text", "Kemm hu 2,5 \"darbtejn\"?"}}),
              1u)
        << describe(trace);
    EXPECT_EQ(count(trace,
                    {{"ev", "get"}, {"name", "View_Questions_View.row_text_3"}, {"visible", true}}),
              1u);
    const Json written = Json::parse(scenario.readDocument("custom_questions.json"));
    EXPECT_EQ(written["cat1_custom"],
              listOf({"Which city is the capital of Malta?", "Kemm hu 2,5 \"darbtejn\"?",
                      "Liema numru\nhu l-akbar?", "Own question?"}));
    EXPECT_EQ(written["title"], "Year 8 revision");
}

const char* const kWhereToDrop =
    "To add the questions of a file to Custom, drop it on the Custom screen or on its question "
    "list.";

// A file that is no quiz tells why and changes nothing; a screen other than the custom ones
// does not take a file and says where to drop it.
TEST(DroppedFiles, AFileThatIsNoQuizChangesNothing) {
    Scenario scenario;
    scenario.writeDocument("custom_questions.json", kOwnBank);
    const fs::path notes = scenario.folder() / "notes.txt";
    writeFile(notes, "Shopping: bread, milk\n");
    const fs::path csv = scenario.folder() / "numri.csv";
    writeFile(csv, kCsv);
    const Trace trace = scenario.run(
        "net off\nwait 100\nalert OK\ntap Ads.close\ndrop " + csv.string() + "\n" +
        "alert OK\ntap HomeScreen.choose_subject\nwait 300\ntap HomeScreen.subject_custom\n"
        "wait 300\nalert OK\ndrop " +
        notes.string() + "\nalert OK\n");
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "drop"}, {"taken", false}}), 1u);  // on the home screen
    EXPECT_EQ(count(trace, {{"ev", "alert"}, {"title", "Brainlure"}, {"message", kWhereToDrop}}),
              1u);
    EXPECT_EQ(count(trace, {{"ev", "alert"},
                            {"message",
                             "No questions were added from notes.txt: the format cannot be "
                             "told from the content."}}),
              1u)
        << describe(trace);
    EXPECT_EQ(scenario.readDocument("custom_questions.json"), kOwnBank);
}

// Wherever else a file is dropped - a subject screen, a round, an overlay - the player is told
// where to drop it, and nothing is imported.
TEST(DroppedFiles, EveryOtherScreenSaysWhereToDropAFile) {
    Scenario scenario;
    scenario.writeDocument("custom_questions.json", kOwnBank);
    const fs::path csv = scenario.folder() / "numri.csv";
    writeFile(csv, kCsv);
    const std::string drop = "drop " + csv.string() + "\nalert OK\n";
    const Trace trace = scenario.run(
        "net off\nwait 100\nalert OK\ntap Ads.close\ntap HomeScreen.options\nwait 400\n" + drop +
        "tap OptionsView.done\nwait 400\ntap HomeScreen.choose_subject\nwait 300\n"
        "tap HomeScreen.subject_maths\nwait 300\nalert OK\n" +
        drop + "tap MathView.start\nwait 4000\n" + drop);
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "drop"}, {"taken", false}}), 3u) << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "alert"}, {"message", kWhereToDrop}}), 3u) << describe(trace);
    EXPECT_EQ(scenario.readDocument("custom_questions.json"), kOwnBank);
}

}  // namespace
}  // namespace brainlure::testing
