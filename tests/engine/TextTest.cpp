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

}  // namespace
}  // namespace brainlure
