// The game screen through the headless game: a whole round played with small banks of our own,
// its sounds, vibration, counters, time figure, end panel and saved best score, the way home,
// and what the keyboard, the back key and app suspension do in each phase of a round.

#include <gtest/gtest.h>

#include <set>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {

using Json = nlohmann::json;

// A bank file of `count` questions "Question 1" ... whose options are "Option A1" to
// "Option D1" ...; the correct answer is always the third option.
std::string bankFile(const std::string& ending, int count) {
    Json file = Json::object();
    const char* stems[] = {"answers", "answers2", "answers3", "answers4"};
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        file["cat1" + ending].push_back("Question " + n);
        for (int k = 0; k < 4; ++k) {
            file[stems[k] + ending].push_back(std::string("Option ") + "ABCD"[k] + n);
        }
        file["correctanswer" + ending].push_back("Option C" + n);
    }
    return file.dump();
}

// From the first start to the game screen of a subject, with the network off so the bank
// written into the documents folder stays as it is. The game screen is built by the last tap.
std::string toGameScreen(const std::string& subjectButton, const std::string& screen,
                         const std::string& before = "") {
    return "net off\n" + before +
           "wait 100\n"
           "alert OK\n"
           "tap Ads.close\n"
           "tap HomeScreen.choose_subject\n"
           "wait 600\n"
           "tap HomeScreen." +
           subjectButton +
           "\n"
           "wait 400\n"
           "alert OK\n"
           "tap " +
           screen + ".start\n";
}

// The `get` events of one control, in order.
std::vector<TraceEvent> gets(const Trace& trace, const std::string& control) {
    return select(trace, {{"ev", "get"}, {"name", "Game_View." + control}});
}

std::size_t indexOf(const Trace& trace, const TraceEvent& pattern, std::size_t from = 0) {
    for (std::size_t i = from; i < trace.size(); ++i) {
        if (matches(trace[i], pattern)) return i;
    }
    return trace.size();
}

// The full screens built and not discarded by the end of the run.
std::set<std::string> screensKept(const Trace& trace) {
    std::set<std::string> kept;
    for (const auto& event : trace) {
        if (event.value("ev", "") != "screen" || event.value("kind", "") != "full") continue;
        if (event["action"] == "built") kept.insert(event["name"].get<std::string>());
        if (event["action"] == "discarded") kept.erase(event["name"].get<std::string>());
    }
    return kept;
}

TEST(QuizScreen, AWholeRoundFromTheFirstQuestionToTheHomeScreen) {
    struct Case {
        const char* name;
        const char* subjectButton;
        const char* screen;
        const char* file;
        const char* ending;
        const char* bestKey;
        int questions;  // both banks end after the second answer
        bool soundEffects;
        std::optional<int> storedBest;
        const char* bestShown;
    };
    const Case cases[] = {
        {"Maths with sound effects", "subject_maths", "MathView", "math_questions.json", "_math",
         "mathscore", 3, true, std::nullopt, "1"},
        {"Maths without sound effects", "subject_maths", "MathView", "math_questions.json", "_math",
         "mathscore", 3, false, std::nullopt, "1"},
        {"Maths under a higher best", "subject_maths", "MathView", "math_questions.json", "_math",
         "mathscore", 3, true, 5, "5"},
        {"the own questions", "subject_custom", "CustomView", "custom_questions.json", "_custom",
         "customscore", 2, true, std::nullopt, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        scenario.writeDocument(c.file, bankFile(c.ending, c.questions));
        std::string before =
            std::string("pref sound_effects ") + (c.soundEffects ? "true" : "false") + "\n";
        if (c.storedBest) {
            before += "pref " + std::string(c.bestKey) + " " + std::to_string(*c.storedBest) + "\n";
        }
        const Trace trace = scenario.run(toGameScreen(c.subjectButton, c.screen, before) +
                                         // In play, before the first tick.
                                         "wait 3200\n"
                                         "get Game_View.time\n"
                                         "get Game_View.question\n"
                                         "get Game_View.answer3\n"
                                         // Just after the tick that showed 60.
                                         "wait 1000\n"
                                         "get Game_View.time\n"
                                         "tap-correct\n"
                                         "get Game_View.correct_count\n"
                                         "get Game_View.time\n"
                                         // The countdown restarted with the answer.
                                         "wait 1000\n"
                                         "get Game_View.time\n"
                                         "get Game_View.question\n"
                                         "tap-wrong\n"
                                         "get Game_View.wrong_count\n"
                                         "get Game_View.correct_count\n"
                                         "alert OK\n"
                                         "wait 1000\n"
                                         "get Game_View.high_score\n"
                                         "get Game_View.pause\n"
                                         "get Game_View.question\n"
                                         "prefs\n"
                                         "tap Game_View.home\n"
                                         "alert YES\n"
                                         "wait 400\n"
                                         "get HomeScreen.subject_maths\n");
        ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);

        const auto time = gets(trace, "time");
        ASSERT_EQ(time.size(), 4u);
        EXPECT_FALSE(time[0]["visible"]) << "no figure before the first tick";
        EXPECT_EQ(time[1]["text"], "60");
        EXPECT_EQ(time[2]["text"], "60") << "the figure changes only on a tick";
        EXPECT_EQ(time[3]["text"], "62");

        const auto question = gets(trace, "question");
        ASSERT_EQ(question.size(), 3u);
        EXPECT_TRUE(question[0]["visible"]);
        EXPECT_EQ(question[0]["text"].get<std::string>().rfind("Question ", 0), 0u);
        EXPECT_NE(question[1]["text"], question[0]["text"]) << "the next question replaces it";
        EXPECT_FALSE(question[2]["visible"]) << "hidden on the end panel";
        const auto option = gets(trace, "answer3");
        ASSERT_EQ(option.size(), 1u);
        EXPECT_TRUE(option[0]["enabled"]);

        EXPECT_EQ(gets(trace, "correct_count").at(0)["text"], "1");
        EXPECT_EQ(gets(trace, "correct_count").at(1)["text"], "1");
        EXPECT_EQ(gets(trace, "wrong_count").at(0)["text"], "1");

        // The right answer's sound, the wrong one's sound and vibration; sounds only when on.
        const std::size_t rightSounds =
            count(trace, {{"ev", "sound"}, {"channel", 2}, {"file", "correct_sound.mp3"}});
        const std::size_t wrongSounds =
            count(trace, {{"ev", "sound"}, {"channel", 3}, {"file", "incorrect_sound.mp3"}});
        EXPECT_EQ(rightSounds, c.soundEffects ? 1u : 0u);
        EXPECT_EQ(wrongSounds, c.soundEffects ? 1u : 0u);
        EXPECT_EQ(count(trace, {{"ev", "sound"}, {"channel", 1}}) > 0, c.soundEffects);
        EXPECT_EQ(count(trace, {{"ev", "sound"}, {"channel", 2}}), rightSounds);
        EXPECT_EQ(count(trace, {{"ev", "sound"}, {"channel", 3}}), wrongSounds);
        EXPECT_EQ(count(trace, {{"ev", "vibrate"}}), 1u);

        // The bank ran short with the second answer, not before.
        const std::size_t usedUp =
            indexOf(trace, {{"ev", "alert"},
                            {"title", "Thinkarc"},
                            {"message", "You have answered all available questions!"},
                            {"buttons", {"OK"}}});
        ASSERT_LT(usedUp, trace.size()) << describe(trace);
        EXPECT_GT(usedUp,
                  indexOf(trace, {{"ev", "get"}, {"name", "Game_View.time"}, {"text", "62"}}));

        // The end panel shows the best, which is already saved when it is higher.
        const auto best = gets(trace, "high_score");
        ASSERT_EQ(best.size(), 1u);
        EXPECT_EQ(best[0]["text"], c.bestShown);
        EXPECT_TRUE(best[0]["visible"]);
        EXPECT_FALSE(gets(trace, "pause").at(0)["visible"]);
        const auto prefs = select(trace, {{"ev", "prefs"}});
        ASSERT_EQ(prefs.size(), 1u);
        if (c.storedBest) {
            EXPECT_EQ(prefs[0]["values"][c.bestKey], *c.storedBest);
            EXPECT_EQ(count(trace, {{"ev", "pref"}, {"key", c.bestKey}, {"value", 1}}), 0u);
        } else {
            EXPECT_EQ(prefs[0]["values"][c.bestKey], 1);
            EXPECT_EQ(count(trace, {{"ev", "pref"}, {"key", c.bestKey}, {"value", 1}}), 1u);
        }

        // Home, on the subject page, with every other screen gone.
        const std::size_t yes = indexOf(trace, {{"ev", "alert-closed"}, {"button", "YES"}});
        ASSERT_LT(yes, trace.size());
        EXPECT_EQ(count(trace, {{"ev", "alert"},
                                {"title", "Thinkarc"},
                                {"message", "Are you sure you want to quit ?"},
                                {"buttons", {"YES", "NO"}}}),
                  1u);
        EXPECT_LT(indexOf(trace, {{"ev", "pref"}, {"key", "changescene"}, {"value", 1}}, yes),
                  trace.size());
        EXPECT_LT(
            indexOf(trace, {{"ev", "screen"}, {"name", "HomeScreen"}, {"action", "shown"}}, yes),
            trace.size());
        EXPECT_EQ(screensKept(trace), (std::set<std::string>{"HomeScreen"}));
        const auto subjectButton =
            select(trace, {{"ev", "get"}, {"name", "HomeScreen.subject_maths"}});
        ASSERT_EQ(subjectButton.size(), 1u);
        EXPECT_TRUE(subjectButton[0]["visible"]) << "home shows its subject page";
    }
}

// What a key, a tap or the app going to the background does in each phase of a round. Every case
// is a fresh game on a Maths bank of ten questions whose correct answer is the third option.
TEST(QuizScreen, KeysBackKeyAndSuspensionInEachPhase) {
    const std::string intro = "wait 1000\n";
    const std::string early = "wait 3500\n";    // in play, before 4000 ms
    const std::string playing = "wait 4500\n";  // in play, after the first tick
    const std::string paused = playing + "tap Game_View.pause\nwait 400\n";
    const std::string ended = "wait 66000\n";  // after the time-out and the panel's arrival

    struct Case {
        const char* name;
        std::string setup;
        std::string action;
        bool questionShown;
        bool pausePanel;
        const char* correct;
        const char* wrong;
        bool quitAlert;
        std::optional<std::size_t> clicks;  // click sounds after the action, where it matters
    };
    const Case cases[] = {
        {"intro: the pause button", intro, "tap Game_View.pause", false, false, "0", "0", false, 0},
        {"intro: an answer button", intro, "tap Game_View.answer3", false, false, "0", "0", false,
         0},
        {"intro: tap-correct", intro, "tap-correct", false, false, "0", "0", false, 0},
        {"intro: key 3", intro, "key-up 3", false, false, "0", "0", false, 0},
        {"intro: key p", intro, "key-up p", false, false, "0", "0", false, 0},
        {"intro: back", intro, "back", false, false, "0", "0", false, 0},
        {"intro: suspension", intro, "suspend", false, false, "0", "0", false, 0},

        {"play: back pauses", playing, "back", false, true, "0", "0", false, 1},
        {"play: back twice pauses, then asks to quit", playing, "back\nback", false, true, "0", "0",
         true, 2},
        {"play: key p pauses", playing, "key-up p", false, true, "0", "0", false, 1},
        {"play: the pause button", playing, "tap Game_View.pause", false, true, "0", "0", false, 1},
        {"play: key 3 is the right answer", playing, "key-up 3", true, false, "1", "0", false, 0},
        {"play: key 1 is a wrong answer", playing, "key-up 1", true, false, "0", "1", false, 0},
        {"play: one press of key 4 answers once", playing, "key-down 4\nkey-up 4", true, false, "0",
         "1", false, 0},
        {"play: a key that is no answer", playing, "key-up 5\nkey-up q", true, false, "0", "0",
         false, 0},
        {"play: suspension before 4000 ms", early, "suspend", true, false, "0", "0", false, 0},
        // Its click: see the test below.
        {"play: suspension from 4000 ms", playing, "suspend", false, true, "0", "0", false,
         std::nullopt},

        {"paused: back asks to quit", paused, "back", false, true, "0", "0", true, 1},
        {"paused: the home button asks to quit", paused, "tap Game_View.home", false, true, "0",
         "0", true, 1},
        {"paused: key 3 answers nothing", paused, "key-up 3", false, true, "0", "0", false, 0},
        {"paused: key p resumes", paused, "key-up p", true, false, "0", "0", false, 1},
        {"paused: suspension and return", paused, "suspend\nresume", false, true, "0", "0", false,
         0},
        {"paused: a tap on an answer resumes and answers nothing", paused, "tap Game_View.answer3",
         true, false, "0", "0", false, 1},
        {"paused: the resume area", paused, "tap Game_View.resume", true, false, "0", "0", false,
         1},

        {"ended: back asks to quit", ended, "back", false, false, "0", "0", true, 1},
        {"ended: key 3", ended, "key-up 3", false, false, "0", "0", false, 0},
        {"ended: suspension", ended, "suspend", false, false, "0", "0", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        scenario.writeDocument("math_questions.json", bankFile("_math", 10));
        const Trace trace = scenario.run(toGameScreen("subject_maths", "MathView") + c.setup +
                                         "get Game_View.time\n" + c.action +
                                         "\n"
                                         "get Game_View.question\n"
                                         "get Game_View.player_name\n"
                                         "get Game_View.correct_count\n"
                                         "get Game_View.wrong_count\n"
                                         // A paused countdown shows no further tick.
                                         "wait 1500\n"
                                         "get Game_View.time\n");
        ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
        const std::size_t marker = indexOf(trace, {{"ev", "get"}, {"name", "Game_View.time"}});
        ASSERT_LT(marker, trace.size());
        const Trace after(trace.begin() + static_cast<long>(marker) + 1, trace.end());

        EXPECT_EQ(gets(after, "question").at(0)["visible"], c.questionShown);
        const auto name = gets(after, "player_name").at(0);
        EXPECT_EQ(name["visible"], c.pausePanel);
        if (c.pausePanel) {
            EXPECT_EQ(name["text"], "Username Not Available");
        }
        EXPECT_EQ(gets(after, "correct_count").at(0)["text"], c.correct);
        EXPECT_EQ(gets(after, "wrong_count").at(0)["text"], c.wrong);
        EXPECT_EQ(count(after, {{"ev", "alert"}, {"message", "Are you sure you want to quit ?"}}),
                  c.quitAlert ? 1u : 0u);
        if (c.clicks) {
            EXPECT_EQ(count(after, {{"ev", "sound"}, {"channel", 1}}), *c.clicks);
        }
        // The back key is the game screen's own in every phase: the app neither closes nor goes
        // to the platform's default.
        EXPECT_EQ(count(trace, {{"ev", "exit"}}), 0u);
        EXPECT_EQ(count(trace, {{"ev", "back-default"}}), 0u);

        const auto before = gets(trace, "time").at(0);
        const auto later = gets(after, "time").at(0);
        if (c.pausePanel) {
            EXPECT_EQ(later["text"], before["text"]) << "the countdown is frozen";
        }
    }
}

// The pause panel plays the click sound when it opens, whether the pause button or the app
// going to the background opened it.
TEST(QuizScreen, ThePausePanelOpenedByASuspensionClicksLikeThePauseButton) {
    for (const char* pause : {"tap Game_View.pause", "suspend"}) {
        SCOPED_TRACE(pause);
        Scenario scenario;
        scenario.writeDocument("math_questions.json", bankFile("_math", 10));
        const Trace trace = scenario.run(toGameScreen("subject_maths", "MathView") +
                                         "wait 4500\n"
                                         "get Game_View.time\n" +
                                         pause + "\nget Game_View.player_name\n");
        ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
        const std::size_t marker = indexOf(trace, {{"ev", "get"}, {"name", "Game_View.time"}});
        const Trace after(trace.begin() + static_cast<long>(marker) + 1, trace.end());
        ASSERT_TRUE(gets(after, "player_name").at(0)["visible"]);
        EXPECT_EQ(count(after, {{"ev", "sound"}, {"channel", 1}, {"file", "select.mp3"}}), 1u);
    }
}

}  // namespace
}  // namespace brainlure::testing
