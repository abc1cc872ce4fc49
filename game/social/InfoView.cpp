#include "game/social/InfoView.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/display/Box.h"
#include "engine/display/Image.h"
#include "engine/display/Text.h"
#include "engine/widgets/ActivityIndicator.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/ScrollView.h"
#include "game/app/Conventions.h"
#include "game/app/Services.h"
#include "game/custom/DroppedFile.h"
#include "game/home/HomeScreen.h"
#include "game/social/PlayerIdentity.h"
#include "game/state/Keys.h"

namespace brainlure {
namespace {

constexpr Color kInk = Color::rgb(0x000000);
constexpr Color kCardFill = Color::rgb(0xFFFFFF, 30);
constexpr const char* kFallbackName = "Not Available";
constexpr const char* kAdded =
    "You have been successfully connected and added to the global leaderboards.";
constexpr const char* kNotAdded = "Connection wasn't successful, please try again later.";
constexpr const char* kNoInternet = "Please Connect To The Internet";
constexpr float kBannerHeight = 0.1f;

// The eight best scores of the player card, in two rows of four.
struct CardScore {
    const char* key;
    const char* circle;
    const char* control;
};
constexpr std::array<CardScore, 8> kCardScores{{
    {"physicsscore", "score_circle_red.png", "score_physics"},
    {"maltesescore", "green_ellipse_circle.png", "score_maltese"},
    {"englishscore", "score_cicle_pink.png", "score_english"},
    {"accountsscore", "score_circle_blue.png", "score_accounts"},
    {"mathscore", "score_circle.png", "score_maths"},
    {"religionscore", "circle_greeniish.png", "score_religion"},
    {"biologyscore", "orange_cirlce.png", "score_biology"},
    {"historyscore", "yellow_circle.png", "score_history"},
}};

// Where the parts sit, as fractions of the visible height. Tablets give the card a quarter of
// the height instead of a fifth, a little lower down.
struct Placement {
    float cardTop;
    float cardHeight;
    float barCentre;
    float barHeight;
    float lineY;
    float listTop;
    float listHeight;
    float rowSpacing;  // one ranking row every this much of the height

    static Placement of(const Layout& l) {
        Placement p{};
        p.cardTop = l.isTablet() ? 0.15f : 0.125f;
        p.cardHeight = l.isTablet() ? 0.25f : 0.2f;
        p.barHeight = 0.074f;
        p.barCentre = p.cardTop + p.cardHeight + 0.01f + p.barHeight / 2;
        p.lineY = p.barCentre + p.barHeight / 2 + 0.006f;
        p.listTop = p.lineY + 0.008f;
        p.listHeight = 0.7f;
        p.rowSpacing = l.isShort() ? 0.129f : 0.108f;
        return p;
    }
};

// One row of the ranking; the automation driver reads it as "position. user - value".
class RankingRow final : public Group {
public:
    RankingRow(int position, const ScoreEntry& entry)
        : text_(std::to_string(position) + ". " + entry.user + " - " +
                std::to_string(entry.value)) {}
    std::string controlText() const override { return text_; }

private:
    std::string text_;
};

void reportFailure(Console& console, const char* call, const LeaderboardFailure& failure) {
    console.line(std::string("Leaderboard ") + call + " failed: " + failure.message + " (code " +
                 (failure.appErrorCode.empty() ? "none" : failure.appErrorCode) + ", HTTP " +
                 std::to_string(failure.httpErrorCode) + ")" +
                 (failure.details.empty() ? "" : ": " + failure.details));
}

}  // namespace

struct InfoView::View {
    explicit View(const Layout& shown) : layout(shown), at(Placement::of(shown)) {}

    // The loading state ends whatever the ranking holds, none included.
    void showRanking(const std::vector<ScoreEntry>& ranking) {
        const Layout& l = layout;
        position->setText(std::to_string(ranking.size()));
        loadingPanel->visible = false;
        loadingText->visible = false;
        spinner->stop();
        done->enabled = true;

        const float spacing = l.y(at.rowSpacing);
        const Size background{l.x(0.94f), spacing * 0.86f};
        const FontSpec numberFont{34, true};
        const FontSpec nameFont{30, false};
        for (std::size_t i = 0; i < ranking.size(); ++i) {
            const int place = static_cast<int>(i) + 1;
            auto& row = list->add<RankingRow>(place, ranking[i]);
            row.groupSize = background;
            row.moveTo(l.x(0.5f), spacing * (static_cast<float>(i) + 0.5f));
            row.setName("row_" + std::to_string(place));
            auto& card = row.add<Image>("leaderboard_score_background.png");
            card.stretchTo(background);
            auto& number = row.add<Text>(std::to_string(place), numberFont, colors::white);
            number.moveTo(-l.x(0.38f), 0);
            scaleToWidth(number, l.x(0.1f));
            auto& user = row.add<Text>(ranking[i].user, nameFont, colors::white);
            user.setAlign(TextAlign::Left);
            user.anchor = {0, 0.5f};
            user.moveTo(-l.x(0.31f), 0);
            // A long name takes a second line and a smaller font rather than leave the card.
            user.fitInto({l.x(0.52f), background.height * 0.8f}, 1);
            auto& value =
                row.add<Text>(std::to_string(ranking[i].value), numberFont, colors::white);
            value.setAlign(TextAlign::Right);
            value.anchor = {1, 0.5f};
            value.moveTo(l.x(0.43f), 0);
            scaleToWidth(value, l.x(0.2f));
        }
        // Room below the last row for the part of the list that lies past the screen's edge and
        // behind the banner, so that every row can be scrolled into view.
        const float listBottom = l.y(at.listTop + at.listHeight);
        const float hidden = std::max(0.0f, listBottom - l.visibleHeight()) + l.y(kBannerHeight);
        list->setContentSize(
            Size{l.visibleWidth(), spacing * static_cast<float>(ranking.size()) + hidden});
    }

    Layout layout;
    Placement at;
    Button* done = nullptr;
    Image* loadingPanel = nullptr;
    Image* loadingText = nullptr;
    ActivityIndicator* spinner = nullptr;
    ScrollView* list = nullptr;
    Text* position = nullptr;
};

namespace {

// Asked for only while the overlay is there to list the answer.
void requestRankings(Services& services, const std::weak_ptr<InfoView::View>& view) {
    services.leaderboard.topRankings(
        InfoView::kGame,
        [&services, view](const std::string& game, const std::vector<ScoreEntry>& ranking) {
            services.console.line("Leaderboard " + game + ": " + std::to_string(ranking.size()) +
                                  " entries");
            if (auto shown = view.lock()) shown->showRanking(ranking);
        },
        [&services, view](const LeaderboardFailure& failure) {
            reportFailure(services.console, "ranking", failure);
            if (auto shown = view.lock()) shown->done->enabled = true;
        });
}

}  // namespace

InfoView::InfoView(Services& services) : services_(services) {}

InfoView::~InfoView() = default;

void InfoView::build() {
    const Layout& l = layout();
    view_ = std::make_shared<View>(l);
    const Placement& at = view_->at;

    // 1. The background and the title.
    auto& background = root().add<Image>("background.png");
    background.anchor = {0, 0};
    background.stretchTo({l.visibleWidth(), l.visibleHeight()});
    auto& title = root().add<Image>("leaderboards_text.png");
    title.moveTo(l.x(0.4f), l.y(0.065f));

    // 2. "Done", at twice its size, disabled until the exchange with the service ends.
    auto& done = root().add<Button>(ButtonLabel{.text = "Done", .font = FontSpec{18, true}});
    done.setScale(2);
    done.moveTo(l.x(0.87f), l.y(0.065f));
    done.setName("done");
    done.enabled = false;
    done.dimsWhenDisabled = true;
    done.onRelease = [this] { close(true); };
    view_->done = &done;

    // 3. The loading state, in the middle of the part of the list above the banner.
    const float loadingY = (l.y(at.listTop) + l.y(1 - kBannerHeight)) / 2;
    auto& panel = root().add<Image>("round_rect_loading.png");
    const float room = l.y(1 - kBannerHeight) - l.y(at.listTop);
    panel.setScale(std::min(1.0f, room * 0.92f / panel.naturalSize().height));
    panel.opacity = 0.3f;
    panel.moveTo(l.x(0.5f), loadingY);
    panel.setName("loading");
    const float panelHeight = panel.naturalSize().height * panel.yScale;
    auto& loadingText = root().add<Image>("loading_scores_text.png");
    loadingText.setScale(panel.yScale);
    loadingText.moveTo(l.x(0.5f), loadingY - panelHeight * 0.22f);
    loadingText.setName("loading_text");
    auto& spinner = root().add<ActivityIndicator>(Size{100, 100});
    spinner.moveTo(l.x(0.5f), loadingY + panelHeight * 0.14f);
    spinner.setName("activity");
    spinner.start();
    view_->loadingPanel = &panel;
    view_->loadingText = &loadingText;
    view_->spinner = &spinner;

    // 4. Every report that the social web host is reachable logs in; a report that it is not
    // tells the player, whose "OK" closes the overlay.
    std::weak_ptr<View> alive = view_;
    reachabilityWatch_ = services_.social.watchAndLogIn(LoginVariant::Leaderboard, [this, alive] {
        services_.stage.alerts().show(
            {"Brainlure", kNoInternet, {"OK"}, [this, alive](std::size_t) {
                 if (alive.lock()) close(false);
             }});
    });

    // 5. The player card.
    buildPlayerCard();

    // 6. The overall score.
    const std::int64_t overall = HomeScreen::overallScore(services_);
    services_.prefs.save(keys::kOverallScore, overall);

    // 7. The banner along the bottom.
    if (services_.prefs.isTrue(keys::kAdsActive)) {
        services_.adverts.startSession(
            services_.config.advertAppId(services_.system.platformName()));
        services_.adverts.createBanner();
        services_.adverts.showBanner();
    }

    // 8. The ranking list: vertical only, no background, no scroll bar.
    auto& list =
        root().add<ScrollView>(Size{l.visibleWidth(), l.y(at.listHeight)}, ScrollAxes::Vertical);
    list.anchor = {0, 0};
    list.moveTo(0, l.y(at.listTop));
    list.setScrollBarShown(false);
    list.setName("ranking");
    view_->list = &list;

    // 9. The position bar and the separator line.
    auto& bar = root().add<Image>("position_background.png");
    bar.stretchTo({l.visibleWidth(), l.y(at.barHeight)});
    bar.moveTo(l.x(0.5f), l.y(at.barCentre));
    auto& caption = root().add<Text>("Ranked players", FontSpec{28, true}, colors::white);
    caption.setAlign(TextAlign::Left);
    caption.anchor = {0, 0.5f};
    caption.moveTo(l.x(0.06f), l.y(at.barCentre));
    auto& position = root().add<Text>("N/A", FontSpec{34, true}, colors::white);
    position.setAlign(TextAlign::Right);
    position.anchor = {1, 0.5f};
    position.moveTo(l.x(0.94f), l.y(at.barCentre));
    position.setName("position");
    view_->position = &position;
    auto& line = root().add<Image>("white_line_leaderboard.png");
    line.stretchTo({l.visibleWidth(), line.naturalSize().height});
    line.moveTo(l.x(0.5f), l.y(at.lineY));

    // 10. The exchange with the service.
    runExchange();

    // 11. The back key closes the overlay, also while "Done" is still disabled.
    installBackHandler([this] { close(true); });
}

void InfoView::buildPlayerCard() {
    const Layout& l = layout();
    const Placement& at = view_->at;
    const float top = l.y(at.cardTop);
    const float height = l.y(at.cardHeight);

    auto& card = root().add<Box>(Size{l.x(0.94f), height}, kCardFill, 28);
    card.moveTo(l.x(0.5f), top + height / 2);

    // The picture beneath its frame: the cached one, or the placeholder with an alert.
    const float side = std::min(height * 0.86f, l.x(0.3f));
    const Vec2 frameAt{l.x(0.05f) + side / 2, top + height / 2};
    const Size pictureSize{side * 0.74f, side * 0.74f};
    if (hasCachedPicture(services_.files)) {
        const std::string picture =
            services_.files.pathOf(Folder::Temporary, kProfilePicture)->string();
        services_.engine.resources().reloadImage(picture);
        auto& photo = root().add<Image>(picture);
        photo.stretchTo(pictureSize);
        photo.position = frameAt;
    } else {
        services_.stage.alerts().show(
            {"Brainlure", "Profile Image Cannot Be Downloaded", {"OK"}, {}});
        auto& placeholder = root().add<Image>("facebook_image_unknown.png");
        placeholder.stretchTo(pictureSize);
        placeholder.position = frameAt;
    }
    auto& frame = root().add<Image>("facebook_circle_leaderboards.png");
    frame.stretchTo({side, side});
    frame.position = frameAt;

    // The name, saved as "Not Available" when there is none yet.
    if (!services_.prefs.get(keys::kPlayerName))
        services_.prefs.save(keys::kPlayerName, kFallbackName);
    const float left = frameAt.x + side / 2 + l.x(0.03f);
    const float right = l.x(0.96f);
    auto& name = root().add<Text>(playerName(services_.prefs, kFallbackName),
                                  FontSpec{l.isShort() ? 26.0f : 30.0f, true}, colors::white);
    name.moveTo((left + right) / 2, top + height * 0.16f);
    name.setName("player_name");
    // Above the score circles, on two lines and smaller when it is long.
    name.fitInto({right - left, height * 0.24f}, 1);

    // The eight best scores in their subjects' circles.
    const float column = (right - left) / 4;
    const float diameter = std::min(height * 0.32f, column * 0.92f);
    for (std::size_t i = 0; i < kCardScores.size(); ++i) {
        const CardScore& score = kCardScores[i];
        const float x = left + column * (static_cast<float>(i % 4) + 0.5f);
        const float y = top + height * (i < 4 ? 0.46f : 0.79f);
        auto& circle = root().add<Image>(score.circle);
        circle.setScale(diameter / circle.naturalSize().width);
        circle.moveTo(x, y);
        auto& value =
            root().add<Text>(std::to_string(services_.prefs.number(score.key).value_or(0)),
                             FontSpec{diameter * 0.36f, true}, kInk);
        value.moveTo(x, y);
        value.setName(score.control);
        scaleToWidth(value, diameter * 0.7f);
    }
}

void InfoView::runExchange() {
    Services& services = services_;
    services.leaderboard.configure(services.config.backend.appKey,
                                   services.config.backend.secretKey.reveal());
    const std::optional<std::int64_t> first = services.prefs.number(keys::kLeaderboardFirst);
    const std::int64_t overall = services.prefs.number(keys::kOverallScore).value_or(0);
    std::weak_ptr<View> view = view_;

    if (first == 0) {
        // The first connection: the entry is created, and only then is the ranking asked for.
        // Its outcome is saved and told even when the overlay has closed meanwhile.
        services.leaderboard.submitScore(
            kGame, playerName(services.prefs, kFallbackName), overall,
            [&services, view](const std::string& game, const ScoreEntry& entry) {
                services.console.line("Leaderboard " + game + ": score submitted");
                services.prefs.save(keys::kScoreId, entry.scoreId);
                services.prefs.save(keys::kLeaderboardFirst, 1);
                if (!view.expired()) requestRankings(services, view);
                services.stage.alerts().show({"Brainlure", kAdded, {"OK"}, {}});
            },
            [&services, view](const LeaderboardFailure& failure) {
                reportFailure(services.console, "submission", failure);
                services.prefs.save(keys::kLeaderboardFirst, 0);
                if (auto shown = view.lock()) shown->done->enabled = true;
                services.stage.alerts().show({"Brainlure", kNotAdded, {"OK"}, {}});
            });
        return;
    }
    if (first == 1) {
        // A later visit: the entry takes the current score, and the ranking is asked for at
        // once, so it may still show the previous value.
        services.leaderboard.updateScore(
            services.prefs.text(keys::kScoreId).value_or(""), overall,
            [&services](const std::string& game, const ScoreEntry& entry) {
                services.console.line("Leaderboard " + game + ": score updated to " +
                                      std::to_string(entry.value));
            },
            [&services](const LeaderboardFailure& failure) {
                reportFailure(services.console, "update", failure);
            });
        requestRankings(services, view);
        return;
    }
    services.console.line(
        "Leaderboard: nothing sent, the first-connection flag holds neither 0 nor 1");
}

void InfoView::close(bool click) {
    // Once: a back key during the slide down finds nothing more to do.
    if (closing_) return;
    closing_ = true;
    services_.stage.hideOverlay(Effect::SlideDown, transition::kOverlay);
    if (services_.prefs.isTrue(keys::kAdsActive)) services_.adverts.hideBanner();
    if (click) playClick(services_);
}

bool InfoView::onFileDropped(const std::filesystem::path&) {
    return tellWhereToDrop(services_);
}

}  // namespace brainlure
