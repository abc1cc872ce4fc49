#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Utf8.h"
#include "engine/widgets/TextBox.h"
#include "engine/widgets/TextField.h"
#include "tests/engine/widgets/WidgetFixture.h"

namespace brainlure {
namespace {

using testing::WidgetFixture;

// Records every event of the fields it listens to, as "name event text".
struct EventLog {
    void listen(EditableText& field, const std::string& name) {
        field.onBegan = [this, name](const std::string& t) {
            lines.push_back(name + " began " + t);
        };
        field.onEdited = [this, name](const std::string& t) {
            lines.push_back(name + " edited " + t);
        };
        field.onEnded = [this, name](const std::string& t) {
            lines.push_back(name + " ended " + t);
        };
        field.onSubmitted = [this, name](const std::string& t) {
            lines.push_back(name + " submitted " + t);
        };
    }
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

struct TextEditingTest : WidgetFixture {
    TextField& field(const std::string& name, float y) {
        auto& f = root().add<TextField>(Size{500, 80}, "Type here");
        f.moveTo(320, y);
        log.listen(f, name);
        return f;
    }
    // One change per character, as the keyboard sends them.
    void type(std::string_view text) {
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t next = utf8::nextBoundary(text, at);
            stage().dispatchTextInput(text.substr(at, next - at));
            at = next;
        }
    }
    void press(Key key) {
        stage().dispatch(KeyEvent{key, true});
        stage().dispatch(KeyEvent{key, false});
    }
    EventLog log;
};

TEST_F(TextEditingTest, FieldReportsEveryChangeAndCountsCharactersNotBytes) {
    auto& name = field("name", 300);
    tap(name);
    log.take();

    type("Ħażna");
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"name edited Ħ", "name edited Ħa", "name edited Ħaż",
                                        "name edited Ħażn", "name edited Ħażna"}));
    EXPECT_EQ(name.length(), 5u);
    EXPECT_EQ(name.caretIndex(), 5u);
    EXPECT_EQ(name.controlText(), "Ħażna");

    struct Edit {
        std::vector<Key> keys;
        std::string typed;
        std::string text;
        std::size_t caret;
    };
    const std::vector<Edit> edits = {
        {{Key::Left, Key::Left, Key::Backspace}, "", "Ħana", 2},  // removes the whole ż
        {{}, "x", "Ħaxna", 3},
        {{Key::Home, Key::Delete}, "", "axna", 0},  // removes the whole Ħ
        {{Key::End}, "!", "axna!", 5},
        {{Key::Home, Key::Backspace, Key::Left}, "", "axna!", 0},  // nothing before the start
        {{Key::End, Key::Delete, Key::Right}, "", "axna!", 5},     // nothing after the end
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.text);
        for (Key key : edit.keys) press(key);
        type(edit.typed);
        EXPECT_EQ(name.text(), edit.text);
        EXPECT_EQ(name.caretIndex(), edit.caret);
    }
    // Only real changes were reported, each once.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"name edited Ħana", "name edited Ħaxna",
                                                    "name edited axna", "name edited axna!"}));

    // Setting the text from code reports nothing.
    name.setText("Marija");
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(name.length(), 6u);
}

TEST_F(TextEditingTest, FocusMovesBetweenFieldsAndReturnSubmits) {
    auto& first = field("first", 300);
    auto& second = field("second", 500);

    tap(first);
    type("Rome");
    tap(second);
    type("Oslo");
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"first began ", "first edited R", "first edited Ro",
                                        "first edited Rom", "first edited Rome", "first ended Rome",
                                        "second began ", "second edited O", "second edited Os",
                                        "second edited Osl", "second edited Oslo"}));
    EXPECT_TRUE(second.isFocused());
    EXPECT_FALSE(first.isFocused());

    // Return acts on its release; the field keeps the focus.
    stage().dispatch(KeyEvent{Key::Return, true});
    EXPECT_TRUE(log.take().empty());
    stage().dispatch(KeyEvent{Key::Return, false});
    EXPECT_EQ(log.take(), (std::vector<std::string>{"second submitted Oslo"}));

    // The screen moves the focus by code, and drops it.
    stage().setFocus(&first);
    type("!");
    stage().dropFocus();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"second ended Oslo", "first began Rome",
                                                    "first edited Rome!", "first ended Rome!"}));
    type("lost");  // no field has the focus
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(first.text(), "Rome!");
    EXPECT_EQ(second.text(), "Oslo");
}

TEST_F(TextEditingTest, FieldTakesEditingKeysAndLeavesTheRestToTheScreen) {
    auto& f = field("f", 300);
    f.focus();
    EXPECT_TRUE(f.onKey(KeyEvent{Key::Character, true, false, U'a'}));
    EXPECT_TRUE(f.onKey(KeyEvent{Key::Backspace, true}));
    EXPECT_FALSE(f.onKey(KeyEvent{Key::Tab, true}));
    EXPECT_FALSE(f.onKey(KeyEvent{Key::Down, true}));
    EXPECT_EQ(f.text(), "");  // characters come through text input, not keys
}

TEST_F(TextEditingTest, TapOnAFocusedFieldMovesTheCaretThere) {
    auto& f = field("f", 300);  // x 70..570, text from 90; 15 units a character
    tap(f);
    type("abcdef");
    tapAt({90 + 2 * 15 + 4, 300});
    EXPECT_EQ(f.caretIndex(), 2u);
    type("X");
    EXPECT_EQ(f.text(), "abXcdef");

    // The tap that gives the focus puts the caret at the end, so typing goes after the text.
    stage().dropFocus();
    tapAt({95, 300});
    EXPECT_EQ(f.caretIndex(), 7u);
}

TEST_F(TextEditingTest, CompositionShowsUnderlinedAtTheCaretUntilCommitted) {
    auto& f = field("f", 300);
    tap(f);
    type("ab");
    press(Key::Left);
    log.take();

    stage().dispatchComposition("ħ");
    EXPECT_EQ(f.text(), "ab");
    EXPECT_EQ(f.composition(), "ħ");
    EXPECT_TRUE(log.take().empty());
    {
        const auto painter = drawn();
        EXPECT_TRUE(painter.drewText("aħb"));
        // An underline as wide as one character, under it.
        bool underlined = false;
        for (const auto& rect : painter.rects) {
            underlined |= rect.rect.width == 15 && rect.rect.height == 2;
        }
        EXPECT_TRUE(underlined);
    }
    // The input method owns the editing keys while it composes.
    press(Key::Backspace);
    EXPECT_EQ(f.text(), "ab");

    stage().dispatchTextInput("ħ");
    EXPECT_EQ(f.text(), "aħb");
    EXPECT_EQ(f.composition(), "");
    EXPECT_EQ(log.take(), (std::vector<std::string>{"f edited aħb"}));
    EXPECT_TRUE(drawn().drewText("aħb"));
}

TEST_F(TextEditingTest, PlaceholderShowsOnlyWhileEmpty) {
    auto& f = field("f", 300);
    EXPECT_TRUE(drawn().drewText("Type here"));
    f.setText("Paris");
    EXPECT_FALSE(drawn().drewText("Type here"));
    EXPECT_TRUE(drawn().drewText("Paris"));
}

TEST_F(TextEditingTest, LongTextScrollsSidewaysToKeepTheCaretInView) {
    auto& f = field("f", 300);
    tap(f);
    type(std::string(60, 'w'));  // 900 units of text in a 460-unit field
    const auto painter = drawn();
    ASSERT_TRUE(painter.drewText(std::string(60, 'w')));
    for (const auto& text : painter.texts) {
        if (text.text.size() == 60) {
            EXPECT_LT(text.origin.x + 900, 570);
        }
    }
}

struct TextBoxTest : TextEditingTest {
    TextBox& box(bool editable) {
        auto& b = root().add<TextBox>(Size{400, 200}, editable);
        b.moveTo(320, 400);  // x 120..520, y 300..500
        log.listen(b, "box");
        return b;
    }
};

TEST_F(TextBoxTest, EditableBoxWrapsAndReturnSubmits) {
    auto& question = box(true);
    question.setPlaceholder("Type your question");
    EXPECT_TRUE(drawn().drewText("Type your question"));
    tap(question);
    EXPECT_TRUE(question.isFocused());
    // 360 units of line at 15 a character: 24 characters fit on a line.
    type("What is the capital city of Malta?");
    press(Key::Return);
    EXPECT_EQ(question.text(), "What is the capital city of Malta?");
    EXPECT_EQ(question.lines(),
              (std::vector<std::string>{"What is the capital city", "of Malta?"}));
    const auto events = log.take();
    EXPECT_EQ(events.back(), "box submitted What is the capital city of Malta?");
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.starts_with("box edited"); }),
              34);
}

TEST_F(TextBoxTest, CaretMovesAcrossWrappedLinesAndStaysInView) {
    auto& b = box(true);
    tap(b);
    for (int i = 0; i < 12; ++i) type("line " + std::to_string(i) + " of the text. ");
    // Twelve sentences of 18 characters wrap to many lines, taller than the box: the box
    // scrolled to keep the caret at the end in view.
    EXPECT_GT(b.lines().size(), 6u);
    EXPECT_GT(b.scrollOffset().y, 0);
    press(Key::Home);
    EXPECT_EQ(b.caretIndex(), 0u);
    EXPECT_EQ(b.scrollOffset().y, 0);

    // A tap on the second line puts the caret there.
    wait(16);
    tapAt({120 + 20 + 15 * 3, 300 + 20 + 37.5f * 1.5f});
    const std::string second = b.lines()[1];
    EXPECT_EQ(b.caretIndex(), utf8::length(b.lines()[0]) + 1 + 3) << second;
}

TEST_F(TextBoxTest, ReadOnlyBoxTakesNoFocusAndScrollsItsText) {
    auto& b = box(false);
    std::string longText;
    for (int i = 0; i < 20; ++i) longText += "Which of these is a prime number? ";
    b.setText(longText);
    tap(b);
    EXPECT_FALSE(b.isFocused());
    EXPECT_EQ(stage().focus(), nullptr);
    EXPECT_GT(b.maxScrollOffset().y, 0);
    drag({320, 480}, {320, 330});
    EXPECT_GT(b.scrollOffset().y, 100);
    EXPECT_EQ(b.controlText(), longText);
    EXPECT_TRUE(log.take().empty());
}

}  // namespace
}  // namespace brainlure
