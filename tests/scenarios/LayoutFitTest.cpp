// Where things are drawn, as the headless game reports it: the home screen's subject list and
// logo, and long texts (a 60-character Maltese name, own questions and answers at the editor's
// limits and beyond) kept inside their plates, cards and the screen on phones and tablets.

#include <gtest/gtest.h>

#include <map>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {

using Json = nlohmann::json;

const std::string kLongName = "Marija Ġużeppina Ħabib Żammit-Ċaruana ta' Għargħur u Xagħra.";

struct Box {
    float left, top, right, bottom;
    bool visible;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "[" << b.left << ", " << b.top << " - " << b.right << ", " << b.bottom << "]";
}

bool inside(const Box& inner, const Box& outer) {
    constexpr float kRounding = 0.5f;
    return inner.left >= outer.left - kRounding && inner.top >= outer.top - kRounding &&
           inner.right <= outer.right + kRounding && inner.bottom <= outer.bottom + kRounding;
}

bool overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Runs the script with a `get` of every control named, and gives where each one was drawn.
std::map<std::string, Box> drawnBoxes(Scenario& scenario, std::string script,
                                      const std::vector<std::string>& names,
                                      const std::vector<std::string>& options) {
    for (const std::string& name : names) script += "get " + name + "\n";
    const Trace trace = scenario.run(script, options);
    EXPECT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    std::map<std::string, Box> boxes;
    for (const auto& event : select(trace, {{"ev", "get"}})) {
        const auto& r = event["drawn"];
        const float x = r[0], y = r[1], w = r[2], h = r[3];
        boxes[event["name"]] = {x, y, x + w, y + h, event["visible"]};
    }
    EXPECT_EQ(boxes.size(), names.size()) << describe(trace);
    return boxes;
}

// Each named box ends above the next one begins, on the screen shape `shape` names.
void expectStackedTopToBottom(const std::map<std::string, Box>& boxes,
                              const std::vector<std::string>& topToBottom,
                              const std::string& shape) {
    for (std::size_t k = 0; k + 1 < topToBottom.size(); ++k) {
        const Box upper = boxes.at(topToBottom[k]);
        const Box lower = boxes.at(topToBottom[k + 1]);
        EXPECT_LE(upper.bottom, lower.top) << shape << " " << topToBottom[k] << " " << upper
                                           << " above " << topToBottom[k + 1] << " " << lower;
    }
}

Box screenOf(int width, int height) {
    return {0, 0, static_cast<float>(width), static_cast<float>(height), true};
}

const std::string kToSubjects =
    "net off\n"
    "wait 100\n"
    "alert OK\n"
    "tap Ads.close\n"
    "tap HomeScreen.choose_subject\n"
    "wait 400\n";

// On a full-height phone the first four rows, buttons and labels, are in view without
// scrolling; History's row lies below the list's visible height.
TEST(HomeLayout, OnlyTheHistoryRowLiesBelowTheSubjectList) {
    const std::vector<std::string> subjects{"maths",    "custom",  "maltese",  "english", "biology",
                                            "accounts", "physics", "religion", "history"};
    std::vector<std::string> names;
    for (const std::string& subject : subjects) {
        names.push_back("HomeScreen.subject_" + subject);
        names.push_back("HomeScreen.subject_" + subject + "_label");
    }
    Scenario scenario;
    const auto boxes = drawnBoxes(scenario, kToSubjects, names, {"--size", "640x1136"});
    for (const auto& [name, box] : boxes) {
        const bool history = name.find("history") != std::string::npos;
        EXPECT_EQ(box.visible, !history) << name << " " << box;
    }
}

// Below 1136 units of height the logo is drawn at 85 %, and on a short screen (960 or less) at
// a further 97 % of that.
TEST(HomeLayout, TheLogoOfAShortScreenIsDrawnAtTheShortScreensScale) {
    Scenario full;
    const auto tall = drawnBoxes(full, "net off\nwait 100\nalert OK\ntap Ads.close\n",
                                 {"HomeScreen.logo"}, {"--size", "640x1136"});
    Scenario shortScreen;
    const auto low = drawnBoxes(shortScreen, "net off\nwait 100\nalert OK\ntap Ads.close\n",
                                {"HomeScreen.logo"}, {"--size", "640x960"});
    const Box a = tall.at("HomeScreen.logo");
    const Box b = low.at("HomeScreen.logo");
    EXPECT_NEAR((b.bottom - b.top) / (a.bottom - a.top), 0.85f * 0.97f, 0.005f);
    EXPECT_NEAR((b.right - b.left) / (a.right - a.left), 0.85f * 0.97f, 0.005f);
}

struct SubjectScreen {
    const char* name;
    const char* model;
    int width;
    int height;
    const char* button;
    const char* screen;
};

void PrintTo(const SubjectScreen& c, std::ostream* out) {
    *out << c.name;
}

class NamePlate : public ::testing::TestWithParam<SubjectScreen> {};

// A long name stays on its plate, and the plate on the screen, clear of the picture frame above
// it and the score circle below it; the custom screen of a tablet places the name lower, and
// draws its neighbours smaller to leave it room.
TEST_P(NamePlate, KeepsALongNameClearOfTheFrameAndTheScoreCircle) {
    const SubjectScreen& c = GetParam();
    std::vector<std::string> options = {"--size",
                                        std::to_string(c.width) + "x" + std::to_string(c.height)};
    if (*c.model) options.insert(options.end(), {"--model", c.model});
    const std::string screen = c.screen;
    for (const std::string& name : {kLongName, std::string()}) {
        SCOPED_TRACE(name.empty() ? "no name" : name);
        std::string script = kToSubjects + "tap HomeScreen." + c.button + "\nwait 400\nalert OK\n";
        if (!name.empty()) script = "pref id_user " + Json(name).dump() + "\n" + script;
        Scenario scenario;
        const auto boxes = drawnBoxes(scenario, script,
                                      {screen + ".name", screen + ".name_plate",
                                       screen + ".picture_frame", screen + ".score_circle"},
                                      options);
        const Box plate = boxes.at(screen + ".name_plate");
        const Box text = boxes.at(screen + ".name");
        // The text's box is as wide as the room it is given; its lines are centred on the plate.
        EXPECT_TRUE(text.top >= plate.top && text.bottom <= plate.bottom) << text << plate;
        EXPECT_TRUE(inside(text, screenOf(c.width, c.height))) << text;
        EXPECT_TRUE(inside(plate, screenOf(c.width, c.height))) << plate;
        EXPECT_FALSE(overlap(plate, boxes.at(screen + ".score_circle"))) << plate;
        EXPECT_FALSE(overlap(plate, boxes.at(screen + ".picture_frame"))) << plate;
        // A name of one line is drawn at a readable size, however close its neighbours are.
        if (name.empty()) {
            EXPECT_GE(text.bottom - text.top, 0.04f * c.height) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, NamePlate,
    ::testing::Values(SubjectScreen{"Phone", "", 640, 1136, "subject_maths", "MathView"},
                      SubjectScreen{"ShortPhone", "", 640, 960, "subject_maltese", "MalteseView"},
                      SubjectScreen{"TabletCustom", "iPad", 768, 1024, "subject_custom",
                                    "CustomView"},
                      SubjectScreen{"Tablet", "iPad", 768, 1024, "subject_english", "EnglishView"}),
    [](const ::testing::TestParamInfo<SubjectScreen>& info) { return info.param.name; });

// Two own questions as long as the editor allows (150 characters, 100 per answer) and one far
// longer, each with answers to match.
std::string longCustomBank() {
    const std::string question =
        "Which Maltese village, famous for its parish feast and its fireworks, celebrates Santa "
        "Marija on 15 August each year with band marches and a long procession?";
    const std::string answer =
        "Ħaż-Żebbuġ, Għargħur and Xagħra are lovely villages whose feasts bring crowds every "
        "summer evening";
    Json file = Json::object();
    const char* stems[] = {"answers_custom", "answers2_custom", "answers3_custom",
                           "answers4_custom"};
    for (const std::size_t length : {std::size_t{150}, std::size_t{149}, std::size_t{400}}) {
        std::string text = question;
        while (text.size() < length) text += " " + question;
        file["cat1_custom"].push_back(text.substr(0, length));
        for (int k = 0; k < 4; ++k) {
            std::string option = std::string("ABCD").substr(k, 1) + ": " + answer;
            while (option.size() < length) option += " " + answer;
            file[stems[k]].push_back(option.substr(0, length == 400 ? 300 : 100));
        }
        file["correctanswer_custom"].push_back(file["answers_custom"].back());
    }
    return file.dump();
}

// Own questions and answers of any length stay on their cards, and the question above the
// answers; the pause panel keeps a long name on the screen, in the room it has.
TEST(CustomRound, KeepsLongQuestionsAnswersAndNamesInsideTheirPlaces) {
    std::string script = "pref id_user " + Json(kLongName).dump() + "\n" + kToSubjects +
                         "tap HomeScreen.subject_custom\nwait 400\nalert OK\n"
                         "tap CustomView.start\nwait 4500\n";
    // The three questions in turn, whatever order the round draws them in.
    for (int question = 0; question < 3; ++question) {
        for (int k = 1; k <= 4; ++k) {
            script += "get Game_View.answer" + std::to_string(k) + "\nget Game_View.answer" +
                      std::to_string(k) + "_text\n";
        }
        script += "get Game_View.question\ntap-correct\nwait 100\n";
    }
    Scenario round;
    round.writeDocument("custom_questions.json", longCustomBank());
    const Trace trace = round.run(script, {"--size", "640x1136"});
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    const auto gets = select(trace, {{"ev", "get"}});
    ASSERT_EQ(gets.size(), 27u) << describe(trace);
    auto boxOf = [](const TraceEvent& event) {
        const auto& r = event["drawn"];
        const float x = r[0], y = r[1], w = r[2], h = r[3];
        return Box{x, y, x + w, y + h, event["visible"]};
    };
    for (std::size_t at = 0; at < gets.size(); at += 9) {
        for (std::size_t k = 0; k < 4; ++k) {
            const Box card = boxOf(gets[at + 2 * k]);
            const Box text = boxOf(gets[at + 2 * k + 1]);
            EXPECT_TRUE(inside(text, card)) << gets[at + 2 * k + 1]["text"] << " " << text;
        }
        // The first two questions fit above the answers without scrolling.
        const Box question = boxOf(gets[at + 8]);
        const std::string text = gets[at + 8]["text"];
        if (text.size() < 200) {
            EXPECT_LE(question.bottom, boxOf(gets[at]).top) << question;
        }
    }

    Scenario paused;
    paused.writeDocument("custom_questions.json", longCustomBank());
    const auto boxes = drawnBoxes(paused,
                                  "pref id_user " + Json(kLongName).dump() + "\n" + kToSubjects +
                                      "tap HomeScreen.subject_custom\nwait 400\nalert OK\n"
                                      "tap CustomView.start\nwait 4500\ntap Game_View.pause\n"
                                      "wait 1000\n",
                                  {"Game_View.player_name"}, {"--size", "640x1136"});
    const Box name = boxes.at("Game_View.player_name");
    EXPECT_TRUE(inside(name, screenOf(640, 1136))) << name;
    // It keeps to its own band between the logo and the title.
    EXPECT_LE(name.bottom - name.top, 0.075f * 1136 + 1) << name;
}

// A tall phone, a short one, a tablet and the smallest window.
const std::vector<std::vector<std::string>> kPhonesTabletAndSmallest = {
    {"--size", "640x1136"},
    {"--size", "640x960"},
    {"--size", "768x1024", "--model", "iPad"},
    {"--size", "360x480"},
};

// The main page's logo, score circle, choose-your-subject button and options row lie apart,
// top to bottom, on every shape the game fills, a 3:4 phone's among them.
TEST(HomeLayout, StacksTheLogoTheScoreAndTheButtonsApart) {
    auto shapes = kPhonesTabletAndSmallest;
    shapes.push_back({"--size", "768x1024"});
    const std::vector<std::string> topToBottom{"HomeScreen.logo", "HomeScreen.score_circle",
                                               "HomeScreen.choose_subject", "HomeScreen.options"};
    for (const auto& options : shapes) {
        Scenario scenario;
        const auto boxes = drawnBoxes(scenario, "net off\nwait 100\nalert OK\ntap Ads.close\n",
                                      topToBottom, options);
        expectStackedTopToBottom(boxes, topToBottom, options[1]);
    }
}

// The question list shows the start of each own question inside its row, on two lines at
// most, however long the question.
TEST(QuestionList, KeepsEachQuestionInsideItsRow) {
    Json bank = Json::parse(longCustomBank());
    // Two lines in the row: longer than a line, shorter than two.
    bank["cat1_custom"][1] = "Which planet is the largest in our solar system of eight planets?";
    std::vector<std::string> names;
    for (int row = 1; row <= 3; ++row) {
        names.push_back("View_Questions_View.row_" + std::to_string(row));
        names.push_back("View_Questions_View.row_text_" + std::to_string(row));
    }
    for (const char* size : {"640x1136", "360x480"}) {
        Scenario scenario;
        scenario.writeDocument("custom_questions.json", bank.dump());
        const auto boxes = drawnBoxes(scenario,
                                      kToSubjects +
                                          "tap HomeScreen.subject_custom\nwait 400\nalert OK\n"
                                          "tap CustomView.questions\nwait 400\n",
                                      names, {"--size", size});
        for (int row = 1; row <= 3; ++row) {
            const Box card = boxes.at("View_Questions_View.row_" + std::to_string(row));
            const Box text = boxes.at("View_Questions_View.row_text_" + std::to_string(row));
            EXPECT_TRUE(inside(text, card))
                << size << " row " << row << " " << text << " in " << card;
        }
    }
}

// The bar under the question list keeps a long name, spaced or not, on itself and clear of the
// add button, at a size that can still be read.
TEST(QuestionList, KeepsALongNameReadableInTheBar) {
    for (const std::string& name : {kLongName, std::string(50, 'W')}) {
        for (const char* size : {"640x1136", "360x480"}) {
            Scenario scenario;
            const auto boxes =
                drawnBoxes(scenario,
                           "pref id_user " + Json(name).dump() + "\n" + kToSubjects +
                               "tap HomeScreen.subject_custom\nwait 400\nalert OK\n"
                               "tap CustomView.questions\nwait 400\n",
                           {"View_Questions_View.bar", "View_Questions_View.player_name",
                            "View_Questions_View.add"},
                           {"--size", size});
            const Box bar = boxes.at("View_Questions_View.bar");
            const Box text = boxes.at("View_Questions_View.player_name");
            EXPECT_TRUE(inside(text, bar)) << size << " " << name << " " << text << " in " << bar;
            EXPECT_FALSE(overlap(text, boxes.at("View_Questions_View.add"))) << size << " " << name;
            EXPECT_GE(text.bottom - text.top, 0.3f * (bar.bottom - bar.top))
                << size << " " << name << " is drawn too small to read: " << text;
        }
    }
}

// The pause panel's logo, the player's name and the title lie apart, top to bottom, above the
// first (veiled) answer card, and the panel buttons above the keys' hint, on every shape.
TEST(PausePanel, StacksLogoNameAndTitleAboveTheAnswers) {
    for (const auto& options : kPhonesTabletAndSmallest) {
        Scenario scenario;
        const auto boxes =
            drawnBoxes(scenario,
                       "pref id_user \"Alex Camilleri\"\n" + kToSubjects +
                           "tap HomeScreen.subject_maths\nwait 400\nalert OK\n"
                           "tap MathView.start\nwait 4500\ntap Game_View.pause\nwait 1000\n",
                       {"Game_View.logo", "Game_View.player_name", "Game_View.pause_title",
                        "Game_View.answer1", "Game_View.pause", "Game_View.home", "Game_View.keys"},
                       options);
        expectStackedTopToBottom(boxes,
                                 {"Game_View.pause", "Game_View.logo", "Game_View.player_name",
                                  "Game_View.pause_title", "Game_View.answer1"},
                                 options[1]);
        for (const char* name : {"Game_View.logo", "Game_View.player_name", "Game_View.pause_title",
                                 "Game_View.keys"}) {
            EXPECT_TRUE(boxes.at(name).visible) << options[1] << " " << name;
        }
        EXPECT_LE(boxes.at("Game_View.home").bottom, boxes.at("Game_View.keys").top) << options[1];
    }
}

// The leaderboard card shows a long name whole, inside the screen.
TEST(LeaderboardCard, KeepsALongNameOnTheScreen) {
    Scenario scenario;
    scenario.cachePicture("\xFF\xD8\xFF picture");
    const auto boxes = drawnBoxes(scenario,
                                  "pref id_user " + Json(kLongName).dump() +
                                      "\nnet off\nwait 100\ntap Ads.close\n"
                                      "tap HomeScreen.leaderboard\nwait 400\n",
                                  {"InfoView.player_name"}, {"--size", "640x1136"});
    const Box name = boxes.at("InfoView.player_name");
    EXPECT_TRUE(inside(name, screenOf(640, 1136))) << name;
    EXPECT_TRUE(name.visible);
}

// The full-screen advert's headline and subline each stay on one line inside its card, on
// phones, tablets and the smallest window.
TEST(FullscreenAdvert, KeepsItsTextsInsideItsCard) {
    for (const auto& options : kPhonesTabletAndSmallest) {
        Scenario scenario;
        const auto boxes = drawnBoxes(scenario, "net off\nwait 100\nalert OK\n",
                                      {"Ads.card", "Ads.headline", "Ads.subline"}, options);
        const Box card = boxes.at("Ads.card");
        for (const char* name : {"Ads.headline", "Ads.subline"}) {
            EXPECT_TRUE(inside(boxes.at(name), card))
                << options[1] << " " << name << " " << boxes.at(name) << " in " << card;
        }
        EXPECT_FALSE(overlap(boxes.at("Ads.headline"), boxes.at("Ads.subline"))) << options[1];
    }
}

// An alert's buttons keep their labels inside them, on one line, on phones, tablets and the
// smallest window: the custom subject's "ADD QUESTIONS" is the longest.
TEST(AlertBox, KeepsEachButtonsLabelInsideIt) {
    const Json oneQuestion = {{"cat1_custom", {"Liema hija l-akbar gżira?"}},
                              {"answers_custom", {"Malta"}},
                              {"answers2_custom", {"Għawdex"}},
                              {"answers3_custom", {"Kemmuna"}},
                              {"answers4_custom", {"Filfla"}},
                              {"correctanswer_custom", {"Malta"}}};
    for (const auto& options : kPhonesTabletAndSmallest) {
        Scenario scenario;
        scenario.writeDocument("custom_questions.json", oneQuestion.dump());
        const auto boxes = drawnBoxes(
            scenario,
            kToSubjects +
                "tap HomeScreen.subject_custom\nwait 400\nalert OK\n"
                "tap CustomView.start\nwait 100\n",
            {"Alert.card", "Alert.OK", "Alert.label_1", "Alert.ADD QUESTIONS", "Alert.label_2"},
            options);
        const Box card = boxes.at("Alert.card");
        for (const auto& [button, label] :
             {std::pair{"Alert.OK", "Alert.label_1"}, {"Alert.ADD QUESTIONS", "Alert.label_2"}}) {
            const Box buttonBox = boxes.at(button);
            const Box labelBox = boxes.at(label);
            EXPECT_TRUE(inside(buttonBox, card)) << options[1] << " " << button << " " << buttonBox;
            EXPECT_TRUE(inside(labelBox, buttonBox))
                << options[1] << " " << label << " " << labelBox << " in " << buttonBox;
            EXPECT_LE(labelBox.bottom - labelBox.top, 0.5f * (buttonBox.bottom - buttonBox.top))
                << options[1] << " " << label << " is on more than one line";
        }
        EXPECT_FALSE(overlap(boxes.at("Alert.label_1"), boxes.at("Alert.label_2"))) << options[1];
    }
}

}  // namespace
}  // namespace brainlure::testing
