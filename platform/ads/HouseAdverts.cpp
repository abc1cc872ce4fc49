/*
 * Builds the game's own adverts from ordinary scene nodes on the stage's advert layer. Each advert
 * is a named group, and later calls find it again by that name, since no node pointer is kept. The
 * full-screen advert and the pop-up are built anew for each showing and removed on closing, while
 * the banner is built once and then only switched between visible and hidden. Positions come from
 * the visible layout at the moment of building. The buttons' callbacks hold this object's pointer,
 * so it must outlive the adverts it has put up.
 */
#include "platform/ads/HouseAdverts.h"

#include <algorithm>
#include <array>
#include <functional>

#include "engine/display/Box.h"
#include "engine/display/Image.h"
#include "engine/display/Text.h"
#include "engine/stage/Stage.h"
#include "engine/widgets/Button.h"

namespace brainlure {
namespace {

constexpr Color kBackdrop = Color::rgb(0x0B0726, 235);
constexpr Color kCard = Color::rgb(0x24185C);
constexpr Color kAccent = Color::rgb(0xFFC93C);
constexpr Color kBanner = Color::rgb(0x2D1F73);
constexpr Color kSoftWhite = Color::rgb(0xE9E4FF);

// Takes every touch that reaches it, so nothing beneath a full-screen advert can be touched.
class Blocker final : public Box {
public:
    using Box::Box;
    bool acceptsTouches() const override { return true; }
    bool onTouch(const TouchEvent&) override { return true; }
};

// A round button with a label in the advert's style.
ButtonLabel pill(std::string text, Size size, Color fill, Color textColor) {
    // The radius of half the height rounds the ends completely, so a 64 by 64 size gives a circle;
    // the font follows the height as well, 76 giving 34.2.
    return ButtonLabel{.text = std::move(text),
                       .font = FontSpec{size.height * 0.45f, true},
                       .color = textColor,
                       .plate = fill,
                       .size = size,
                       .cornerRadius = size.height / 2};
}

struct Subject {
    const char* button;
    const char* label;
};

// Listed in reading order for a grid of two rows of four. A ninth entry would start a third row at
// 0.91 of the card's height, on top of the play button at 0.895.
constexpr std::array<Subject, 8> kSubjects{{
    {"envelop3.png", "Maths"},
    {"envelop2.png", "English"},
    {"envelop4.png", "Religion"},
    {"envelop1_red.png", "Physics"},
    {"envelop1.png", "Maltese"},
    {"envelope5_orange.png", "Biology"},
    {"envelop1_blue.png", "Accounts"},
    {"envelop_history.png", "History"},
}};

// The full-screen advert's texts keep this far from the card's sides; a line box of this many
// times the font size holds one line and not two.
constexpr float kTextMargin = 24;
constexpr float kOneLine = 1.6f;

constexpr std::array<const char*, 4> kTips{{
    "A correct answer buys you three more seconds while the clock is under 60!",
    "Write your own questions in the Custom subject and practise them.",
    "Your overall score is the sum of your best scores in all eight subjects.",
    "Set a study reminder in the options so you never miss a practice.",
}};

}  // namespace

HouseAdverts::HouseAdverts(Stage& stage, System& system, std::string moreGamesUrl)
    : stage_(stage), system_(system), moreGamesUrl_(std::move(moreGamesUrl)) {}

// Keeps a copy, as the view may not outlast the call. An empty id leaves sessionStarted false, and
// no advert here waits for a session.
void HouseAdverts::startSession(std::string_view appId) {
    appId_ = std::string(appId);
}

void HouseAdverts::close(const std::string& name) {
    Group& layer = stage_.advertLayer();
    if (Node* node = layer.findByName(name)) layer.remove(*node);
}

void HouseAdverts::showFullscreen() {
    // A second showing replaces the first; otherwise two groups would share the name, and one
    // close would leave the other blocking the screen.
    close("fullscreen");
    const Layout& layout = stage_.layout();
    const float width = layout.visibleWidth();
    const float height = layout.visibleHeight();

    auto& advert = stage_.advertLayer().add<Group>();
    advert.setName("fullscreen");
    auto& backdrop = advert.add<Blocker>(Size{width, height}, kBackdrop);
    backdrop.anchor = {0, 0};

    const float cardWidth = width * 0.86f;
    const float cardHeight = height * 0.72f;
    auto& card = advert.add<Box>(Size{cardWidth, cardHeight}, kCard, 36);
    card.moveTo(width / 2, height * 0.5f);
    card.setName("card");
    // The card is centred, so this is its upper edge, and the rows below are fractions of its
    // height from here: a visible height of 1000 gives a card of 720, a top of 140 and the logo at
    // 255.2.
    const float top = height * 0.5f - cardHeight / 2;

    auto& logo = advert.add<Image>("logo.png");
    logo.setScale(0.6f);
    logo.moveTo(width / 2, top + cardHeight * 0.16f);

    // Each on one line inside the card, in a smaller font where the card is narrow.
    const float lineWidth = cardWidth - 2 * kTextMargin;
    auto& headline =
        advert.add<Text>("Nine subjects. Sixty seconds.", FontSpec{34, true}, colors::white);
    headline.fitInto({lineWidth, 34 * kOneLine}, 16);
    headline.moveTo(width / 2, top + cardHeight * 0.33f);
    headline.setName("headline");
    auto& subline = advert.add<Text>("How far can you go today?", FontSpec{26, false}, kSoftWhite);
    subline.fitInto({lineWidth, 26 * kOneLine}, 14);
    subline.moveTo(width / 2, top + cardHeight * 0.39f);
    subline.setName("subline");

    for (std::size_t i = 0; i < kSubjects.size(); ++i) {
        // Subtracting 1.5 centres the four columns on the card. Index 5 falls in column 1 of row
        // 1, which puts it 0.11 card widths left of the centre and 0.72 of the card's height down.
        const float column = static_cast<float>(i % 4);
        const float row = static_cast<float>(i / 4);
        const float x = width / 2 + (column - 1.5f) * cardWidth * 0.22f;
        const float y = top + cardHeight * (0.53f + row * 0.19f);
        auto& icon = advert.add<Image>(kSubjects[i].button);
        icon.setScale(0.42f);
        icon.moveTo(x, y);
        auto& name = advert.add<Text>(kSubjects[i].label, FontSpec{18, true}, kSoftWhite);
        name.moveTo(x, y + cardHeight * 0.085f);
    }

    auto& play = advert.add<Button>(pill("Play now", Size{cardWidth * 0.6f, 76}, kAccent, kCard));
    play.onRelease = [this] { close("fullscreen"); };
    play.setName("play");
    play.moveTo(width / 2, top + cardHeight * 0.895f);

    auto& closeButton =
        advert.add<Button>(pill("\u00D7", Size{64, 64}, Color::rgb(0xFFFFFF, 40), colors::white));
    closeButton.onRelease = [this] { close("fullscreen"); };
    closeButton.setName("close");
    closeButton.moveTo(width / 2 + cardWidth / 2 - 52, top + 52);
}

void HouseAdverts::showPopup() {
    close("popup");
    const Layout& layout = stage_.layout();
    const float width = layout.visibleWidth();
    const float height = layout.visibleHeight();
    const float cardWidth = width * 0.78f;

    auto& popup = stage_.advertLayer().add<Group>();
    popup.setName("popup");
    // The group's origin is the card's centre, so the parts are placed by offsets from it: the
    // card spans -125 to 125, and the button centred at 70 ends at 100.
    popup.moveTo(width / 2, height * 0.42f);
    auto& card = popup.add<Blocker>(Size{cardWidth, 250}, kCard, 30);
    card.moveTo(0, 0);
    card.border = kAccent;
    card.borderWidth = 3;

    auto& title = popup.add<Text>("Brainlure tip", FontSpec{28, true}, kAccent);
    title.moveTo(0, -85);
    auto& tip = popup.add<Text>(kTips[static_cast<std::size_t>(tipIndex_) % kTips.size()],
                                FontSpec{24, false}, colors::white);
    // Moves on at each showing, not at closing, and wraps from 3 to 0. The count lives only in
    // this object, so a new one starts at the first tip.
    tipIndex_ = (tipIndex_ + 1) % static_cast<int>(kTips.size());
    tip.setWrapWidth(cardWidth - 60);
    tip.moveTo(0, -5);

    auto& ok = popup.add<Button>(pill("Got it", Size{180, 60}, kAccent, kCard));
    ok.onRelease = [this] { close("popup"); };
    ok.setName("close_popup");
    ok.moveTo(0, 70);
}

void HouseAdverts::createBanner() {
    // An existing banner keeps its visibility, so a repeated call does not hide one that is
    // showing.
    if (stage_.advertLayer().findByName("banner")) return;
    const Layout& layout = stage_.layout();
    const float width = layout.visibleWidth();
    const float height = layout.visibleHeight() * 0.1f;

    auto& banner = stage_.advertLayer().add<Group>();
    banner.setName("banner");
    banner.visible = false;
    banner.moveTo(0, layout.visibleHeight() - height);
    auto& strip = banner.add<Blocker>(Size{width, height}, kBanner);
    strip.anchor = {0, 0};
    auto& edge = banner.add<Box>(Size{width, 3}, kAccent);
    edge.anchor = {0, 0};
    auto& icon = banner.add<Image>("envelope5.png");
    // Brings the icon to 0.8 of the strip's height: a strip of 96 and an image of 128 give 0.6.
    // The lower bound of 1 avoids dividing by zero when the image has no height.
    icon.setScale(height * 0.8f / std::max(icon.size().height, 1.0f));
    icon.moveTo(height * 0.7f, height / 2);
    auto& message = banner.add<Text>("Practise your own questions in Custom!", FontSpec{24, true},
                                     colors::white);
    message.anchor = {0, 0.5f};
    message.setAlign(TextAlign::Left);
    message.setWrapWidth(width - height * 1.4f - 20);
    message.moveTo(height * 1.4f, height / 2);
}

void HouseAdverts::showBanner() {
    // Creates the banner on first use, so createBanner need not come first; hideBanner creates
    // nothing.
    createBanner();
    if (Node* banner = stage_.advertLayer().findByName("banner")) banner->visible = true;
}

void HouseAdverts::hideBanner() {
    if (Node* banner = stage_.advertLayer().findByName("banner")) banner->visible = false;
}

void HouseAdverts::createMoreGamesLink() {
    moreGamesLinkCreated_ = true;
}

void HouseAdverts::openMoreGames() {
    if (!moreGamesUrl_.empty()) system_.openUrl(moreGamesUrl_);
}

}  // namespace brainlure
