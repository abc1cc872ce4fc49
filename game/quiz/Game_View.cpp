#include "game/quiz/Game_View.h"

#include <algorithm>
#include <random>

#include "engine/widgets/Button.h"
#include "engine/widgets/ScrollView.h"
#include "engine/widgets/TextBox.h"
#include "game/app/Conventions.h"
#include "game/app/Screens.h"
#include "game/app/Services.h"
#include "game/custom/DroppedFile.h"
#include "game/social/PlayerIdentity.h"
#include "game/state/Keys.h"

namespace brainlure {
namespace {

constexpr Color kFigure = colors::white;
constexpr Color kFigureAfterCorrect = Color::rgb(0x4FC3F7);
constexpr Color kOptionText = Color::rgb(0x1E1446);
constexpr float kAnswerOpacity = 0.8f;
constexpr float kCircleTurnPerFrame = 3;  // degrees

constexpr TimeMs kLogoFadeMs = 800;
// The least room between the pause panel's top bar, logo, player's name, title and the first
// (veiled) answer card, top to bottom, in units.
constexpr float kPanelGap = 8;
constexpr TimeMs kPanelButtonsSlideMs = 300;
constexpr TimeMs kEndPanelSlideMs = 600;
constexpr TimeMs kEndRowMoveMs = 500;
constexpr TimeMs kIntroLeaveMs = 800;

// The answer buttons, top to bottom, as fractions of the visible height.
constexpr std::array<float, 4> kAnswerRows{0.515f, 0.635f, 0.755f, 0.875f};
constexpr std::array<float, 4> kAnswerRowsTablet{0.475f, 0.605f, 0.735f, 0.865f};

}  // namespace

Game_View::Game_View(Services& services)
    : services_(services),
      round_(
          services.engine.scheduler(), services.prefs,
          [&random = services.random](std::size_t n) {
              return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
          },
          *this) {
    // From the first time the game screen is made on, the screen never dims or locks.
    services_.system.keepScreenAwake(true);
}

Game_View::~Game_View() = default;

void Game_View::build() {
    buildBackground();
    buildPlayArea();
    buildTopBar();
    buildPanels();
    buildIntro();
    installBackHandler([this] { onBack(); });

    round_.build();
    runIntro();
    everyFrame([this] {
        if (round_.phase() == QuizRound::Phase::Playing) timeRing_->rotation += kCircleTurnPerFrame;
    });
}

void Game_View::shown() {
    services_.stage.discard(screens::kInfo);
}

void Game_View::buildBackground() {
    const Layout& l = layout();
    auto& background = root().add<Image>("background.png");
    background.anchor = {0, 0};
    background.stretchTo({l.visibleWidth(), l.visibleHeight()});
}

void Game_View::buildPlayArea() {
    const Layout& l = layout();
    const float questionTop = l.y(l.isBelowFullHeight() ? 0.16f : 0.15f);
    const Size questionSize{l.x(0.88f), l.y(l.isTablet() ? 0.24f : 0.29f)};

    if (services_.system.platformName() == "iPhone OS") {
        auto& box = root().add<TextBox>(questionSize, false);
        box.anchor = {0.5f, 0};
        box.moveTo(l.x(0.5f), questionTop);
        box.font = FontSpec{34, true};
        box.textColor = colors::white;
        box.align = TextAlign::Centre;
        box.refresh();
        box.setName("question");
        box.visible = false;
        questionBox_ = &box;
    } else {
        auto& area = root().add<ScrollView>(questionSize, ScrollAxes::Vertical);
        area.anchor = {0.5f, 0};
        area.moveTo(l.x(0.5f), questionTop);
        area.setScrollBarShown(true);
        auto& text = area.add<Text>("", FontSpec{34, true}, colors::white);
        // A long question is drawn smaller to fit the area; one too long even then scrolls.
        text.fitInto({questionSize.width - 24, questionSize.height - 16}, 22);
        text.anchor = {0, 0};
        text.moveTo(12, 8);
        text.setName("question");
        area.visible = false;
        questionArea_ = &area;
        questionText_ = &text;
    }

    const auto& rows = l.isTablet() ? kAnswerRowsTablet : kAnswerRows;
    for (std::size_t k = 0; k < answerButtons_.size(); ++k) {
        auto& button =
            root().add<Button>(ButtonImages{"answers_choice.png", "answers_choice_over.png"});
        button.moveTo(l.x(0.5f), l.y(rows[k]));
        button.opacity = kAnswerOpacity;
        // On a short screen the four cards are a little flatter, so they keep a gap.
        if (l.isShort()) button.yScale = 0.88f;
        button.setName("answer" + std::to_string(k + 1));
        button.enabled = false;
        const int option = static_cast<int>(k) + 1;
        button.onRelease = [this, option] { round_.answer(option); };
        auto& text = button.add<Text>("", FontSpec{28, true}, kOptionText);
        // Whatever its length, an option stays on its card: wrapped, and smaller when needed.
        text.fitInto({button.size().width * 0.86f, button.size().height * 0.8f}, 1);
        text.moveTo(button.size().width / 2, button.size().height / 2);
        text.setName("answer" + std::to_string(k + 1) + "_text");
        answerButtons_[k] = &button;
        optionTexts_[k] = &text;
    }
}

void Game_View::buildTopBar() {
    const Layout& l = layout();
    // The end panel waits above the top edge with only its lowest part showing, as the bar
    // behind the counters and the time circle.
    const float barShare = l.isBelowFullHeight() ? 0.14f : 0.125f;
    auto& panel = root().add<Image>("rectangle_categorycopy.png");
    panel.anchor = {0, 0};
    panel.stretchTo({l.visibleWidth(), l.visibleHeight()});
    panel.moveTo(0, -l.visibleHeight() * (1 - barShare));
    endPanel_ = &panel;

    const float barY = l.y(barShare / 2);
    auto& pause = root().add<Button>(ButtonImages{"pausebutton.png", "pausebutton_over.png"});
    pause.moveTo(l.x(0.1f), barY);
    pause.setName("pause");
    pause.enabled = false;
    pause.onRelease = [this] { round_.pause(); };
    pauseButton_ = &pause;

    auto counter = [&](const char* icon, const char* name, float x, Group*& group, Text*& count) {
        auto& row = root().add<Group>();
        row.moveTo(l.x(x), barY);
        auto& picture = row.add<Image>(icon);
        picture.moveTo(-28, 0);
        auto& figure = row.add<Text>("0", FontSpec{38, true}, colors::white);
        figure.anchor = {0, 0.5f};
        figure.moveTo(picture.size().width / 2 - 12, 0);
        figure.setName(name);
        group = &row;
        count = &figure;
    };
    counter("tick_game.png", "correct_count", 0.64f, correctCounter_, correctCount_);
    counter("cancel_game.png", "wrong_count", 0.84f, wrongCounter_, wrongCount_);

    auto& circle = root().add<Group>();
    circle.moveTo(l.x(0.34f), barY);
    timeRing_ = &circle.add<Image>("aroundtime_circle.png");
    auto& figure = circle.add<Text>("", FontSpec{40, true}, kFigure);
    figure.setName("time");
    figure.visible = false;
    timeCircle_ = &circle;
    timeFigure_ = &figure;
}

void Game_View::buildPanels() {
    const Layout& l = layout();
    const bool tablet = l.isTablet();
    const float scoreY = l.y(tablet ? 0.53f : 0.575f);

    // The best score sits in the subject's circle, whose centre is white.
    const Subject* subject = subjectByNumber(services_.prefs.number(keys::kSubject).value_or(0));
    auto& circle =
        root().add<Image>(std::string((subject ? *subject : subjectNamed("Maths")).circleImage));
    circle.moveTo(l.x(0.5f), scoreY);
    circle.setScale(1.5f);
    circle.visible = false;
    subjectCircle_ = &circle;

    auto& label = root().add<Text>("High Score", FontSpec{24, true}, kOptionText);
    label.moveTo(l.x(0.5f), scoreY - l.y(0.038f));
    label.visible = false;
    highScoreLabel_ = &label;
    auto& best = root().add<Text>("0", FontSpec{72, true}, kOptionText);
    best.moveTo(l.x(0.5f), scoreY + l.y(0.012f));
    best.setName("high_score");
    best.visible = false;
    highScore_ = &best;

    auto& veil = root().add<Image>("transparency_grey.png");
    veil.anchor = {0, 0};
    veil.stretchTo({l.visibleWidth(), l.visibleHeight()});
    veil.opacity = 0.8f;
    veil_ = &veil;

    // An invisible button over everything: inactive during the intro, the way back to the round
    // on the pause panel.
    auto& resume = root().add<Button>(ButtonImages{"transperency.png", "transperency.png",
                                                   Size{l.visibleWidth(), l.visibleHeight()}});
    resume.anchor = {0, 0};
    resume.moveTo(0, 0);
    resume.setName("resume");
    resume.enabled = false;
    resume.onRelease = [this] {
        playClick(services_);
        round_.resume();
    };
    resumeArea_ = &resume;

    // The logo shows on both panels; tablets draw it at 0.8 of the phone's size.
    auto& logo = root().add<Image>("logo.png");
    logo.setScale(tablet ? 0.56f : 0.7f);
    logo.moveTo(l.x(0.5f), l.y(0.25f));
    logo.setName("logo");
    logo.visible = false;
    logo_ = &logo;

    auto& name = root().add<Text>(playerName(services_.prefs, "Username Not Available"),
                                  FontSpec{40, true}, colors::white);
    name.moveTo(l.x(0.5f), l.y(0.39f));
    // Between the logo and the title, on two lines and smaller when it is long.
    name.fitInto({l.x(0.9f), l.y(0.075f)}, 1);
    name.setName("player_name");
    name.visible = false;
    playerName_ = &name;
    auto& title = root().add<Text>("The Game Is Paused", FontSpec{34, false}, colors::white);
    title.moveTo(l.x(0.5f), l.y(0.445f));
    title.setName("pause_title");
    title.visible = false;
    pauseTitle_ = &title;
    stackPausePanel();
    // Where a keyboard is at hand, the panel says which keys lead on.
    const std::string platform = services_.system.platformName();
    auto& keys = root().add<Text>("P, Space or Return: resume    Esc: quit", FontSpec{24, false},
                                  colors::white);
    keys.moveTo(l.x(0.5f), l.y(0.94f));  // below the panel buttons
    keys.setName("keys");
    keys.visible = false;
    keysHint_ = platform == "Android" || platform == "iPhone OS" ? nullptr : &keys;

    // Side by side, waiting below the bottom edge until a panel opens.
    panelButtonsRestY_ = l.y(tablet ? 0.79f : 0.82f);
    panelButtonsWaitY_ = l.visibleHeight() + l.y(tablet ? 0.2f : 0.12f);
    const std::array<ButtonImages, 3> images{
        {{"bubble_home.png", "bubble_home_over.png"},
         {"bubble_facebook.png", "bubble_facebook_over.png"},
         {"leaderboard_bubble.png", "leaderboard_bubble_over.png"}}};
    const std::array<const char*, 3> names{"home", "share", "leaderboard"};
    const std::array<float, 3> columns{0.22f, 0.5f, 0.78f};
    for (std::size_t i = 0; i < panelButtons_.size(); ++i) {
        auto& button = root().add<Button>(images[i]);
        button.moveTo(l.x(columns[i]), panelButtonsWaitY_);
        button.setName(names[i]);
        button.visible = false;
        panelButtons_[i] = &button;
    }
    panelButtons_[0]->onRelease = [this] {
        playClick(services_);
        askToQuit();
    };
    panelButtons_[1]->onRelease = [this] { services_.social.postPicture(); };
    panelButtons_[2]->onRelease = [this] {
        openLeaderboard();
        playClick(services_);
    };
}

void Game_View::stackPausePanel() {
    auto bottomOf = [](const Node& node) {
        const Rect box = node.contentBounds();
        return box.y + box.height;
    };
    auto liftAbove = [&](Node& node, float limit) {
        const float below = bottomOf(node) - limit;
        if (below > 0) node.position.y -= below;
    };
    // Bottom up, where the screen is short of room (a tablet's answers start higher): the title
    // clears the first answer card, the name the title.
    liftAbove(*pauseTitle_, answerButtons_[0]->contentBounds().y - kPanelGap);
    liftAbove(*playerName_, pauseTitle_->contentBounds().y - kPanelGap);
    // The logo rises and, where even that is not enough, is drawn smaller, so that it lies
    // between the top bar and the name.
    Image& logo = *logo_;
    const float roomTop = bottomOf(*endPanel_) + kPanelGap;
    const float roomBottom = playerName_->contentBounds().y - kPanelGap;
    if (bottomOf(logo) <= roomBottom) return;
    const float height = logo.contentBounds().height;
    const float room = std::max(roomBottom - roomTop, 0.0f);
    if (height > room && height > 0) logo.setScale(logo.xScale * room / height);
    liftAbove(logo, roomBottom);
}

void Game_View::buildIntro() {
    const Layout& l = layout();
    auto& intro = root().add<Group>();
    intro.moveTo(l.x(0.5f), l.y(0.5f));
    intro_ = &intro;
    auto image = [&](const char* file, float scale) -> Image& {
        auto& picture = intro.add<Image>(file);
        picture.setScale(scale);
        picture.visible = false;
        return picture;
    };
    ellipses_[0] = &image("Ellipse1ye.png", 2.0f);
    ellipses_[0]->visible = true;
    greenPink_ = &image("green_pink.png", 1.0f);
    ellipses_[1] = &image("greenellipse.png", 0.75f);
    pinkBlue_ = &image("pink_blue.png", 1.0f);
    ellipses_[2] = &image("ellipse_blue.png", 0.5f);
    ellipses_[3] = &image("ellipse_brown.png", 0.25f);
    startText_ = &image("start_text.png", 1.0f);
}

void Game_View::runIntro() {
    auto shrink = [this](Image& ellipse, float to, TimeMs duration) {
        tween(ellipse, {.xScale = to, .yScale = to}, duration, Easing::InOutQuad);
    };
    shrink(*ellipses_[0], 1.0f, 300);
    after(300, [this, shrink] {
        ellipses_[1]->visible = true;
        greenPink_->visible = true;
        shrink(*ellipses_[1], 0.375f, 400);
    });
    after(700, [this, shrink] {
        ellipses_[1]->visible = false;
        ellipses_[2]->visible = true;
        pinkBlue_->visible = true;
        shrink(*ellipses_[2], 0.25f, 400);
    });
    after(1100, [this, shrink] {
        ellipses_[2]->visible = false;
        ellipses_[3]->visible = true;
        shrink(*ellipses_[3], 0.0f, 800);
    });
    after(1900, [this] { startText_->visible = true; });
    after(QuizRound::kPlayStartsAt, [this] {
        tween(*intro_, {.y = intro_->position.y + layout().visibleHeight()}, kIntroLeaveMs,
              Easing::InQuad, [this] {
                  intro_->visible = false;
                  // The pause panel may already be up: then the veil and resume area stay.
                  if (round_.phase() != QuizRound::Phase::Paused) {
                      veil_->visible = false;
                      resumeArea_->visible = false;
                  }
              });
    });
}

// --- what the round reports

void Game_View::questionChanged(const Question& question) {
    if (questionBox_) {
        questionBox_->setText(question.text);
    } else {
        questionText_->setText(question.text);
        questionArea_->scrollTo({0, 0});
    }
    for (std::size_t k = 0; k < optionTexts_.size(); ++k)
        optionTexts_[k]->setText(question.options[k]);
}

void Game_View::countsChanged(int correct, int wrong) {
    correctCount_->setText(std::to_string(correct));
    wrongCount_->setText(std::to_string(wrong));
}

void Game_View::ticked(int shown) {
    timeDrawn_ = true;
    timeFigure_->visible = true;
    timeFigure_->setText(std::to_string(shown));
    timeFigure_->color = kFigure;
}

void Game_View::answered(bool correct) {
    if (correct) {
        playEffect(services_, sound::kCorrectChannel, sound::kCorrect);
        if (timeDrawn_) timeFigure_->color = kFigureAfterCorrect;
    } else {
        services_.system.vibrate();
        playEffect(services_, sound::kWrongChannel, sound::kWrong);
    }
}

void Game_View::playStarted() {
    if (questionBox_) questionBox_->visible = true;
    if (questionArea_) questionArea_->visible = true;
    for (Button* button : answerButtons_) button->enabled = true;
    pauseButton_->enabled = true;
    // Only from play start does the screen listen for the app going to the background.
    scope().keep(services_.stage.appSuspended.connect([this] { round_.appSuspended(); }));
}

void Game_View::paused() {
    // The panel clicks as it opens, however it was opened (button, key or suspension).
    playClick(services_);
    if (questionBox_) questionBox_->visible = false;
    if (questionArea_) questionArea_->visible = false;
    pauseButton_->enabled = false;
    for (Button* button : answerButtons_) button->enabled = false;
    veil_->visible = true;
    veil_->opacity = 1;
    resumeArea_->visible = true;
    resumeArea_->enabled = true;
    logo_->visible = true;
    logo_->opacity = 0;
    tween(*logo_, {.opacity = 1}, kLogoFadeMs, Easing::Linear);
    playerName_->visible = true;
    pauseTitle_->visible = true;
    if (keysHint_) keysHint_->visible = true;
    showPanelButtons();
}

void Game_View::resumed() {
    if (questionBox_) questionBox_->visible = true;
    if (questionArea_) questionArea_->visible = true;
    veil_->visible = false;
    logo_->visible = false;
    playerName_->visible = false;
    pauseTitle_->visible = false;
    if (keysHint_) keysHint_->visible = false;
    resumeArea_->visible = false;
    resumeArea_->enabled = false;
    hidePanelButtons();
    pauseButton_->enabled = true;
    for (Button* button : answerButtons_) button->enabled = true;
}

void Game_View::bankUsedUp() {
    services_.stage.alerts().show(
        {"Thinkarc", "You have answered all available questions!", {"OK"}, {}});
}

void Game_View::ended(int bestScore) {
    const Layout& l = layout();
    if (questionBox_) questionBox_->visible = false;
    if (questionArea_) questionArea_->visible = false;
    for (Button* button : answerButtons_) button->enabled = false;
    resumeArea_->enabled = false;
    pauseButton_->visible = false;

    const float rowY = l.y(0.165f);
    tween(*correctCounter_, {.x = l.x(0.38f), .y = rowY}, kEndRowMoveMs);
    tween(*wrongCounter_, {.x = l.x(0.62f), .y = rowY}, kEndRowMoveMs);
    tween(*timeCircle_, {.x = l.x(0.5f)}, kEndRowMoveMs);
    subjectCircle_->visible = true;
    highScore_->setText(std::to_string(bestScore));
    tween(*endPanel_, {.y = 0}, kEndPanelSlideMs, Easing::OutQuad, [this] {
        highScoreLabel_->visible = true;
        highScore_->visible = true;
        showPanelButtons();
        // Lower than on the pause panel: the counters' row is above it now.
        logo_->position.y = layout().y(layout().isTablet() ? 0.3f : 0.34f);
        logo_->visible = true;
        logo_->opacity = 0;
        tween(*logo_, {.opacity = 1}, kLogoFadeMs, Easing::Linear);
    });
}

// --- panels and controls

void Game_View::showPanelButtons() {
    for (Button* button : panelButtons_) {
        button->visible = true;
        button->position.y = panelButtonsWaitY_;
        tween(*button, {.y = panelButtonsRestY_}, kPanelButtonsSlideMs, Easing::OutQuad);
    }
}

void Game_View::hidePanelButtons() {
    for (Button* button : panelButtons_) {
        button->position.y = panelButtonsWaitY_;
        button->visible = false;
    }
}

void Game_View::askToQuit() {
    services_.stage.alerts().show(
        {"Thinkarc", "Are you sure you want to quit ?", {"YES", "NO"}, [this](std::size_t button) {
             playClick(services_);
             if (button != 0) return;
             // The screen's own back handler must not outlive it.
             services_.stage.onPhysicalButoonPress.forget(this);
             round_.quit();
             services_.stage.goTo(screens::kHome, Effect::CrossFade, transition::kQuitToHome);
             services_.stage.discardAllExceptCurrent();
         }});
}

void Game_View::openLeaderboard() {
    pictureGate(services_, LoginVariant::Game,
                "Leaderboards requires an active connection to facebook.", [this] {
                    services_.stage.showOverlay(screens::kInfo, Effect::FromBottom,
                                                transition::kOverlay);
                });
}

void Game_View::onBack() {
    // The game screen's back key: during play it pauses, as the pause button does; on the pause
    // or end panel it asks whether to quit. It stays the screen's back key while it is shown.
    installBackHandler([this] { onBack(); });
    switch (round_.phase()) {
        case QuizRound::Phase::Playing:
            round_.pause();
            break;
        case QuizRound::Phase::Paused:
        case QuizRound::Phase::Ended:
            playClick(services_);
            askToQuit();
            break;
        case QuizRound::Phase::Intro:
            break;
    }
}

bool Game_View::onKey(const KeyEvent& event) {
    if (event.down) return false;
    // On the pause panel P, Space and Return resume, as a tap on the panel does.
    const bool resumeKey =
        event.key == Key::Return ||
        (event.key == Key::Character && (event.character == U'p' || event.character == U' '));
    if (resumeKey && round_.phase() == QuizRound::Phase::Paused) {
        resumeArea_->onRelease();
        return true;
    }
    if (event.key != Key::Character) return false;
    if (event.character >= U'1' && event.character <= U'4') {
        const int option = static_cast<int>(event.character - U'0');
        if (answerButtons_[static_cast<std::size_t>(option - 1)]->isEnabledInTree())
            round_.answer(option);
        return true;
    }
    if (event.character == U'p' && round_.phase() == QuizRound::Phase::Playing) {
        round_.pause();
        return true;
    }
    return false;
}

std::optional<std::string> Game_View::automationQuery(std::string_view question) const {
    if (question != "tap-correct" && question != "tap-wrong") return std::nullopt;
    const auto option = round_.optionThatIs(question == "tap-correct");
    if (!option) return std::nullopt;
    return "Game_View.answer" + std::to_string(*option);
}

bool Game_View::onFileDropped(const std::filesystem::path&) {
    return tellWhereToDrop(services_);
}

}  // namespace brainlure
