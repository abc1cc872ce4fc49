#include "game/home/HomeScreen.h"

#include <algorithm>
#include <array>

#include "engine/display/Image.h"
#include "engine/display/Text.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/PageStrip.h"
#include "engine/widgets/ScrollView.h"
#include "game/app/Conventions.h"
#include "game/app/Screens.h"
#include "game/app/Services.h"
#include "game/custom/DroppedFile.h"
#include "game/home/BankDownloads.h"
#include "game/social/PlayerIdentity.h"
#include "game/state/Keys.h"
#include "game/state/Subjects.h"

namespace brainlure {
namespace {

// The subject page lies this many screen widths to the right of the main page.
constexpr float kPageSpacing = 1.5625f;
constexpr TimeMs kPageSlideMs = 200;

// The subject grid: five rows of two, each a button drawn at 80 % with its label below.
struct GridCell {
    int row;
    int column;
    const char* button;
    const char* pressed;
    const char* label;
    const char* control;
    const char* subject;
};

constexpr std::array<GridCell, 9> kGrid{{
    {0, 0, "envelop3.png", "envelop3_over.png", "Math_text.png", "subject_maths", "Maths"},
    {0, 1, "envelope5.png", "envelope5_over.png", "Custom_text.png", "subject_custom", "Custom"},
    {1, 0, "envelop1.png", "envelop1_over.png", "Maltese_text.png", "subject_maltese", "Maltese"},
    {1, 1, "envelop2.png", "envelop2_over.png", "English_text.png", "subject_english", "English"},
    {2, 0, "envelope5_orange.png", "envelope5_orange_over.png", "biology_text.png", "subject_biology", "Biology"},
    {2, 1, "envelop1_blue.png", "envelop1_blue_over.png", "accounts_text.png", "subject_accounts", "Accounts"},
    {3, 0, "envelop1_red.png", "envelop1_red_over.png", "Physics_text.png", "subject_physics", "Physics"},
    {3, 1, "envelop4.png", "envelop4_over.png", "Religion_text.png", "subject_religion", "Religion"},
    {4, 0, "envelop_history.png", "envelop_history_over.png", "history_text.png", "subject_history", "History"},
}};

constexpr const char* kHomeReminder = "Brush up on your academic skills!";

}  // namespace

HomeScreen::HomeScreen(Services& services) : services_(services), view_(std::make_shared<View>()) {}

HomeScreen::~HomeScreen() = default;

std::int64_t HomeScreen::overallScore(const Services& services) {
    std::int64_t sum = 0;
    for (const Subject& subject : allSubjects()) {
        if (subject.builtIn) sum += services.prefs.number(subject.bestScoreKey).value_or(0);
    }
    return sum;
}

void HomeScreen::build() {
    const bool pictureCached = hasCachedPicture(services_.files);
    // 1. Without a picture, every report that the social web host is reachable logs in.
    if (!pictureCached) reachabilityWatch_ = services_.social.watchAndLogIn(LoginVariant::Home);
    // 2. The full-screen advert.
    if (services_.prefs.isTrue(keys::kAdsActive)) {
        services_.adverts.startSession(services_.config.advertAppId(services_.system.platformName()));
        services_.adverts.showFullscreen();
    }
    // 3. And a log-in at once.
    if (!pictureCached) services_.social.logIn(LoginVariant::Home);
    // 4. Both pages, the fixed row and the more-games link (made whatever the switch holds).
    auto& background = root().add<Image>("background.png");
    background.anchor = {0, 0};
    background.stretchTo({layout().visibleWidth(), layout().visibleHeight()});
    auto& strip = root().add<PageStrip>(Size{layout().visibleWidth(), layout().visibleHeight()}, 2,
                                        layout().visibleWidth() * kPageSpacing);
    strip.anchor = {0, 0};
    strip.moveTo(0, 0);
    view_->strip = &strip;
    buildMainPage();
    buildSubjectPage();
    buildBottomRow();
    services_.adverts.createMoreGamesLink();
    // 5. The overall score.
    const std::int64_t overall = overallScore(services_);
    services_.prefs.save(keys::kOverallScore, overall);
    view_->score->setText(std::to_string(overall));
    // 6. The per-frame update.
    startFrameUpdate();
    // 7. The home reminder.
    if (services_.prefs.isTrue(keys::kPushNotifications)) scheduleHomeReminder();
    // 8. The back key closes the app.
    installBackHandler([this] { services_.system.requestClose(); }, BackStep::LeavesTheGame);
    // 9. The banks.
    startBankDownloads(services_);
}

void HomeScreen::shown() { services_.stage.discard(screens::kInfo); }

void HomeScreen::hidden() {
    // Leaving the home screen stops its reachability watch; nothing else stops.
    reachabilityWatch_.cancel();
}

void HomeScreen::buildMainPage() {
    const Layout& l = layout();
    Group& page = view_->strip->page(0);
    // Where the main page's parts sit: on a full-height screen, and on a short one (at most
    // 960 units of height, tablets among them), where everything is drawn a little smaller.
    struct Placement {
        float logoY, circleY, circleScale, chooseY, dividerY, buttonsY;
    };
    const Placement at = l.isShort() ? Placement{0.135f, 0.372f, 0.8f, 0.56f, 0.675f, 0.76f}
                                     : Placement{0.145f, 0.4f, 1.0f, 0.585f, 0.68f, 0.76f};

    // Below the shortest phone's 960 units (a 3:4 screen, the smallest window shows 853) the
    // logo and the score circle shrink with the height, so that they stay apart.
    const float belowShortest = std::min(1.0f, l.visibleHeight() / 960.0f);
    auto& logo = page.add<Image>("logo.png");
    float logoScale = l.isBelowFullHeight() ? 0.85f : 1.0f;
    if (l.isShort()) logoScale *= 0.97f;
    logo.setScale(logoScale * belowShortest);
    logo.moveTo(l.x(0.5f), l.y(at.logoY));
    logo.setName("logo");

    auto& circle = page.add<Image>("average_score_circle.png");
    circle.setScale(at.circleScale * belowShortest);
    circle.moveTo(l.x(0.5f), l.y(at.circleY));
    circle.setName("score_circle");
    const float scoreShift = (l.isShort() || l.isTablet()) ? -l.x(0.01f) : 0;
    auto& score = page.add<Text>("0", FontSpec{43, true}, colors::white);
    score.moveTo(l.x(0.5f) + scoreShift, l.y(at.circleY));
    score.setName("score");
    view_->score = &score;

    auto& choose = page.add<Button>(ButtonImages{"purple_brain.png", "purple_brain_over.png"});
    choose.setScale(1.2f);
    choose.moveTo(l.x(0.5f), l.y(at.chooseY));
    choose.setName("choose_subject");
    choose.onRelease = [this] {
        view_->strip->slideTo(1, kPageSlideMs);
        playClick(services_);
    };
    // Over the button, but touches go through to it.
    auto& caption = page.add<Image>("chooseyoursubject_centurygothic.png");
    caption.setScale(1.2f);
    caption.moveTo(l.x(0.5f), l.y(at.chooseY));

    auto& divider = page.add<Image>("initialmenu_line.png");
    divider.moveTo(l.x(0.5f), l.y(at.dividerY));

    auto& options = page.add<Button>(ButtonImages{"OPTIONS.png", "OPTIONS_over.png"});
    options.moveTo(l.x(0.27f), l.y(at.buttonsY));
    options.setName("options");
    options.onRelease = [this] {
        services_.stage.showOverlay(screens::kOptions, Effect::FromBottom, transition::kOverlay);
        playClick(services_);
    };

    auto& moreGames = page.add<Button>(ButtonImages{"moregames_over.png", "More_Games.png"});
    moreGames.moveTo(l.x(0.73f), l.y(at.buttonsY));
    moreGames.setName("more_games");
    moreGames.visible = services_.prefs.isTrue(keys::kAdsActive);
    moreGames.onRelease = [this] {
        services_.adverts.openMoreGames();
        playClick(services_);
    };
    view_->moreGames = &moreGames;
}

void HomeScreen::buildSubjectPage() {
    const Layout& l = layout();
    const bool tablet = l.isTablet();
    Group& page = view_->strip->page(1);

    auto& title = page.add<Image>("ChooseYourSubjects_text.png");
    title.moveTo(l.x(0.56f), l.y(0.065f));

    auto& back = page.add<Button>(ButtonImages{"thin_arrrow_secondpage.png", "thin_arrrow_secondpage_over.png"});
    back.xScale = 0.7f;
    back.yScale = 0.6f;
    back.moveTo(l.x(0.09f), l.y(0.065f));
    back.setName("back_arrow");
    back.onRelease = [this] {
        view_->strip->slideTo(0, kPageSlideMs);
        services_.prefs.save(keys::kChangeScene, 0);
        playClick(services_);
    };

    // The grid scrolls vertically only; History's row lies below the list's visible height.
    const float listTop = l.y(0.125f);
    const float listHeight = l.y(tablet ? 0.66f : 0.70f);
    auto& list = page.add<ScrollView>(Size{l.visibleWidth(), listHeight}, ScrollAxes::Vertical);
    list.anchor = {0, 0};
    list.moveTo(0, listTop);
    list.setScrollBarShown(true);
    list.onTouchPhase = [&console = services_.console](ScrollPhase phase) {
        switch (phase) {
            case ScrollPhase::Began:
                console.line("Scroll view was touched");
                break;
            case ScrollPhase::Moved:
                console.line("Scroll view was moved");
                break;
            case ScrollPhase::Ended:
                console.line("Scroll view was released");
                break;
        }
    };
    list.onLimitReached = [&console = services_.console](ScrollLimit limit) {
        static constexpr const char* kLines[] = {"Reached top limit", "Reached bottom limit",
                                                 "Reached left limit", "Reached right limit"};
        console.line(kLines[static_cast<int>(limit)]);
    };

    // On a full-height phone the first four rows, labels and all, lie inside the list's
    // visible height and History's row below it; the labels are drawn smaller to make room.
    const bool fullHeightPhone = !tablet && !l.isShort();
    const float rowSpacing = l.y(tablet ? 0.31f : l.isShort() ? 0.27f : 0.176f);
    const float firstRow = l.y(tablet ? 0.14f : l.isShort() ? 0.105f : 0.0757f);
    const float labelBelow = l.y(tablet ? 0.15f : l.isShort() ? 0.113f : 0.0855f);
    const float labelScale = fullHeightPhone ? 0.62f : 1.0f;
    for (const GridCell& cell : kGrid) {
        const Subject& subject = subjectNamed(cell.subject);
        const float x = l.x(cell.column == 0 ? 0.28f : 0.72f);
        const float y = firstRow + rowSpacing * static_cast<float>(cell.row);

        auto& button = list.add<Button>(ButtonImages{cell.button, cell.pressed});
        button.setScale(0.8f);
        button.moveTo(x, y);
        button.setName(cell.control);
        button.onRelease = [this, screen = std::string(subject.screen), number = subject.number] {
            openSubject(screen, number);
        };

        const bool history = subject.name == "History";
        auto& label = list.add<Image>(cell.label);
        label.setScale(labelScale * (history ? 1.2f : 1.0f));
        const float lower = (l.isShort() && !history) ? l.y(0.01f) : 0;
        label.moveTo(x, y + labelBelow + lower);
        label.setName(std::string(cell.control) + "_label");
    }

    auto& line = page.add<Image>("white_line_leaderboard.png");
    line.moveTo(l.x(0.5f), tablet ? l.y(0.833f) : listTop + listHeight);
}

void HomeScreen::buildBottomRow() {
    const Layout& l = layout();
    const float scale = l.isShort() ? 0.85f : 1.0f;
    struct Fixed {
        const char* normal;
        const char* pressed;
        const char* name;
        float x;
    };
    const std::array<Fixed, 3> row{{{"leaderboard_bubble.png", "leaderboard_bubble_over.png", "leaderboard", 0.2f},
                                    {"bubble_facebook.png", "bubble_facebook_over.png", "share", 0.5f},
                                    {"bubble_question.png", "bubble_question_over.png", "about", 0.8f}}};
    std::array<Button*, 3> buttons{};
    for (std::size_t i = 0; i < row.size(); ++i) {
        auto& button = root().add<Button>(ButtonImages{row[i].normal, row[i].pressed});
        button.setScale(scale);
        button.moveTo(l.x(row[i].x), l.y(0.92f));
        button.setName(row[i].name);
        buttons[i] = &button;
    }
    buttons[0]->onRelease = [this] {
        pictureGate(services_, LoginVariant::Home, "Leaderboards requires a internet connection", [this] {
            services_.stage.showOverlay(screens::kInfo, Effect::FromBottom, transition::kOverlay);
        });
        playClick(services_);
    };
    // The share button makes no click.
    buttons[1]->onRelease = [this] { services_.social.postPicture(); };
    buttons[2]->onRelease = [this] {
        services_.stage.showOverlay(screens::kAbout, Effect::FromBottom, transition::kOverlay);
        playClick(services_);
    };
}

void HomeScreen::startFrameUpdate() {
    // Owned by the app: it goes on while other screens are in front, and after this screen is
    // gone it still keeps the overall score current.
    std::weak_ptr<View> view = view_;
    services_.appScope.keep(services_.engine.scheduler().everyFrame([&services = services_, view] {
        const std::int64_t overall = overallScore(services);
        // Saved only when the sum changes: readers of the key see the same value either way.
        if (services.prefs.number(keys::kOverallScore) != overall) {
            services.prefs.save(keys::kOverallScore, overall);
        }
        const auto shown = view.lock();
        if (!shown) return;
        shown->score->setText(std::to_string(overall));
        if (services.prefs.number(keys::kChangeScene) == 1 &&
            (shown->strip->currentPage() != 1 || !shown->strip->isResting())) {
            shown->strip->setPage(1);
        }
        shown->moreGames->visible = services.prefs.isTrue(keys::kAdsActive);
    }));
}

void HomeScreen::scheduleHomeReminder() {
    LocalNotification reminder;
    reminder.afterSeconds = 18000;
    reminder.alert = kHomeReminder;
    reminder.badge = 0;
    reminder.sound = "alarm.caf";
    reminder.data = {{"msg", "Academic Skills"}};
    services_.notifications.schedule(reminder);
    // One more handler at every build; each sets the badge to 0 when a local notification
    // arrives while the game runs. Remote notifications are ignored.
    services_.appScope.keep(services_.notifications.listen([&services = services_](const NotificationEvent& event) {
        if (event.local) services.notifications.setBadge(0);
    }));
    services_.notifications.setBadge(0);
}

void HomeScreen::openSubject(const std::string& screen, int number) {
    auto open = [this, screen, number] {
        services_.stage.goTo(screen, Effect::SlideLeft, transition::kToSubject);
        services_.prefs.save(keys::kSubject, number);
    };
    if (services_.system.platformName() == "iPhone OS") {
        pictureGate(services_, LoginVariant::Home, "You must be connected to the Internet to access subjects.", open);
    } else {
        open();
    }
    playClick(services_);
}

bool HomeScreen::onFileDropped(const std::filesystem::path&) {
    return tellWhereToDrop(services_);
}

}  // namespace brainlure
