/*
 * Builds one static screen that shows the engine's widgets together in chosen states. Each section
 * function takes the y where it may start, adds its widgets straight to the root and returns the y
 * for the next section, so a change in one section's height moves all those below it. Things added
 * later lie over earlier ones, which is why backgrounds and cards come before their contents. The
 * layout is made for a root of 640 x 1136 and leaves little room at the bottom.
 */
#include "tests/engine/widgets/WidgetGallery.h"

#include <string>
#include <vector>

#include "engine/display/Box.h"
#include "engine/display/Text.h"
#include "engine/widgets/Widgets.h"

namespace brainlure::testing {
namespace {

constexpr float kWidth = 640;
constexpr float kHeight = 1136;
constexpr float kMargin = 40;
// 640 - 2 * 40 = 560, the width shared by the cards, the text inputs, the table and the strip.
constexpr float kInner = kWidth - 2 * kMargin;

constexpr Color kNight = Color::rgb(0x16213E);
constexpr Color kHeader = Color::rgb(0x1F2B50);
constexpr Color kCard = Color::rgb(0xFFFFFF, 22);
constexpr Color kRule = Color::rgb(0xFFFFFF, 40);
constexpr Color kCaption = Color::rgb(0xAFC0E8);
constexpr Color kPink = Color::rgb(0xE0457B);
constexpr Color kGreen = Color::rgb(0x27AE60);

constexpr float kCaptionGap = 28;  // from a caption to its section
// From the bottom of a section to the caption of the next one.
constexpr float kSectionGap = 14;

// Placed by its top left corner, so y can be the value that caption returned. Contents are added
// to the root and not to the card, and so use screen coordinates.
Box& card(Group& root, float y, float height, Color fill = kCard) {
    auto& box = root.add<Box>(Size{kInner, height}, fill, 22);
    box.anchor = {0, 0};
    box.moveTo(kMargin, y);
    return box;
}

// A section's caption; returns where the section itself starts.
float caption(Group& root, const std::string& text, float y) {
    auto& label = root.add<Text>(text, FontSpec{19, true}, kCaption);
    label.anchor = {0, 0};
    label.moveTo(kMargin + 8, y);
    return y + kCaptionGap;
}

// Here x is the left edge and y the vertical middle, unlike caption, where y is the top. Callers
// pass the middle of a card or row.
Text& label(Group& parent, const std::string& text, float x, float y, FontSpec font = {28}) {
    auto& t = parent.add<Text>(text, font, colors::white);
    t.anchor = {0, 0.5f};
    t.moveTo(x, y);
    return t;
}

// The title keeps its default anchor and is centred on its point. Back hangs from its left edge
// and Done from its right edge, so each stays 8 from the side however long its text is. The
// sections start at 100 + 2 + 14 = 116.
float header(Group& root) {
    constexpr float height = 100;
    auto& band = root.add<Box>(Size{kWidth, height}, kHeader);
    band.anchor = {0, 0};
    auto& title = root.add<Text>("Widgets", FontSpec{36, true}, colors::white);
    title.moveTo(kWidth / 2, height / 2);
    auto& back = root.add<Button>(ButtonLabel{.text = "Back", .font = {30, false}});
    back.setName("back");
    back.anchor = {0, 0.5f};
    back.moveTo(8, height / 2);
    auto& done = root.add<Button>(ButtonLabel{.text = "Done", .font = {30, true}});
    done.setName("done");
    done.anchor = {1, 0.5f};
    done.moveTo(kWidth - 8, height / 2);
    auto& rule = root.add<Box>(Size{kWidth, 2}, kRule);
    rule.anchor = {0, 0};
    rule.moveTo(0, height);
    return height + 2 + kSectionGap;
}

// The offsets leave equal gaps of 14: Start spans x 40 to 200, Challenge 214 to 390, Next 404 to
// 510, and the home button, hung from its right edge, 524 to 600. A change to one width means
// shifting its neighbours by hand.
float buttons(Group& root, float y) {
    y = caption(root, "BUTTONS", y);
    constexpr float height = 76;
    auto& start = root.add<Button>(
        ButtonLabel{.text = "Start", .plate = style::kAccent, .size = {160, height}});
    start.setName("start");
    start.anchor = {0, 0};
    start.moveTo(kMargin, y);
    auto& challenge = root.add<Button>(ButtonLabel{
        .text = "Challenge", .font = {28, true}, .plate = kPink, .size = {176, height}});
    challenge.setName("challenge");
    challenge.anchor = {0, 0};
    challenge.moveTo(kMargin + 174, y);
    auto& next =
        root.add<Button>(ButtonLabel{.text = "Next", .plate = kGreen, .size = {106, height}});
    next.setName("next");
    next.anchor = {0, 0};
    next.moveTo(kMargin + 364, y);
    // Shows the disabled look: the button is switched off and also asked to dim.
    next.enabled = false;
    next.dimsWhenDisabled = true;
    auto& home = root.add<Button>(
        ButtonImages{"bubble_home.png", "bubble_home_over.png", Size{height, height}});
    home.setName("home");
    home.anchor = {1, 0};
    home.moveTo(kWidth - kMargin, y);
    return y + height + kSectionGap;
}

// The card is split into halves of 280 with an inset of 24. A switch is placed by its centre, so
// half its width is taken off as well: at 102 wide, the sound switch is centred on 40 + 280 - 24 -
// 51 = 245 and ends at 296, 24 short of the middle of the card.
float switches(Group& root, float y) {
    y = caption(root, "SWITCHES", y);
    constexpr float height = 80;
    card(root, y, height);
    const float centre = y + height / 2;
    label(root, "Sound", kMargin + 24, centre);
    auto& sound = root.add<Switch>(true);
    sound.setName("switch_sound");
    sound.moveTo(kMargin + kInner / 2 - 24 - Switch::kSize.width / 2, centre);
    label(root, "Music", kMargin + kInner / 2 + 24, centre);
    auto& music = root.add<Switch>(false);
    music.setName("switch_music");
    music.moveTo(kMargin + kInner - 24 - Switch::kSize.width / 2, centre);
    return y + height + kSectionGap;
}

// Two inputs under one caption: the field is 72 high with a gap of 10, so the box starts 82 below
// it. The field's text has letters of more than one byte, which puts them on show too.
float textInputs(Group& root, float y) {
    y = caption(root, "TEXT", y);
    auto& name = root.add<TextField>(Size{kInner, 72}, "Your name");
    name.setName("name_field");
    name.anchor = {0, 0};
    name.moveTo(kMargin, y);
    name.setText("Ħażna Borg");
    y += 72 + 10;

    auto& question = root.add<TextBox>(Size{kInner, 104});
    question.setName("question_box");
    question.anchor = {0, 0};
    question.moveTo(kMargin, y);
    // The text set next takes the placeholder's place; the placeholder is for an empty box.
    question.setPlaceholder("Type your question");
    question.setText("Which planet is known as the red planet, and why does it look red?");
    return y + 104 + kSectionGap;
}

float picker(Group& root, float y) {
    y = caption(root, "PICKER WHEEL", y);
    constexpr float height = 180;
    card(root, y, height, style::kSurface);
    std::vector<std::string> days;
    // The list holds 31 days whichever month is chosen.
    for (int d = 1; d <= 31; ++d) days.push_back(std::to_string(d));
    std::vector<std::string> years;
    for (int year = 2014; year <= 2057; ++year) years.push_back(std::to_string(year));
    // The wheel is 32 narrower than its card and shifted by 16, which leaves 16 free on both
    // sides.
    auto& wheel =
        root.add<PickerWheel>(Size{kInner - 32, height},
                              std::vector<PickerColumnSpec>{
                                  {"month",
                                   {"January", "February", "March", "April", "May", "June", "July",
                                    "August", "September", "October", "November", "December"},
                                   4,
                                   2.2f},
                                  {"day", days, 17, 1},
                                  {"year", years, 0, 1.3f}});
    wheel.setName("reminder_date");
    wheel.anchor = {0, 0};
    wheel.moveTo(kMargin + 16, y);
    // The font is set on each column after the wheel has made them; looping over columnCount keeps
    // this right when a column is added.
    for (std::size_t i = 0; i < wheel.columnCount(); ++i) wheel.column(i).font = {27, false};
    return y + height + kSectionGap;
}

float table(Group& root, float y) {
    y = caption(root, "TABLE", y);
    constexpr float rowHeight = 62;
    constexpr float height = 150;
    // Five rows of 62 make 310 in a list of 150, so two rows and part of the third show and the
    // rest takes scrolling.
    auto& list = root.add<TableView>(Size{kInner, height}, rowHeight);
    list.setName("questions");
    list.anchor = {0, 0};
    list.moveTo(kMargin, y);
    list.setBackground(kCard, 22);
    // Static, so the row builder can use it without a capture. It needs one entry for each of the
    // rows asked for below.
    static const char* questions[] = {"What is 7 x 8?", "Name the largest ocean.",
                                      "Who wrote Hamlet?", "What is H2O?",
                                      "Capital city of Malta?"};
    list.setRows(5, [](TableRow& row, int position) {
        const float middle = rowHeight / 2;
        // The held look is painted by a box and not by a touch, so it stays put. It is added first
        // to lie under the badge and the text.
        if (position == 2) {  // held, as a finger would hold it
            auto& held = row.add<Box>(Size{kInner, rowHeight}, Color::rgb(0x2F80ED, 60));
            held.anchor = {0, 0};
        }
        auto& badge = row.add<Circle>(19, style::kAccent);
        badge.moveTo(44, middle);
        auto& number = row.add<Text>(std::to_string(position), FontSpec{22, true});
        number.moveTo(44, middle);
        label(row, questions[position - 1], 80, middle, FontSpec{27});
        // The line sits at the top of a row, so leaving out the first row gives lines between rows
        // only. It is inset by 24 at both ends.
        if (position > 1) {
            auto& rule = row.add<Box>(Size{kInner - 48, 1}, kRule);
            rule.anchor = {0, 0};
            rule.moveTo(24, 0);
        }
    });
    return y + height + kSectionGap;
}

float loading(Group& root, float y) {
    y = caption(root, "PAGES AND LOADING", y);
    constexpr float height = 76;
    // Pages lie 580 apart, 20 more than their width, so neighbours do not touch.
    auto& strip = root.add<PageStrip>(Size{kInner, height}, 3, kInner + 20);
    strip.setName("pages");
    strip.anchor = {0, 0};
    strip.moveTo(kMargin, y);
    // The strip holds all its pages side by side; the clip hides what lies outside the one in
    // view.
    strip.clip = Rect{0, 0, kInner, height};
    static const char* titles[] = {"Loading scores", "Page two", "Page three"};
    for (int i = 0; i < strip.pageCount(); ++i) {
        Group& page = strip.page(i);
        auto& plate = page.add<Box>(Size{kInner, height}, kCard, 22);
        plate.anchor = {0, 0};
        // The first title starts at 96 to make room for the spinner, which spans 24 to 76. The
        // other pages start their titles at 24.
        label(page, titles[i], i == 0 ? 96 : 24, height / 2, FontSpec{28, true});
        // Which page is in view.
        for (int dot = 0; dot < strip.pageCount(); ++dot) {
            auto& d = page.add<Circle>(6, dot == i ? colors::white : kRule);
            // The dots stand at x 484, 506 and 528. Every page carries its own row of them with
            // its own dot lit, so nothing has to be updated when the strip slides.
            d.moveTo(kInner - 76 + 22 * static_cast<float>(dot), height / 2);
        }
    }
    auto& spinner = strip.page(0).add<ActivityIndicator>(Size{52, 52});
    spinner.setName("spinner");
    spinner.moveTo(50, height / 2);
    // An activity indicator stays hidden until it is started.
    spinner.start();
    return y + height + kSectionGap;
}

}  // namespace

// The root should be empty, as this only adds: a second call would lay another set over the first.
// The sections begin at y 116, 234, 356, 584, 806 and 998, and the strip ends at 1102, 34 above
// the bottom. The background goes in first to lie beneath everything, and the last returned y is
// not needed.
void buildWidgetGallery(Group& root) {
    auto& night = root.add<Box>(Size{kWidth, kHeight}, kNight);
    night.anchor = {0, 0};
    float y = header(root);
    y = buttons(root, y);
    y = switches(root, y);
    y = textInputs(root, y);
    y = picker(root, y);
    y = table(root, y);
    loading(root, y);
}

}  // namespace brainlure::testing
