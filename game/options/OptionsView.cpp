#include "game/options/OptionsView.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/display/Box.h"
#include "engine/display/Image.h"
#include "engine/display/Text.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/PageStrip.h"
#include "engine/widgets/PickerWheel.h"
#include "engine/widgets/ScrollView.h"
#include "engine/widgets/Switch.h"
#include "game/app/Conventions.h"
#include "game/app/Services.h"
#include "game/custom/DroppedFile.h"
#include "game/options/StudyReminder.h"
#include "game/state/Keys.h"

namespace brainlure {
namespace {

constexpr const char* kTitle = "Brainlure";
constexpr TimeMs kPageSlideMs = 200;
constexpr Color kSeparator = Color::rgb(0xFFFFFF, 200);
constexpr Color kCredit = Color::rgb(0xE9E4FF);

enum Page { kSwitchesPage = 0, kDatePage = 1, kSubjectPage = 2 };

// What a switch does besides saving its key: the banner changes before its alert shows, the
// music after it.
enum class SideEffect { None, Banner, Music };

// The four switches, top to bottom.
struct SwitchRow {
    const char* label;
    std::string_view key;
    const char* control;
    const char* offMessage;
    const char* onMessage;
    SideEffect effect;
};

constexpr std::array<SwitchRow, 4> kSwitches{{
    {"Remove_Ads.png", keys::kAdsActive, "switch_ads", "Ads are disabled.", "Ads are enabled.",
     SideEffect::Banner},
    {"sound_effects.png", keys::kSoundEffects, "switch_sound", "Sound effects are disabled.",
     "Sound effects are enabled.", SideEffect::None},
    {"Music_options.png", keys::kMenuMusic, "switch_music", "Music is disabled.",
     "Music is enabled.", SideEffect::Music},
    {"push_notifcations_options.png", keys::kPushNotifications, "switch_notifications",
     "Push Notifications are disabled.", "Push Notifications are enabled.", SideEffect::None},
}};

// Where the parts sit, as fractions of the visible height: on a full screen, and on a short
// one (at most 960 units high), where the rows, the switches, the schedule-reminder button and
// the logo sit a little lower and are drawn a little smaller so that they fit above the banner.
struct Placement {
    float listTop, listHeight;   // the switches' scrolling area
    float firstRow, rowSpacing;  // within the scrolling area
    float reminderButton;        // within the scrolling area
    float rowScale;
    float logoY, logoScale;
    float creditY;
    float promptY, panelY, panelScale, controlsY;  // the reminder pages (the panel at most)
};

constexpr Placement kFull{
    .listTop = 0.15f,
    .listHeight = 0.50f,
    .firstRow = 0.05f,
    .rowSpacing = 0.095f,
    .reminderButton = 0.44f,
    .rowScale = 1.0f,
    .logoY = 0.765f,
    .logoScale = 0.55f,
    .creditY = 0.868f,
    .promptY = 0.19f,
    .panelY = 0.41f,
    .panelScale = 0.85f,
    .controlsY = 0.635f,
};
constexpr Placement kCompact{
    .listTop = 0.15f,
    .listHeight = 0.53f,
    .firstRow = 0.07f,
    .rowSpacing = 0.10f,
    .reminderButton = 0.475f,
    .rowScale = 0.85f,
    .logoY = 0.78f,
    .logoScale = 0.38f,
    .creditY = 0.882f,
    .promptY = 0.19f,
    .panelY = 0.41f,
    .panelScale = 0.68f,
    .controlsY = 0.645f,
};

const Placement& placementFor(const Layout& layout) {
    return layout.isShort() ? kCompact : kFull;
}

// The white panel is never taller than a third of the visible height, so the prompt above it
// and the buttons below it keep clear of it on the shortest screens.
float panelScale(const Layout& layout, Size panel) {
    return std::min(placementFor(layout).panelScale, layout.y(0.33f) / panel.height);
}

FontSpec promptFont(const Layout& layout) {
    return {layout.isShort() ? 26.0f : 30.0f, true};
}

template <std::size_t N>
std::vector<std::string> texts(const std::array<std::string_view, N>& values) {
    return std::vector<std::string>(values.begin(), values.end());
}

std::vector<std::string> numbers(int from, int count) {
    std::vector<std::string> values;
    for (int i = 0; i < count; ++i) values.push_back(std::to_string(from + i));
    return values;
}

// The subject screens' back arrow, drawn smaller; `turned` points it the other way.
Button& addArrow(Group& page, const Layout& l, float x, float y, bool turned) {
    auto& arrow = page.add<Button>(
        ButtonImages{"thin_arrrow_secondpage.png", "thin_arrrow_secondpage_over.png"});
    arrow.xScale = 0.55f;
    arrow.yScale = 0.47f;
    arrow.moveTo(l.x(x), y);
    // A node's rotation turns its own drawing only, so the half turn goes to both pictures.
    if (turned) {
        for (const auto& picture : arrow.children()) picture->rotation = 180;
    }
    return arrow;
}

}  // namespace

OptionsView::OptionsView(Services& services) : services_(services) {}

OptionsView::~OptionsView() = default;

void OptionsView::build() {
    // The banner is made hidden; while adverts are on, the session starts and the banner and a
    // pop-up show.
    services_.adverts.createBanner();
    services_.adverts.hideBanner();
    if (services_.prefs.isTrue(keys::kAdsActive)) {
        services_.adverts.startSession(
            services_.config.advertAppId(services_.system.platformName()));
        services_.adverts.showBanner();
        services_.adverts.showPopup();
    }
    // The background, the three pages and, over them, the fixed part.
    const Layout& l = layout();
    auto& background = root().add<Image>("background.png");
    background.anchor = {0, 0};
    background.stretchTo({l.visibleWidth(), l.visibleHeight()});
    auto& strip = root().add<PageStrip>(Size{l.visibleWidth(), l.visibleHeight()}, 3);
    strip.anchor = {0, 0};
    strip.moveTo(0, 0);
    strip_ = &strip;
    buildSwitchesPage();
    buildDatePage();
    buildSubjectPage();
    buildFixedPart();
    startReminderButtonCheck();
    installBackHandler([this] { close(); });
}

void OptionsView::buildFixedPart() {
    const Layout& l = layout();
    const Placement& at = placementFor(l);
    auto& title = root().add<Image>("Options_title.png");
    title.moveTo(l.x(0.4f), l.y(0.07f));
    auto& done = root().add<Button>(ButtonLabel{.text = "Done", .font = FontSpec{34, true}});
    done.moveTo(l.x(0.88f), l.y(0.07f));
    done.setName("done");
    done.onRelease = [this] { close(); };
    auto& separator = root().add<Box>(Size{l.visibleWidth(), 3}, kSeparator);
    separator.moveTo(l.x(0.5f), l.y(0.135f));

    auto& logo = root().add<Image>("logo.png");
    logo.setScale(at.logoScale);
    logo.moveTo(l.x(0.5f), l.y(at.logoY));
    auto& credit = root().add<Text>("Developed By Orin Vassel",
                                    FontSpec{l.isShort() ? 22.0f : 24.0f, false}, kCredit);
    credit.moveTo(l.x(0.5f), l.y(at.creditY));
}

void OptionsView::buildSwitchesPage() {
    const Layout& l = layout();
    const Placement& at = placementFor(l);
    Group& page = strip_->page(kSwitchesPage);

    auto& list =
        page.add<ScrollView>(Size{l.visibleWidth(), l.y(at.listHeight)}, ScrollAxes::Vertical);
    list.anchor = {0, 0};
    list.moveTo(0, l.y(at.listTop));
    list.setScrollBarShown(true);

    for (std::size_t i = 0; i < kSwitches.size(); ++i) {
        const SwitchRow& row = kSwitches[i];
        const float y = l.y(at.firstRow + at.rowSpacing * static_cast<float>(i));
        auto& label = list.add<Image>(row.label);
        label.setScale(at.rowScale);
        label.moveTo(l.x(0.5f), y);
        // At the row's right end, inside its margin.
        const Size rowSize = label.naturalSize();
        auto& toggle = list.add<Switch>(services_.prefs.isTrue(row.key));
        toggle.setScale(at.rowScale);
        toggle.moveTo(l.x(0.5f) + (rowSize.width / 2 - 16 - Switch::kSize.width / 2) * at.rowScale,
                      y);
        toggle.setName(row.control);
        toggle.onChanged = [this, &row](bool on) {
            // Saved before anything else: the alert confirms a change already made.
            services_.prefs.save(row.key, on);
            if (row.effect == SideEffect::Banner) {
                if (on) {
                    services_.adverts.showBanner();
                } else {
                    services_.adverts.hideBanner();
                }
            }
            services_.stage.alerts().show(
                {kTitle, on ? row.onMessage : row.offMessage, {"OK"}, {}});
            if (row.effect == SideEffect::Music) {
                if (on) {
                    startMenuMusic(services_);
                } else {
                    services_.audio.stop(sound::kMusicChannel);
                }
            }
        };
    }

    auto& schedule =
        list.add<Button>(ButtonImages{"scheule_reminder.png", "scheule_reminder_over.png"});
    schedule.setScale(at.rowScale);
    schedule.moveTo(l.x(0.5f), l.y(at.reminderButton));
    schedule.setName("schedule_reminder");
    // No click of its own.
    schedule.onRelease = [this] { strip_->slideTo(kDatePage, kPageSlideMs); };
    scheduleReminder_ = &schedule;
}

void OptionsView::buildDatePage() {
    const Layout& l = layout();
    const Placement& at = placementFor(l);
    Group& page = strip_->page(kDatePage);

    auto& prompt = page.add<Text>("Select the date you want to be reminded to study.",
                                  promptFont(l), colors::white);
    prompt.setWrapWidth(l.x(0.86f));
    prompt.moveTo(l.x(0.5f), l.y(at.promptY));

    // One panel for both pickers: it lies behind the one in view, on this page at first. It
    // belongs to this page and moves one page width to the right for the subject page, so the
    // subject page's picker still draws over it.
    auto& panel = page.add<Image>("white_options.png");
    const Size panelSize = panel.naturalSize();
    const float scale = panelScale(l, panelSize);
    panel.setScale(scale);
    panel.moveTo(l.x(0.5f), l.y(at.panelY));
    panel_ = &panel;

    auto& date = page.add<PickerWheel>(
        Size{panelSize.width * scale * 0.88f, panelSize.height * scale * 0.84f},
        std::vector<PickerColumnSpec>{
            {"month", texts(reminder::kMonths), reminder::kStartMonth, 2.2f},
            {"day", numbers(1, reminder::kLastDay), reminder::kStartDay, 1},
            {"year", numbers(reminder::kFirstYear, reminder::kYearCount), reminder::kStartYear,
             1.3f}});
    date.moveTo(l.x(0.5f), l.y(at.panelY));
    for (std::size_t i = 0; i < date.columnCount(); ++i)
        date.column(i).font = {l.isShort() ? 28.0f : 32.0f, false};
    date_ = &date;

    const float controlsY = l.y(at.controlsY);
    auto& back = addArrow(page, l, 0.1f, controlsY, false);
    back.setName("date_back");
    back.onRelease = [this] {
        panel_->position.x = layout().x(0.5f);
        strip_->slideTo(kSwitchesPage, kPageSlideMs);
    };
    auto& next = addArrow(page, l, 0.9f, controlsY, true);
    next.setName("date_next");
    next.onRelease = [this] {
        panel_->position.x = layout().x(0.5f) + strip_->spacing();
        strip_->slideTo(kSubjectPage, kPageSlideMs);
    };
}

void OptionsView::buildSubjectPage() {
    const Layout& l = layout();
    const Placement& at = placementFor(l);
    Group& page = strip_->page(kSubjectPage);

    // Spelt as the game has always spelt it.
    auto& prompt = page.add<Text>("Select the subject you want to be remindeded of.", promptFont(l),
                                  colors::white);
    prompt.setWrapWidth(l.x(0.86f));
    prompt.moveTo(l.x(0.5f), l.y(at.promptY));

    const Size panelSize = panel_->naturalSize();
    const float scale = panelScale(l, panelSize);
    auto& subject = page.add<PickerWheel>(
        Size{panelSize.width * scale * 0.7f, panelSize.height * scale * 0.84f},
        std::vector<PickerColumnSpec>{
            {"reminder_subject", texts(reminder::kSubjects), reminder::kStartSubject}});
    subject.moveTo(l.x(0.5f), l.y(at.panelY));
    subject.column(0).font = {l.isShort() ? 30.0f : 34.0f, false};
    subject_ = &subject;

    const float controlsY = l.y(at.controlsY);
    auto& back = addArrow(page, l, 0.1f, controlsY, false);
    back.setName("subject_back");
    back.onRelease = [this] {
        panel_->position.x = layout().x(0.5f);
        strip_->slideTo(kDatePage, kPageSlideMs);
    };
    auto& remind = page.add<Button>(ButtonImages{"Remindmebutton.png", "remindme_over.png"});
    remind.setScale(at.rowScale);
    remind.moveTo(l.x(0.5f), controlsY);
    remind.setName("remind_me");
    remind.onRelease = [this] { pushnotification(); };
}

void OptionsView::startReminderButtonCheck() {
    // Kept in the overlay's scope: it stops when the overlay closes.
    everyFrame([this] {
        const bool offered = services_.prefs.isTrue(keys::kPushNotifications);
        scheduleReminder_->visible = offered;
        scheduleReminder_->enabled = offered;
    });
}

void OptionsView::pushnotification() {
    const std::string month = date_->column("month")->selectedValue();
    const std::string day = date_->column("day")->selectedValue();
    const std::string year = date_->column("year")->selectedValue();
    const std::string subject = subject_->column("reminder_subject")->selectedValue();
    if (!services_.prefs.isTrue(keys::kPushNotifications)) return;

    LocalNotification notification;
    notification.at =
        studyReminderMoment(std::stoi(year), monthNumber(month).value_or(1), std::stoi(day));
    notification.alert = reminderAlert(subject);
    notification.badge = 0;
    notification.sound = "alarm.caf";
    notification.data = {{"msg", "Subject Reminder"}};
    services_.notifications.schedule(notification);
    // One more handler at every reminder, for as long as the game runs; remote notifications
    // are ignored.
    services_.appScope.keep(
        services_.notifications.listen([&services = services_](const NotificationEvent& event) {
            if (event.local) services.notifications.setBadge(0);
        }));
    services_.notifications.setBadge(0);

    std::weak_ptr<bool> alive = alive_;
    services_.stage.alerts().show({kTitle,
                                   reminderConfirmation(subject, day, month, year),
                                   {"OK"},
                                   [this, alive](std::size_t) {
                                       if (alive.lock()) close();
                                   }});
}

void OptionsView::close() {
    // Once: a back key during the slide down finds nothing more to do.
    if (closing_) return;
    closing_ = true;
    services_.stage.hideOverlay(Effect::SlideDown, transition::kOverlay);
    services_.adverts.hideBanner();
    playClick(services_);
}

bool OptionsView::onFileDropped(const std::filesystem::path&) {
    return tellWhereToDrop(services_);
}

}  // namespace brainlure
