#include <gtest/gtest.h>

#include "engine/core/Utf8.h"
#include "engine/display/Text.h"
#include "tests/support/EngineFixture.h"

namespace brainlure {
namespace {

TEST(Utf8, LengthCountsCodePointsNotBytes) {
    EXPECT_EQ(utf8::length("Ħażna"), 5u);
    EXPECT_EQ(std::string("Ħażna").size(), 7u);
    EXPECT_EQ(utf8::length(""), 0u);
    EXPECT_EQ(utf8::length("għ ie ċ ġ"), 9u);
}

TEST(Utf8, BoundariesStepOverWholeCharacters) {
    const std::string word = "aĦż";
    EXPECT_EQ(utf8::nextBoundary(word, 0), 1u);
    EXPECT_EQ(utf8::nextBoundary(word, 1), 3u);
    EXPECT_EQ(utf8::previousBoundary(word, word.size()), 3u);
    EXPECT_EQ(utf8::previousBoundary(word, 3), 1u);
    EXPECT_EQ(utf8::offsetOf(word, 2), 3u);
}

TEST(Utf8, SanitizeReplacesBrokenSequences) {
    EXPECT_EQ(utf8::sanitize("ok\xC3"), "ok\xEF\xBF\xBD");
    EXPECT_EQ(utf8::sanitize("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    EXPECT_EQ(utf8::sanitize("Ħażna"), "Ħażna");
}

TEST(Utf8, DecodeGivesCodePointsOrNothingForBrokenText) {
    EXPECT_EQ(utf8::decode("Ħażna €𝄞"),
              std::u32string({0x126, U'a', 0x17C, U'n', U'a', U' ', 0x20AC, 0x1D11E}));
    EXPECT_EQ(utf8::decode(""), std::u32string());
    for (const char* broken : {"ok\xC3", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"}) {
        EXPECT_FALSE(utf8::decode(broken)) << broken;
    }
}

TEST(WrapText, BreaksAtSpacesAndInsideOverlongWords) {
    auto measure = [](std::string_view s) { return static_cast<float>(utf8::length(s)); };
    EXPECT_EQ(wrapText("the quick brown fox", 10, measure),
              (std::vector<std::string>{"the quick", "brown fox"}));
    EXPECT_EQ(wrapText("abcdefghijkl", 5, measure),
              (std::vector<std::string>{"abcde", "fghij", "kl"}));
    EXPECT_EQ(wrapText("one\ntwo", 0, measure), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(wrapText("", 10, measure), (std::vector<std::string>{""}));
}

struct TextNodeTest : testing::EngineFixture {};

TEST_F(TextNodeTest, SizeFollowsTheTextAndTheWrapWidth) {
    engine.stage().registerScreen("S", ScreenKind::Full, [] {
        return std::make_unique<testing::LambdaScreen>([](testing::LambdaScreen&) {});
    });
    engine.stage().goTo("S");
    auto& text = engine.stage().current()->root().add<Text>("Ħażna", FontSpec{20, true});
    EXPECT_EQ(text.size(), (Size{50, 25}));
    text.setText("one two three four");
    text.setWrapWidth(100);
    EXPECT_EQ(text.lines(), (std::vector<std::string>{"one two", "three four"}));
    EXPECT_EQ(text.size(), (Size{100, 50}));
}

// Fake measures: a character is half the font size wide, a line 1.25 font sizes high.
TEST_F(TextNodeTest, FittingKeepsAnyTextInsideItsBox) {
    engine.stage().registerScreen("S", ScreenKind::Full, [] {
        return std::make_unique<testing::LambdaScreen>([](testing::LambdaScreen&) {});
    });
    engine.stage().goTo("S");
    auto& text = engine.stage().current()->root().add<Text>("", FontSpec{40, true});
    const Size box{400, 100};
    text.fitInto(box, 1);
    struct Case {
        std::string text;
        float drawnSize;
        std::size_t lines;
    };
    // One line at its own size; more lines in a smaller font as it grows; a
    // word too long for the box broken inside, never sticking out.
    const Case cases[] = {
        {"Ħażna", 40, 1},
        {std::string(30, 'a') + " " + std::string(30, 'b'), 26, 2},
        {std::string(150, 'x'), 20, 4},
        {"Marija Ġużeppina Ħabib Żammit-Ċaruana ta' Għargħur u Xagħra.", 26, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        text.setText(c.text);
        EXPECT_FLOAT_EQ(text.drawnFont().size, c.drawnSize);
        EXPECT_EQ(text.lines().size(), c.lines);
        EXPECT_LE(text.size().height, box.height);
        EXPECT_LE(text.widestLine(), box.width);
    }
    // The font's own size stays what it was asked to be; a short text takes it again.
    EXPECT_FLOAT_EQ(text.font().size, 40);
    text.setText("ok");
    EXPECT_FLOAT_EQ(text.drawnFont().size, 40);

    // Above `smallest` a text too long runs on below the box, for a box that scrolls.
    text.fitInto(box, 30);
    text.setText(std::string(150, 'x'));
    EXPECT_FLOAT_EQ(text.drawnFont().size, 30);
    EXPECT_GT(text.size().height, box.height);
}

}  // namespace
}  // namespace brainlure
