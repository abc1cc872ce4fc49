#pragma once

#include <array>
#include <filesystem>
#include <optional>

#include "engine/display/Image.h"
#include "engine/display/Text.h"
#include "engine/stage/Screen.h"
#include "game/quiz/QuizRound.h"

namespace brainlure {

struct Services;
class Button;
class ScrollView;
class TextBox;

// The screen on which a quiz round is played: the intro, the question and its four answer
// buttons, the counters and the countdown, the pause panel and the end panel with the best
// score. Built afresh for every round; it owns the round and draws what the round reports.
class Game_View final : public Screen, private RoundListener {
public:
    explicit Game_View(Services& services);
    ~Game_View() override;

    void build() override;
    bool onFileDropped(const std::filesystem::path& file) override;
    void shown() override;
    // 1 to 4 answer like the four buttons and P pauses, with the same rules.
    bool onKey(const KeyEvent& event) override;
    std::optional<std::string> automationQuery(std::string_view question) const override;

private:
    // RoundListener
    void questionChanged(const Question& question) override;
    void countsChanged(int correct, int wrong) override;
    void ticked(int shown) override;
    void answered(bool correct) override;
    void playStarted() override;
    void paused() override;
    void resumed() override;
    void bankUsedUp() override;
    void ended(int bestScore) override;

    void buildBackground();
    void buildPlayArea();
    void buildTopBar();
    void buildPanels();
    void buildIntro();
    // Keeps the pause panel's logo, name and title apart and above the first answer card.
    void stackPausePanel();
    void runIntro();
    void showPanelButtons();
    void hidePanelButtons();
    void askToQuit();
    void openLeaderboard();
    void onBack();

    Services& services_;
    QuizRound round_;

    // Elements, bottom to top.
    Image* endPanel_ = nullptr;
    ScrollView* questionArea_ = nullptr;
    Text* questionText_ = nullptr;
    TextBox* questionBox_ = nullptr;  // on "iPhone OS", a read-only native-looking text box
    std::array<Button*, 4> answerButtons_{};
    std::array<Text*, 4> optionTexts_{};
    Button* pauseButton_ = nullptr;
    Group* correctCounter_ = nullptr;
    Group* wrongCounter_ = nullptr;
    Text* correctCount_ = nullptr;
    Text* wrongCount_ = nullptr;
    Group* timeCircle_ = nullptr;
    Image* timeRing_ = nullptr;
    Text* timeFigure_ = nullptr;
    Image* subjectCircle_ = nullptr;
    Text* highScoreLabel_ = nullptr;
    Text* highScore_ = nullptr;
    Image* veil_ = nullptr;
    Button* resumeArea_ = nullptr;
    Group* intro_ = nullptr;
    std::array<Image*, 4> ellipses_{};
    Image* greenPink_ = nullptr;
    Image* pinkBlue_ = nullptr;
    Image* startText_ = nullptr;
    Image* logo_ = nullptr;
    Text* playerName_ = nullptr;
    Text* pauseTitle_ = nullptr;
    Text* keysHint_ = nullptr;               // none on phones and tablets
    std::array<Button*, 3> panelButtons_{};  // home, share, leaderboard

    bool timeDrawn_ = false;
    float panelButtonsRestY_ = 0;
    float panelButtonsWaitY_ = 0;
};

}  // namespace brainlure
