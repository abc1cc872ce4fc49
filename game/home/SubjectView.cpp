#include "game/home/SubjectView.h"

#include <algorithm>

#include "engine/display/Box.h"
#include "engine/display/Image.h"
#include "engine/display/Text.h"
#include "engine/widgets/Button.h"
#include "game/app/Conventions.h"
#include "game/app/Screens.h"
#include "game/app/Services.h"
#include "game/custom/DroppedFile.h"
#include "game/home/ShippedBanks.h"
#include "game/social/PlayerIdentity.h"
#include "game/state/Keys.h"

namespace brainlure {
namespace {

constexpr Color kInk = Color::rgb(0x000000);
constexpr Color kNamePlate = Color::rgb(0xFFFFFF, 230);
constexpr std::size_t kCustomMinimum = 2;
// The height the player's name may take, as a share of the visible height, and the room
// around it on its plate and between the plate and its neighbours.
constexpr float kNameHeight = 0.07f;
constexpr Size kPlatePadding{28, 7};
constexpr float kPlateGap = 6;
// The least height of the name, as a share of the visible height: the frame above it and the
// score circle below it are drawn smaller where they would leave it less (a tablet's custom
// screen has them close together).
constexpr float kLeastNameHeight = 0.045f;

}  // namespace

const std::array<SubjectDescriptor, 9>& subjectScreens() {
    static const std::array<SubjectDescriptor, 9> screens{{
        {subjectNamed("Maths"), "Math_title.png", "facebook_circle_math.png", "score_circle.png",
         "startgame_rectangle_purple_math.png", "startgame_rectangle_purple_math_over.png", true},
        {subjectNamed("English"), "English_title.png", "facebook_circle_english.png",
         "score_cicle_pink.png", "brainlure_pink.png", "brainlure_pink_over.png"},
        {subjectNamed("Religion"), "Religion_title.png", "facebook_circle_religion.png",
         "circle_greeniish.png", "brainlure_greenish.png", "brainlure_greenish_over.png"},
        {subjectNamed("Physics"), "Physics_title.png", "facebook_circle_reddy.png",
         "score_circle_red.png", "brainlure_red.png", "brainlure_red_over.png"},
        {subjectNamed("Maltese"), "Maltese_title.png", "facebook_circle_maltese.png",
         "green_ellipse_circle.png", "brainlure_green.png", "brainlure_green_over.png"},
        {subjectNamed("Biology"), "biology_title.png", "facebook_circle_orange.png",
         "orange_cirlce.png", "brainlure_orange.png", "brainlure_orange_over.png"},
        // The Accounts screen's frame is the one named after Physics.
        {subjectNamed("Accounts"), "Accounts_title.png", "facebook_circle_physics.png",
         "score_circle_blue.png", "brainlure_blue.png", "brainlure_blue_over.png"},
        {subjectNamed("History"), "history_title.png", "facebook_circle_history.png",
         "score_circle_yellow.png", "startgame_rectangle_yellow_history.png",
         "startgame_rectangle_yellow_history_over.png"},
        {subjectNamed("Custom"), "Customquestions_title.png", "facebook_circle_custom.png",
         "dark_green_circle.png", "brainlure_dark_green.png", "brainlure_dark_green_over.png"},
    }};
    return screens;
}

SubjectView::SubjectView(const SubjectDescriptor& descriptor, Services& services)
    : descriptor_(descriptor), services_(services) {}

void SubjectView::build() {
    const Layout& l = layout();
    const Subject& subject = descriptor_.subject;
    // Its next opening builds the question editor afresh from the file.
    if (isCustom()) services_.stage.discard(screens::kQuestions);

    auto& background = root().add<Image>("background.png");
    background.anchor = {0, 0};
    background.stretchTo({l.visibleWidth(), l.visibleHeight()});
    auto& back = root().add<Button>(
        ButtonImages{"thin_arrrow_secondpage.png", "thin_arrrow_secondpage_over.png"});
    back.xScale = 0.7f;
    back.yScale = 0.6f;
    back.moveTo(l.x(0.09f), l.y(0.065f));
    back.setName("back");
    back.onRelease = [this] { goBack(); };
    auto& title = root().add<Image>(std::string(descriptor_.title));
    title.moveTo(l.x(0.55f), l.y(0.065f));

    // The bank goes into the store for the game screen, one list per save.
    if (auto bank = loadOrInstallBank(services_, subject)) {
        playable_ = bank->questionCount() > 0;
        copyBankToStore(std::move(*bank), subject, services_.prefs);
    }

    const bool tablet =
        l.isTablet() && (!descriptor_.tabletNeedsTallScreen || l.visibleHeight() > 1140);
    float frameY = 0.60f;
    float challengeY = 0.60f;
    float nameY = 0.765f;
    if (tablet) {
        frameY = isCustom() ? 0.63f : 0.55f;
        challengeY = 0.63f;
        if (isCustom()) nameY = 0.78f;
    }
    const Vec2 frameAt{l.x(0.32f), l.y(frameY)};
    // A short screen (tablets among them) draws the big parts a fifth smaller, so they fit.
    const float fit = l.isShort() ? 0.8f : 1.0f;

    auto& start = root().add<Button>(
        ButtonImages{std::string(descriptor_.startNormal), std::string(descriptor_.startPressed)});
    start.setScale(fit);
    start.moveTo(l.x(0.5f), l.y(0.27f));
    start.setName("start");
    start.onRelease = [this] { this->start(); };
    if (isCustom()) {
        auto& questions =
            root().add<Button>(ButtonImages{"View_questions.png", "View_questions_over.png"});
        questions.setScale(fit);
        questions.moveTo(l.x(0.5f), l.y(0.39f));
        questions.setName("questions");
        questions.onRelease = [this] { openQuestionList(); };
    }

    // Half the band the name's plate needs at least, with its gap to each neighbour.
    const float nameHalfBand = l.y(kLeastNameHeight) / 2 + kPlatePadding.height + kPlateGap;
    // A scale at most `fit`, at which a part of `height` at `scale`, centred `distance` from the
    // name, leaves the name its band.
    auto scaleClearOfName = [&](float scale, float height, float distance) {
        const float most = height > 0 ? 2 * (distance - nameHalfBand) / height : scale;
        return std::max(std::min(scale, most), 0.0f);
    };

    // The picture beneath its frame: the cached one, or the placeholder with an alert.
    auto& pictureLayer = root().add<Group>();
    auto& frame = root().add<Image>(std::string(descriptor_.frame));
    frame.position = frameAt;
    frame.setName("picture_frame");
    const Size frameSize = frame.naturalSize();
    const float frameFit =
        scaleClearOfName(1.3f * fit, frameSize.height, l.y(nameY) - frameAt.y) / 1.3f;
    frame.setScale(1.3f * frameFit);
    if (hasCachedPicture(services_.files)) {
        const std::string picture =
            services_.files.pathOf(Folder::Temporary, kProfilePicture)->string();
        services_.engine.resources().reloadImage(picture);
        auto& photo = pictureLayer.add<Image>(picture);
        photo.stretchTo({frameSize.width * 1.22f * frameFit, frameSize.height * 1.22f * frameFit});
        photo.position = frameAt;
    } else {
        services_.stage.alerts().show(
            {"Brainlure", "Profile Image Cannot Be Downloaded", {"OK"}, {}});
        auto& placeholder = pictureLayer.add<Image>("facebook_image_unknown.png");
        // On a tablet it is as high as 92 % of the frame (and as wide, so the face keeps its
        // shape).
        const float tabletSide = frameSize.height * 0.92f;
        placeholder.stretchTo(tablet ? Size{tabletSide, tabletSide}
                                     : Size{l.x(0.22f), l.y(0.1265f)});
        placeholder.setScale(1.3f * frameFit);
        placeholder.position = frameAt;
    }

    auto& circle = root().add<Image>(std::string(descriptor_.scoreCircle));
    circle.moveTo(l.x(0.5f), l.y(0.9f));
    circle.setScale(
        scaleClearOfName(1.2f * fit, circle.naturalSize().height, circle.position.y - l.y(nameY)));
    circle.setName("score_circle");

    // Black on a light plate, so that it reads on the deep background.
    auto& plate = root().add<Box>(Size{}, kNamePlate);
    auto& name = root().add<Text>(playerName(services_.prefs, "Name Not Available"),
                                  FontSpec{48 * fit, true}, kInk);
    name.moveTo(l.x(0.5f), l.y(nameY));
    name.setName("name");
    // The plate keeps clear of the frame above it and the score circle below it: a long name
    // takes two lines and a smaller font.
    const float frameBottom = frame.contentBounds().y + frame.contentBounds().height;
    const float circleTop = circle.contentBounds().y;
    const float halfRoom =
        std::min(name.position.y - frameBottom, circleTop - name.position.y) - kPlateGap;
    const float nameHeight = std::min(l.y(kNameHeight), 2 * halfRoom - 2 * kPlatePadding.height);
    name.fitInto({l.visibleWidth() - 2 * (kPlateGap + kPlatePadding.width), nameHeight}, 1);
    plate.boxSize = {name.widestLine() + 2 * kPlatePadding.width,
                     name.size().height + 2 * kPlatePadding.height};
    plate.cornerRadius = plate.boxSize.height / 2;
    plate.position = name.position;
    plate.setName("name_plate");

    auto& caption = root().add<Image>("challenge_friends.png");
    caption.moveTo(l.x(0.76f), l.y(challengeY - 0.075f));
    auto& challenge = root().add<Button>(ButtonImages{"small_facebook.png", ""});
    challenge.setScale(fit);
    challenge.moveTo(l.x(0.76f), l.y(challengeY));
    challenge.setName("challenge");
    challenge.onRelease = [this] { services_.social.challengeFriends(); };

    auto& score =
        root().add<Text>(std::to_string(services_.prefs.number(subject.bestScoreKey).value_or(0)),
                         FontSpec{48, true}, kInk);
    score.position = circle.position;
    score.setName("score");

    installBackHandler([this] { goBack(); });
}

void SubjectView::goBack() {
    services_.prefs.save(keys::kChangeScene, 1);
    services_.stage.goTo(screens::kHome, Effect::SlideRight, transition::kToSubject);
    playClick(services_);
}

void SubjectView::start() {
    if (isCustom()) {
        // Counted afresh from the file, so questions added since the build count; the lists in
        // the store are not touched by this load.
        const auto bank = loadBank(services_.files, descriptor_.subject);
        const auto* loaded = std::get_if<QuestionBank>(&bank);
        if (!loaded || loaded->questionCount() < kCustomMinimum) {
            services_.stage.alerts().show(
                {"Brainlure",
                 "You need to have a minimum of 2 questions to be able to play in custom mode",
                 {"OK", "ADD QUESTIONS"},
                 [this](std::size_t button) {
                     if (button == 1) openQuestionList();
                 }});
            return;
        }
        services_.prefs.save(keys::kCategory, 1);
        services_.stage.goTo(screens::kGame, Effect::SlideLeft, transition::kToGame);
        return;
    }
    if (!playable_) {
        showQuestionsNotAvailable(services_);
        playClick(services_);
        return;
    }
    services_.prefs.save(keys::kCategory, 1);
    services_.stage.goTo(screens::kGame, Effect::SlideLeft, transition::kToGame);
    playClick(services_);
}

bool SubjectView::onFileDropped(const std::filesystem::path& file) {
    if (!isCustom()) return tellWhereToDrop(services_);
    importDroppedFileAndTell(services_, file);
    return true;
}

void SubjectView::openQuestionList() {
    services_.stage.showOverlay(screens::kQuestions, Effect::FromBottom, transition::kOverlay);
}

}  // namespace brainlure
