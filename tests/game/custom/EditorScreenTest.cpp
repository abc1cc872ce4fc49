// The question editor's screen where the automation driver cannot look: where the tick and the
// answer label stand, the title's size on each step, a row held down or scrolled away, and what
// the editor does with a bank file that is missing or goes away while it is open.

#include <gtest/gtest.h>

#include "engine/display/Image.h"
#include "engine/display/Text.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/TableView.h"
#include "game/quiz/QuestionBank.h"
#include "tests/game/custom/EditorHarness.h"

namespace brainlure::testing {
namespace {

using Json = nlohmann::ordered_json;

// Question 1's correct answer is its third option; question 2's equals its first and third;
// question 3's equals none.
const char* const kThreeQuestions = R"({
  "cat1_custom": ["Which number is prime?", "Which colour is warm?", "A question with no right answer"],
  "answers_custom": ["4", "red", "a"],
  "answers2_custom": ["6", "blue", "b"],
  "answers3_custom": ["7", "red", "c"],
  "answers4_custom": ["9", "green", "d"],
  "correctanswer_custom": ["7", "red", "z"]
})";

std::string bankOf(int questions) {
    Json bank = Json::object();
    for (const char* stem : {"cat1", "answers", "answers2", "answers3", "answers4", "correctanswer"}) {
        Json list = Json::array();
        for (int i = 1; i <= questions; ++i) list.push_back(std::string(stem) + " " + std::to_string(i));
        bank[std::string(stem) + "_custom"] = list;
    }
    return bank.dump();
}

class Editor : public ::testing::Test {
protected:
    Text& title() { return game.control<Text>("title"); }
    float tickY() { return game.control("tick").position.y; }
    float answerY(int k) { return game.control("detail_answer" + std::to_string(k)).position.y; }
    void view(int row) {
        game.tap("row_" + std::to_string(row));
        game.wait(300);
    }
    void leaveDetail() {
        game.tap("back");
        game.wait(300);
    }
    // From the list to the answers step, with the question typed.
    void toAnswers(const std::string& question) {
        game.tap("add");
        game.wait(300);
        game.type(question);
        game.tap("next");
        game.wait(300);
    }

    EditorHarness game;
};

TEST_F(Editor, TickStandsBesideTheFirstEqualAnswerAndStaysWhenNoneIs) {
    game.writeBank(kThreeQuestions);
    game.open();
    // No question viewed yet and none equal: beside the first answer.
    view(3);
    EXPECT_EQ(title().text(), "Question 3");
    EXPECT_FLOAT_EQ(tickY(), answerY(1));
    leaveDetail();
    view(1);
    EXPECT_EQ(game.control("detail_question").controlText(), "Which number is prime?");
    EXPECT_EQ(game.control("detail_answer3").controlText(), "7");
    EXPECT_FLOAT_EQ(tickY(), answerY(3));
    leaveDetail();
    view(3);
    EXPECT_FLOAT_EQ(tickY(), answerY(3));
    leaveDetail();
    view(2);
    EXPECT_FLOAT_EQ(tickY(), answerY(1));
    EXPECT_TRUE(game.console.saw("You selected item 2"));
}

TEST_F(Editor, TitleIsSmallerOnlyOnTheCorrectAnswerStep) {
    game.writeBank(kThreeQuestions);
    game.open();
    struct Step {
        const char* control;
        const char* title;
        float size;
    };
    EXPECT_EQ(title().text(), "All Questions");
    EXPECT_EQ(title().font().size, 35);
    const Step forward[] = {{"add", "Type your question", 35},
                            {"next", "Type your answers", 35},
                            {"next", "Type the correct answer", 30}};
    for (const Step& step : forward) {
        game.tap(step.control);
        game.wait(300);
        EXPECT_EQ(title().text(), step.title);
        EXPECT_EQ(title().font().size, step.size) << step.title;
    }
    const Step backward[] = {{"back", "Type your answers", 35},
                             {"back", "Type your question", 35},
                             {"back", "All Questions", 35}};
    for (const Step& step : backward) {
        game.tap(step.control);
        game.wait(300);
        EXPECT_EQ(title().text(), step.title);
        EXPECT_EQ(title().font().size, step.size) << step.title;
    }
    // The title never runs under the header's buttons.
    game.tap("add");
    game.wait(300);
    game.tap("next");
    game.wait(300);
    game.tap("next");
    game.wait(300);
    const Rect titleBox = title().contentBounds();
    EXPECT_LE(game.control("back").contentBounds().right(), titleBox.x);
    EXPECT_LE(titleBox.right(), game.control("submit").contentBounds().x);
}

TEST_F(Editor, AnswerLabelFollowsTheFieldBeingTypedUntilTheFourthIsSubmitted) {
    game.writeBank(kThreeQuestions);
    game.open();
    toAnswers("What is seven times six?");
    Text& label = game.control<Text>("answer_label");
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(label.visible);
        EXPECT_EQ(label.text(), "A" + std::to_string(k));
        EXPECT_FLOAT_EQ(label.position.y, game.control("answer_field" + std::to_string(k)).position.y);
        game.type(std::to_string(40 + k));
        game.submitKey();
    }
    // The fourth field's submit key went on to the correct-answer step.
    game.wait(300);
    EXPECT_EQ(title().text(), "Type the correct answer");
    EXPECT_FALSE(label.visible);
    // Back on the answers step the first field has the focus again, with no label.
    game.tap("back");
    game.wait(300);
    EXPECT_TRUE(game.onDisplay("answer_field1"));
    EXPECT_FALSE(label.visible);
    game.tap("answer_field3");
    EXPECT_FALSE(label.visible);
}

TEST_F(Editor, HeldRowShowsItsPressedPictureAndScrollingTakesItAway) {
    game.writeBank(bankOf(20));
    game.open();
    auto pressedPicture = [&](int row) -> Image& {
        for (const auto& child : game.control<TableRow>("row_" + std::to_string(row)).children()) {
            auto* image = dynamic_cast<Image*>(child.get());
            if (image && image->file() == "row_questions_over.png") return *image;
        }
        throw std::runtime_error("row without its pressed picture");
    };
    // Held still: the picture shows; let go: the question opens and the picture goes.
    const Vec2 onRow2 = game.control("row_2").contentBounds().centre();
    int touch = game.press("row_2");
    game.wait(150);
    EXPECT_TRUE(pressedPicture(2).visible);
    game.lift(touch, onRow2);
    EXPECT_FALSE(pressedPicture(2).visible);
    game.wait(300);
    EXPECT_EQ(title().text(), "Question 2");
    leaveDetail();

    // Held, then dragged: the list scrolls, the row lets go and nothing opens.
    touch = game.press("row_3");
    game.wait(150);
    EXPECT_TRUE(pressedPicture(3).visible);
    const Vec2 start = game.control("row_3").contentBounds().centre();
    for (int step = 1; step <= 10; ++step) {
        game.wait(16);
        game.move(touch, {start.x, start.y - 12.0f * static_cast<float>(step)});
    }
    EXPECT_FALSE(pressedPicture(3).visible);
    game.lift(touch, {start.x, start.y - 120});
    game.wait(600);
    EXPECT_EQ(title().text(), "All Questions");
    EXPECT_FALSE(game.console.sawStartingWith("You selected item 3"));

    // A swipe to the left does nothing.
    touch = game.press("row_4");
    const Vec2 row4 = game.control("row_4").contentBounds().centre();
    for (int step = 1; step <= 6; ++step) game.move(touch, {row4.x - 25.0f * static_cast<float>(step), row4.y});
    game.lift(touch, {row4.x - 150, row4.y});
    game.wait(300);
    EXPECT_EQ(title().text(), "All Questions");
    EXPECT_FALSE(pressedPicture(4).visible);
}

// The next opening lists what the file holds then: no more rows than its question texts.
TEST_F(Editor, ListsOneRowPerQuestionText) {
    game.writeBank(R"({"cat1_custom":["one","two"],"answers_custom":["a","b","c","d"]})");
    game.open();
    EXPECT_TRUE(game.onDisplay("row_2"));
    EXPECT_THROW(game.control("row_3"), std::runtime_error);
}

// A file that is missing (no copy could be had) gives an empty list from which the player can
// still add a question; the file is then written whole and the store takes it on closing.
TEST_F(Editor, StartsEmptyWithoutAFileAndWritesAWholeOneOnSubmit) {
    game.open();
    EXPECT_TRUE(game.console.saw("The question list starts empty: custom_questions.json is missing"));
    EXPECT_THROW(game.control("row_1"), std::runtime_error);
    toAnswers("Which sea is Malta in?");
    for (const char* answer : {"Red", "Mediterranean", "Black", "North"}) {
        game.type(answer);
        game.submitKey();
    }
    game.wait(300);
    game.type("Mediterranean");
    game.tap("submit");
    EXPECT_EQ(game.alertMessage(), "You added a custom question");
    const Json written = Json::parse(game.readBank());
    EXPECT_EQ(written, Json::parse(R"({"cat1_custom":["Which sea is Malta in?"],"answers_custom":["Red"],)"
                                   R"("answers2_custom":["Mediterranean"],"answers3_custom":["Black"],)"
                                   R"("answers4_custom":["North"],"correctanswer_custom":["Mediterranean"]})"));
    EXPECT_TRUE(game.answerAlert("OK"));
    EXPECT_EQ(game.prefs.list("cat1_custom"), (TextList{"Which sea is Malta in?"}));
    EXPECT_EQ(game.prefs.list("correctanswer_custom"), (TextList{"Mediterranean"}));
    EXPECT_EQ(game.prefs.number("submitcounter"), 2);
    game.wait(320);
    EXPECT_FALSE(game.isOpen());
}

// A file that cannot be read when the editor closes leaves the six lists of the store alone.
TEST_F(Editor, KeepsTheStoresListsWhenTheFileIsGoneAtClosing) {
    game.writeBank(kThreeQuestions);
    game.prefs.save("cat1_custom", TextList{"kept"});
    game.open();
    std::filesystem::remove(game.bankFile());
    game.tap("done");
    EXPECT_EQ(game.prefs.list("cat1_custom"), (TextList{"kept"}));
    EXPECT_FALSE(game.prefs.list("answers_custom").has_value());
    EXPECT_TRUE(game.console.sawStartingWith("The custom lists are kept as they were"));
    // It still closes, with its click.
    game.wait(320);
    EXPECT_FALSE(game.isOpen());
    EXPECT_EQ(game.audio.played, (std::vector<std::pair<int, std::string>>{{1, "select.mp3"}}));
}

// "Done", the back key and the confirmation may come together; the editor closes once.
TEST_F(Editor, ClosesOnceWhenDoneAndTheBackKeyComeTogether) {
    game.writeBank(kThreeQuestions);
    game.open();
    game.tap("done");
    game.backKey();
    game.wait(320);
    EXPECT_FALSE(game.isOpen());
    EXPECT_EQ(game.audio.played.size(), 1u);
}

// The four answer cards of the form and of the detail page keep apart and on screen, also on
// the shorter visible areas of a short phone and a tablet.
TEST(EditorLayout, AnswerCardsKeepApartOnEveryScreen) {
    for (const GameOptions& device : {GameOptions{640, 1136, ""}, GameOptions{640, 960, ""},
                                      GameOptions{768, 1024, "iPad"}}) {
        SCOPED_TRACE(device.height);
        EditorHarness game(device);
        game.writeBank(kThreeQuestions);
        game.open();
        auto cardsOn = [&](const std::string& control, const std::string& picture) {
            std::vector<Rect> cards;
            for (const auto& child : dynamic_cast<Group&>(*game.control(control).parent()).children()) {
                auto* image = dynamic_cast<Image*>(child.get());
                if (image && image->file() == picture) cards.push_back(image->contentBounds());
            }
            return cards;
        };
        for (const auto& cards : {cardsOn("tick", "answers_green.png"), cardsOn("answer_field1", "answers_choice.png")}) {
            ASSERT_EQ(cards.size(), 4u);
            for (std::size_t k = 0; k + 1 < cards.size(); ++k) EXPECT_LT(cards[k].bottom(), cards[k + 1].y) << k;
            // Measured from the page, which lies off to the side while another is shown.
            EXPECT_LE(cards[3].bottom(), game.layout().visibleHeight());
        }
    }
}

}  // namespace
}  // namespace brainlure::testing
