#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/stage/Screen.h"
#include "game/quiz/QuestionBank.h"

namespace brainlure {

class Button;
class Image;
class PageStrip;
class TableView;
class Text;
class TextBox;
class TextField;
struct Services;

// The question editor of the custom subject, an overlay over its screen: the list of the
// player's questions, a read-only view of one of them, and a three-step form (question,
// answers, correct answer) that writes a new question into the custom bank file. It keeps the
// file's record, as read when it opened, for its whole life; closing copies the file into the
// six custom lists of the store, from which a custom round is played.
class View_Questions_View final : public Screen {
public:
    explicit View_Questions_View(Services& services);
    void build() override;
    // Imports a teacher's question file into the custom bank and lists its questions at once.
    bool onFileDropped(const std::filesystem::path& file) override;

    // The strip's pages, left to right: the form's steps come in from the left of the list,
    // the detail page from its right.
    enum Page { kCorrectStep = 0, kAnswersStep, kQuestionStep, kListPage, kDetailPage };

private:
    // Which "Back" the header shows: the question step's, the one of the two later steps, or
    // the detail page's. Only one is in view at a time, under one control name.
    enum class BackRole { QuestionStep, LaterSteps, Detail };

    void buildHeader();
    void buildListPage();
    // One row per position of the record's question texts, or the hint of an empty list.
    void fillRows();
    void buildQuestionStep();
    void buildAnswersStep();
    void buildCorrectStep();
    void buildDetailPage();

    void slideTo(Page page);
    void setTitle(std::string_view text, bool smaller = false);
    void showBack(BackRole role);

    void startQuestion();
    void questionEdited(const std::string& text);
    void pressNext();
    void pressBack();
    void toAnswersStep();
    void toCorrectStep();
    void backToList();
    void backToQuestionStep();
    void backToAnswersStep();
    void answerFieldBegan(std::size_t index);
    void onSubmitButton();
    void viewQuestion(int position);
    void leaveDetail();
    void close();

    Services& services_;
    const Subject& subject_;
    BankRecord record_;
    // Why the file could not be read when the overlay was built; empty when it could.
    std::string unusableFile_;

    PageStrip* strip_ = nullptr;
    Text* title_ = nullptr;
    float titleRoom_ = 0;  // the width between the header's two ends
    Button* done_ = nullptr;
    Button* next_ = nullptr;
    Button* submit_ = nullptr;
    Button* back_ = nullptr;
    BackRole backRole_ = BackRole::QuestionStep;

    TableView* table_ = nullptr;
    Text* emptyHint_ = nullptr;
    std::vector<Image*> rowHighlights_;  // the pressed picture of each row
    TextBox* questionBox_ = nullptr;
    std::array<TextField*, 4> answerFields_{};
    Text* answerLabel_ = nullptr;
    bool labelRetired_ = false;
    TextField* correctField_ = nullptr;

    TextBox* detailQuestion_ = nullptr;
    std::array<Text*, 4> detailAnswers_{};
    std::array<Image*, 4> detailCards_{};
    Image* tick_ = nullptr;
    int tickedAnswer_ = 1;

    bool closing_ = false;
};

}  // namespace brainlure
