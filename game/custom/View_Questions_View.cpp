#include "game/custom/View_Questions_View.h"

#include <algorithm>

#include "engine/core/Utf8.h"
#include "engine/display/Image.h"
#include "engine/display/Text.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/PageStrip.h"
#include "engine/widgets/TableView.h"
#include "engine/widgets/TextBox.h"
#include "engine/widgets/TextField.h"
#include "game/app/Conventions.h"
#include "game/app/Services.h"
#include "game/custom/CustomBankFile.h"
#include "game/custom/DroppedFile.h"
#include "game/custom/QuestionForm.h"
#include "game/social/PlayerIdentity.h"
#include "game/state/Keys.h"

namespace brainlure {
namespace {

constexpr TimeMs kPageSlideMs = 250;

constexpr FontSpec kTitleFont{35, true};
constexpr FontSpec kSmallerTitleFont{30, true};
constexpr FontSpec kHeaderButtonFont{26, true};

constexpr Color kCardInk = Color::rgb(0x1C2438);
constexpr Color kHint = Color::rgb(0xFFFFFF, 215);

// Where things sit, as fractions of the visible area.
constexpr float kHeaderY = 0.065f;     // the title and the header's buttons
constexpr float kSeparatorY = 0.125f;  // the line under the header
constexpr float kListTop = 0.14f;
constexpr float kRowHeight = 0.1f;  // one tenth of the screen
constexpr float kBarHeight = 0.123f;
constexpr float kCardX = 0.555f;  // the answer cards, leaving room on their left
constexpr float kCardWidth = 0.84f;
constexpr float kCardPitch = 0.125f;
constexpr float kCardMaxHeight = 0.11f;
constexpr float kMarkX = 0.075f;  // the answer label and the tick, left of the cards
constexpr float kFirstAnswerY = 0.22f;
constexpr float kFirstDetailAnswerY = 0.44f;

const std::string kAllQuestions = "All Questions";
const std::string kTypeQuestion = "Type your question";
const std::string kTypeAnswers = "Type your answers";
const std::string kTypeCorrect = "Type the correct answer";
const std::string kHintText =
    "Make sure that the text typed is exactly the same as ONE of the answers in the previous "
    "section.";

// The first `maxLines` lines of the text wrapped to `width`, joined by line breaks, the last
// one cut short with an ellipsis when more would follow.
std::string firstLines(Resources& resources, const std::string& text, const FontSpec& font,
                       float width, std::size_t maxLines) {
    auto measure = [&](std::string_view part) { return resources.textWidth(part, font); };
    std::vector<std::string> lines = wrapText(text, width, measure);
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        std::string& last = lines.back();
        while (!last.empty() && measure(last + "…") > width) {
            last.erase(utf8::previousBoundary(last, last.size()));
        }
        last += "…";
    }
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n") + line;
    return joined;
}

// An answer card `width` wide (a fraction of the visible width) centred at `x` (also a
// fraction) and `y` (in units); never taller than a card row nor than its picture.
Image& addCard(Group& page, const Layout& l, std::string file, float x, float y, float width) {
    auto& card = page.add<Image>(std::move(file));
    const Size natural = card.naturalSize();
    card.xScale = l.x(width) / natural.width;
    card.yScale = std::min(1.0f, l.y(kCardMaxHeight) / natural.height);
    card.moveTo(l.x(x), y);
    return card;
}

// The size a card is drawn at.
Size drawnSize(const Image& card) {
    const Size natural = card.naturalSize();
    return {natural.width * card.xScale, natural.height * card.yScale};
}

// Shows a question in a read-only box, in the largest of the usual sizes in which it fits; a
// question too long even for the smallest scrolls.
void fitQuestion(TextBox& box, const std::string& text, Resources& resources) {
    constexpr float kLargest = 32;
    constexpr float kSmallest = 22;
    const Size inside{box.viewport().width - 2 * box.padding,
                      box.viewport().height - 2 * box.padding};
    FontSpec font{kLargest, true};
    while (font.size > kSmallest) {
        auto measure = [&](std::string_view part) { return resources.textWidth(part, font); };
        const auto lines = wrapText(text, inside.width, measure);
        if (static_cast<float>(lines.size()) * resources.lineHeight(font) <= inside.height) break;
        font.size -= 2;
    }
    box.font = font;
    box.setText(text);
    box.refresh();
    box.scrollTo({0, 0});
}

}  // namespace

View_Questions_View::View_Questions_View(Services& services)
    : services_(services), subject_(subjectNamed("Custom")) {}

void View_Questions_View::build() {
    const Layout& l = layout();
    // 1. The bank record, kept for the overlay's whole life.
    LoadedRecord loaded = loadBankRecord(services_.files, subject_);
    if (!loaded.problem.empty()) {
        services_.console.line("The question list starts empty: " + loaded.problem);
        unusableFile_ = loaded.problem;
    }
    record_ = std::move(loaded.record);

    // 2. The overlay's own background, the strip of pages under the header, the header.
    auto& background = root().add<Image>("background.png");
    background.anchor = {0, 0};
    background.stretchTo({l.visibleWidth(), l.visibleHeight()});
    auto& strip = root().add<PageStrip>(Size{l.visibleWidth(), l.visibleHeight()}, 5);
    strip.anchor = {0, 0};
    strip.moveTo(0, 0);
    strip_ = &strip;
    buildListPage();
    buildQuestionStep();
    buildAnswersStep();
    buildCorrectStep();
    buildDetailPage();
    buildHeader();
    strip.setPage(kListPage);

    // 4. The back key does what "Done" does.
    installBackHandler([this] { close(); });
}

void View_Questions_View::buildHeader() {
    const Layout& l = layout();
    auto& title = root().add<Text>(kAllQuestions, kTitleFont, colors::white);
    title.moveTo(l.x(0.5f), l.y(kHeaderY));
    title.setName("title");
    title_ = &title;

    auto& line = root().add<Image>("white_line_leaderboard.png");
    line.stretchTo({l.visibleWidth(), line.naturalSize().height});
    line.moveTo(l.x(0.5f), l.y(kSeparatorY));

    // "Done", "Next" and "Submit" share the right end, the "Back" the left end; all four are
    // as wide as the widest, so the title between them stays centred.
    Resources& resources = services_.engine.resources();
    float labelWidth = 0;
    for (const char* label : {"Done", "Next", "Submit", "Back"}) {
        labelWidth = std::max(labelWidth, resources.textWidth(label, kHeaderButtonFont));
    }
    const Size buttonSize{labelWidth + 16, 72};
    titleRoom_ = l.visibleWidth() - 2 * (l.x(0.015f) + buttonSize.width + 10);
    auto headerButton = [&](const char* label, const char* name, bool rightEnd) -> Button& {
        auto& button = root().add<Button>(
            ButtonLabel{.text = label, .font = kHeaderButtonFont, .size = buttonSize});
        button.anchor = {rightEnd ? 1.0f : 0.0f, 0.5f};
        button.moveTo(l.x(rightEnd ? 0.985f : 0.015f), l.y(kHeaderY));
        button.setName(name);
        return button;
    };
    done_ = &headerButton("Done", "done", true);
    scaleToWidth(title, titleRoom_);
    done_->onRelease = [this] { close(); };
    next_ = &headerButton("Next", "next", true);
    next_->dimsWhenDisabled = true;
    next_->visible = false;
    next_->onRelease = [this] { pressNext(); };
    submit_ = &headerButton("Submit", "submit", true);
    submit_->visible = false;
    submit_->onRelease = [this] { onSubmitButton(); };
    back_ = &headerButton("Back", "back", false);
    back_->visible = false;
    back_->onRelease = [this] { pressBack(); };
}

void View_Questions_View::buildListPage() {
    const Layout& l = layout();
    Group& page = strip_->page(kListPage);
    const float barHeight = l.y(kBarHeight);
    const float barTop = l.visibleHeight() - barHeight;
    const float top = l.y(kListTop);
    const float rowHeight = l.y(kRowHeight);

    auto& table =
        page.add<TableView>(Size{l.visibleWidth(), barTop - top - l.y(0.008f)}, rowHeight);
    table.anchor = {0, 0};
    table.moveTo(0, top);
    // The row's own picture shows the press, not the table's tint.
    table.highlightColor = colors::transparent;

    table_ = &table;
    auto& empty =
        page.add<Text>("No questions yet. Add your first one below!", FontSpec{28, false}, kHint);
    empty.setWrapWidth(l.x(0.8f));
    empty.moveTo(l.x(0.5f), (top + barTop) / 2);
    emptyHint_ = &empty;
    // 3. One row per position of the question texts; they stay as they are while the overlay
    // is open, so a question added now is listed from the next opening on (a dropped file's
    // questions are listed at once).
    fillRows();
    table.onRowEvent = [this](const TableView::RowEvent& event) {
        Image* pressed = rowHighlights_[static_cast<std::size_t>(event.position - 1)];
        switch (event.phase) {
            case RowPhase::Press:
                pressed->visible = true;
                break;
            case RowPhase::Cancelled:
                pressed->visible = false;
                break;
            case RowPhase::Release:
            case RowPhase::Tap:
                viewQuestion(event.position);
                break;
            case RowPhase::SwipeLeft:
            case RowPhase::SwipeRight:
                break;
        }
    };
    // The bar under the list, moving with the page.
    auto& bar = page.add<Image>("viewquestionsdown.png");
    bar.anchor = {0, 0};
    bar.stretchTo({l.visibleWidth(), barHeight});
    bar.moveTo(0, barTop);
    bar.setName("bar");
    auto& add = page.add<Button>(ButtonImages{"addquestions.png", "addquestions_over.png"});
    add.setScale(std::min(0.85f, barHeight * 0.72f / std::max(1.0f, add.size().height)));
    add.moveTo(l.x(0.73f), barTop + barHeight / 2);
    add.setName("add");
    add.onRelease = [this] { startQuestion(); };
    auto& name = page.add<Text>(playerName(services_.prefs, "Name Not Available"),
                                FontSpec{28, true}, colors::white);
    name.anchor = {0, 0.5f};
    name.moveTo(l.x(0.04f), barTop + barHeight / 2);
    name.setName("player_name");
    // A long name takes a second line (or a third) before it is drawn smaller: shrunk onto one
    // line beside the add button, a name of 50 letters could not be read.
    name.setAlign(TextAlign::Left);
    name.fitInto({l.x(0.73f) - add.size().width * add.xScale / 2 - l.x(0.07f), barHeight * 0.8f},
                 1);
}

void View_Questions_View::fillRows() {
    const Layout& l = layout();
    TableView& table = *table_;
    const std::size_t count = questionCountOf(record_, subject_);
    Resources& resources = services_.engine.resources();
    const FontSpec numberFont{30, true};
    const FontSpec textFont{24, false};
    const float textLeft = l.x(0.15f);
    const float textWidth = l.x(0.8f);
    rowHighlights_.assign(count, nullptr);
    table.setRows(static_cast<int>(count), [&](TableRow& row, int position) {
        const Size size = row.size();
        auto& card = row.add<Image>("bg_row.png");
        card.anchor = {0, 0};
        card.stretchTo(size);
        auto& pressed = row.add<Image>("row_questions_over.png");
        pressed.anchor = {0, 0};
        pressed.stretchTo(size);
        pressed.visible = false;
        rowHighlights_[static_cast<std::size_t>(position - 1)] = &pressed;

        auto& number = row.add<Text>(std::to_string(position), numberFont, colors::white);
        number.moveTo(l.x(0.085f), size.height / 2);
        scaleToWidth(number, textLeft - l.x(0.04f));
        const Question question = questionAt(record_, subject_, static_cast<std::size_t>(position));
        auto& text = row.add<Text>(firstLines(resources, question.text, textFont, textWidth, 2),
                                   textFont, colors::white);
        text.setAlign(TextAlign::Left);
        text.anchor = {0, 0.5f};
        text.moveTo(textLeft, size.height / 2);
        text.setName("row_text_" + std::to_string(position));
    });
    emptyHint_->visible = count == 0;
}

void View_Questions_View::buildQuestionStep() {
    const Layout& l = layout();
    Group& page = strip_->page(kQuestionStep);
    auto& box = page.add<TextBox>(Size{l.x(0.9f), l.y(0.3f)}, true);
    box.anchor = {0.5f, 0};
    box.moveTo(l.x(0.5f), l.y(0.165f));
    box.font = FontSpec{32, false};
    box.refresh();
    box.setPlaceholder("Your question");
    box.setName("question_box");
    box.onEdited = [this](const std::string& text) { questionEdited(text); };
    box.onSubmitted = [this](const std::string&) { toAnswersStep(); };
    questionBox_ = &box;
}

void View_Questions_View::buildAnswersStep() {
    const Layout& l = layout();
    Group& page = strip_->page(kAnswersStep);
    for (std::size_t k = 0; k < answerFields_.size(); ++k) {
        const float y = l.y(kFirstAnswerY + kCardPitch * static_cast<float>(k));
        const Size card = drawnSize(addCard(page, l, "answers_choice.png", kCardX, y, kCardWidth));

        const std::string number = std::to_string(k + 1);
        auto& field =
            page.add<TextField>(Size{card.width - 48, card.height * 0.66f}, "Answer " + number);
        field.background = colors::transparent;
        field.moveTo(l.x(kCardX), y);
        field.setName("answer_field" + number);
        field.onBegan = [this, k](const std::string&) { answerFieldBegan(k); };
        field.onSubmitted = [this, k](const std::string&) {
            if (k + 1 < answerFields_.size()) {
                answerFields_[k + 1]->focus();
                return;
            }
            labelRetired_ = true;
            answerLabel_->visible = false;
            toCorrectStep();
        };
        // A field that loses the focus to no other field takes the keyboard with it, which is
        // all that ending its editing in any other way asks for.
        answerFields_[k] = &field;
    }
    auto& label = page.add<Text>("A1", FontSpec{32, true}, colors::white);
    label.moveTo(l.x(kMarkX), l.y(kFirstAnswerY));
    label.setName("answer_label");
    label.visible = false;
    answerLabel_ = &label;
}

void View_Questions_View::buildCorrectStep() {
    const Layout& l = layout();
    Group& page = strip_->page(kCorrectStep);
    const float y = l.y(kFirstAnswerY);
    const Size card = drawnSize(addCard(page, l, "answers_choice.png", 0.5f, y, 0.9f));

    auto& field = page.add<TextField>(Size{card.width - 48, card.height * 0.66f}, "Correct answer");
    field.background = colors::transparent;
    field.moveTo(l.x(0.5f), y);
    field.setName("correct_field");
    field.onSubmitted = [this](const std::string&) { onSubmitButton(); };
    correctField_ = &field;

    auto& hint = page.add<Text>(kHintText, FontSpec{26, false}, kHint);
    hint.setWrapWidth(l.x(0.86f));
    hint.anchor = {0.5f, 0};
    hint.moveTo(l.x(0.5f), y + card.height / 2 + l.y(0.03f));
    hint.setName("hint");
}

void View_Questions_View::buildDetailPage() {
    const Layout& l = layout();
    Group& page = strip_->page(kDetailPage);
    auto& question = page.add<TextBox>(Size{l.x(0.9f), l.y(0.22f)}, false);
    question.anchor = {0.5f, 0};
    question.moveTo(l.x(0.5f), l.y(0.155f));
    question.setBackground(std::nullopt);
    question.font = FontSpec{32, true};
    question.textColor = colors::white;
    question.align = TextAlign::Centre;
    question.padding = 8;
    question.refresh();
    question.setName("detail_question");
    detailQuestion_ = &question;

    for (std::size_t k = 0; k < detailAnswers_.size(); ++k) {
        const float y = l.y(kFirstDetailAnswerY + kCardPitch * static_cast<float>(k));
        detailCards_[k] = &addCard(page, l, "answers_green.png", kCardX, y, kCardWidth);
        auto& text = page.add<Text>("", FontSpec{28, true}, kCardInk);
        text.moveTo(l.x(kCardX), y);
        text.setName("detail_answer" + std::to_string(k + 1));
        detailAnswers_[k] = &text;
    }
    auto& tick = page.add<Image>("tick_game.png");
    tick.position = {l.x(kMarkX), detailCards_[0]->position.y};
    tick.setName("tick");
    tick_ = &tick;
}

// --- moving between pages

void View_Questions_View::slideTo(Page page) {
    strip_->slideTo(page, kPageSlideMs);
}

void View_Questions_View::setTitle(std::string_view text, bool smaller) {
    title_->setText(std::string(text));
    title_->setFont(smaller ? kSmallerTitleFont : kTitleFont);
    // A title wider than the room between the buttons is drawn smaller, never under them.
    scaleToWidth(*title_, titleRoom_);
}

void View_Questions_View::showBack(BackRole role) {
    backRole_ = role;
    back_->visible = true;
}

void View_Questions_View::startQuestion() {
    questionBox_->focus();
    slideTo(kQuestionStep);
    next_->visible = true;
    showBack(BackRole::QuestionStep);
    done_->visible = false;
    setTitle(kTypeQuestion);
}

void View_Questions_View::questionEdited(const std::string& text) {
    // Until the first change "Next" is offered; from then on the latest change decides, also
    // on the later step that shares the button.
    next_->enabled = question_form::enablesNext(text);
    if (question_form::isTooLong(text)) {
        services_.stage.alerts().show(
            {"Brainlure", std::string(question_form::kTooLong), {"OK"}, {}});
        answerFields_[0]->focus();
    }
}

// "Next" and the later steps' "Back" change pages only while the strip rests on one.
void View_Questions_View::pressNext() {
    if (!strip_->isResting()) return;
    switch (strip_->currentPage()) {
        case kQuestionStep:
            toAnswersStep();
            break;
        case kAnswersStep:
            toCorrectStep();
            break;
        default:
            break;
    }
}

void View_Questions_View::pressBack() {
    switch (backRole_) {
        case BackRole::QuestionStep:
            backToList();
            break;
        case BackRole::LaterSteps:
            if (!strip_->isResting()) return;
            if (strip_->currentPage() == kAnswersStep) backToQuestionStep();
            if (strip_->currentPage() == kCorrectStep) backToAnswersStep();
            break;
        case BackRole::Detail:
            leaveDetail();
            break;
    }
}

void View_Questions_View::toAnswersStep() {
    showBack(BackRole::LaterSteps);
    slideTo(kAnswersStep);
    setTitle(kTypeAnswers);
    answerFields_[0]->focus();
}

void View_Questions_View::toCorrectStep() {
    slideTo(kCorrectStep);
    setTitle(kTypeCorrect, true);
    next_->visible = false;
    submit_->visible = true;
    correctField_->focus();
}

// The texts typed so far stay in their fields.
void View_Questions_View::backToList() {
    services_.stage.dropFocus();
    back_->visible = false;
    next_->visible = false;
    done_->visible = true;
    setTitle(kAllQuestions);
    slideTo(kListPage);
}

void View_Questions_View::backToQuestionStep() {
    questionBox_->focus();
    showBack(BackRole::QuestionStep);
    slideTo(kQuestionStep);
    setTitle(kTypeQuestion);
}

void View_Questions_View::backToAnswersStep() {
    answerFields_[0]->focus();
    slideTo(kAnswersStep);
    setTitle(kTypeAnswers);
    next_->visible = true;
    submit_->visible = false;
}

void View_Questions_View::answerFieldBegan(std::size_t index) {
    if (labelRetired_) return;
    answerLabel_->setText("A" + std::to_string(index + 1));
    answerLabel_->position.y = answerFields_[index]->position.y;
    answerLabel_->visible = true;
}

// --- storing a question

void View_Questions_View::onSubmitButton() {
    std::array<std::string, 4> answers;
    for (std::size_t k = 0; k < answers.size(); ++k) answers[k] = answerFields_[k]->text();
    const std::string correct = correctField_->text();
    const auto verdict = question_form::judge(answers, correct);
    if (verdict != question_form::Verdict::Accepted) {
        services_.stage.alerts().show(
            {"Brainlure", std::string(question_form::messageFor(verdict)), {"OK"}, {}});
        return;
    }
    services_.stage.dropFocus();
    // Whatever stood at this position is replaced; the other members of the file are kept. A
    // counter past the end of the lists (the file was replaced or lost questions) would leave
    // blank questions in between: the question then goes right after the last one.
    const auto count = static_cast<std::int64_t>(questionCountOf(record_, subject_));
    const std::int64_t position = std::min(
        count + 1,
        std::max<std::int64_t>(1, services_.prefs.number(keys::kSubmitCounter).value_or(1)));
    writeQuestion(record_, subject_, static_cast<std::size_t>(position),
                  Question{questionBox_->text(), answers, correct});
    services_.prefs.save(keys::kSubmitCounter, position + 1);
    // A file that could not be read is the player's all the same: it is kept beside the new one
    // that this question starts, never written over.
    if (!unusableFile_.empty() && services_.files.exists(Folder::Documents, subject_.bankFile) &&
        !custom_file::keepUnusable(services_.files, services_.console, unusableFile_)) {
        services_.saveAlerts.questionNotSaved("your questions file cannot be moved out of the way");
        return;
    }
    unusableFile_.clear();
    // The question stays in the record, so the next write that reaches the disk takes it too.
    const std::string failure = services_.files.writeAtomicallyOrReason(
        Folder::Documents, subject_.bankFile, formatBankRecord(record_));
    if (!failure.empty()) {
        services_.console.line("Could not save " + std::string(subject_.bankFile) + ": " + failure);
        services_.saveAlerts.questionNotSaved(failure);
        return;
    }
    services_.stage.alerts().show(
        {"Brainlure", std::string(question_form::kAdded), {"OK"}, [this](std::size_t) {
             close();
         }});
}

// --- the detail page

void View_Questions_View::viewQuestion(int position) {
    services_.console.line("You selected item " + std::to_string(position));
    slideTo(kDetailPage);
    showBack(BackRole::Detail);
    setTitle("Question " + std::to_string(position));

    const Question question = questionAt(record_, subject_, static_cast<std::size_t>(position));
    fitQuestion(*detailQuestion_, question.text, services_.engine.resources());
    for (std::size_t k = 0; k < detailAnswers_.size(); ++k) {
        const Size card = drawnSize(*detailCards_[k]);
        const Size inside{card.width * 0.86f, card.height * 0.78f};
        detailAnswers_[k]->setText(question.options[k]);
        detailAnswers_[k]->fitInto(inside, 1);
    }
    tickedAnswer_ = question_form::tickedAnswer(question, tickedAnswer_);
    tick_->position.y = detailCards_[static_cast<std::size_t>(tickedAnswer_ - 1)]->position.y;

    rowHighlights_[static_cast<std::size_t>(position - 1)]->visible = false;
}

void View_Questions_View::leaveDetail() {
    slideTo(kListPage);
    back_->visible = false;
    setTitle(kAllQuestions);
}

// --- closing

// "Done", the confirmation's "OK" and the back key all come here; the first one closes.
bool View_Questions_View::onFileDropped(const std::filesystem::path& file) {
    const DropOutcome outcome = importDroppedFileAndTell(services_, file);
    if (outcome.saved) {
        // The editor saves its whole record with the next question, so it takes the file's
        // new content first.
        record_ = loadBankRecord(services_.files, subject_).record;
        fillRows();
    }
    return true;
}

void View_Questions_View::close() {
    if (closing_) return;
    closing_ = true;
    services_.stage.dropFocus();
    // The file is what a custom round plays, so the store takes it afresh; a file that cannot
    // be read leaves the six lists as they were.
    const auto bank = loadBank(services_.files, subject_);
    if (const auto* loaded = std::get_if<QuestionBank>(&bank)) {
        copyBankToStore(*loaded, subject_, services_.prefs);
    } else {
        services_.console.line("The custom lists are kept as they were: " +
                               std::get<BankError>(bank).reason);
    }
    services_.stage.hideOverlay(Effect::SlideDown, transition::kOverlay);
    playClick(services_);
}

}  // namespace brainlure
