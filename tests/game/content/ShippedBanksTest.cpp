// The banks that ship with the game are what students practise on: every one must load, be
// playable, and keep to the limits of the game screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "engine/core/Utf8.h"
#include "game/bankio/BankFiles.h"
#include "game/quiz/QuestionBank.h"
#include "game/state/Subjects.h"

namespace brainlure {
namespace {

// A floor, not an exact count: a built-in bank may grow freely but fails below 80 questions.
constexpr std::size_t kMinimumBuiltInQuestions = 80;
// Compared for equality, so adding or removing a starter question means changing this number too.
constexpr std::size_t kStarterCustomQuestions = 3;
// Characters: a question fits the question area, an option one answer button.
constexpr std::size_t kQuestionLimit = bankio::kQuestionTextLimit;
constexpr std::size_t kOptionLimit = bankio::kOptionTextLimit;

// Reads the bank from the source tree, in binary so that the parser gets the bytes exactly as
// stored. A file that cannot be opened gives an empty string here, and it is left to the callers
// to notice.
std::string readShipped(const Subject& subject) {
    const auto path =
        std::filesystem::path(BRAINLURE_SOURCE_DIR) / "content" / "banks" / subject.bankFile;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds no state of its own; it only carries the subject, so that each bank passes or fails as a
// separate test.
class ShippedBank : public ::testing::TestWithParam<Subject> {};

TEST_P(ShippedBank, IsPlayableAndKeepsToTheLimits) {
    const Subject& subject = GetParam();
    const std::string file(subject.bankFile);
    const auto parsed = parseBank(readShipped(subject), subject);
    // This has to be an ASSERT: the std::get below would throw if the bank had not parsed. The
    // message is built only on failure, when the error can be taken out.
    ASSERT_TRUE(std::holds_alternative<QuestionBank>(parsed))
        << file << ": " << std::get<BankError>(parsed).reason;
    const QuestionBank& bank = std::get<QuestionBank>(parsed);

    // ADD_FAILURE does not stop the test, so one run lists every problem in the bank.
    for (const BankProblem& problem : validateBank(bank)) {
        ADD_FAILURE() << file << " question " << problem.position << ": " << problem.what;
    }
    // The bank tool's check finds nothing either.
    for (const BankProblem& problem : bankio::checkBank(bank)) {
        ADD_FAILURE() << file << " question " << problem.position << ": " << problem.what;
    }
    if (subject.builtIn) {
        EXPECT_GE(bank.questionCount(), kMinimumBuiltInQuestions) << file;
    } else {
        EXPECT_EQ(bank.questionCount(), kStarterCustomQuestions) << file;
    }

    std::set<std::string> questions;
    for (std::size_t i = 0; i < bank.questionCount(); ++i) {
        const Question q = bank.question(i);
        const std::string where =
            file + " question " + std::to_string(i + 1) + " \"" + q.text + "\"";
        EXPECT_LE(utf8::length(q.text), kQuestionLimit) << where;
        // insert gives false in second when the same text is already in the set. The comparison is
        // exact, so two questions that differ only in case or spacing count as different.
        EXPECT_TRUE(questions.insert(q.text).second) << where << " repeats";
        // A count of 0 means the correct answer matches no option letter for letter; 2 or more
        // means it is offered twice.
        EXPECT_EQ(std::count(q.options.begin(), q.options.end(), q.correct), 1)
            << where << ": exactly one option must be the correct answer";
        std::set<std::string> distinct(q.options.begin(), q.options.end());
        // The set drops duplicates, so two equal wrong options leave 3 entries, which the count
        // above would not show.
        EXPECT_EQ(distinct.size(), 4u) << where << ": two options are the same";
        for (const std::string& option : q.options) {
            EXPECT_LE(utf8::length(option), kOptionLimit)
                << where << " option \"" << option << "\"";
        }
    }
}

// Loads a bank for the tests that walk through all subjects. A failed load is recorded and an
// empty bank returned, so the caller's loops do nothing for it and go on to the next subject.
QuestionBank shippedBank(const Subject& subject) {
    auto parsed = parseBank(readShipped(subject), subject);
    if (!std::holds_alternative<QuestionBank>(parsed)) {
        ADD_FAILURE() << subject.bankFile << " does not load";
        return {};
    }
    return std::get<QuestionBank>(std::move(parsed));
}

// Compares bytes, which also works for an ending that contains "…". The size check must come
// first, or the subtraction would wrap round for a text shorter than the ending.
bool endsWith(const std::string& text, std::string_view ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Goes by the first byte alone, not by sound: "unit" counts and "hour" does not, nor does a digit,
// an accented letter or an empty text.
bool startsWithVowelLetter(const std::string& text) {
    return !text.empty() &&
           std::string_view("AEIOUaeiou").find(text.front()) != std::string_view::npos;
}

// A student who knows the answer must not be able to find it by elimination: in a bank of
// four-option questions the correct option sits in each place about equally often.
TEST(ShippedBanks, SpreadTheCorrectOptionOverTheFourPlaces) {
    for (const Subject& subject : allSubjects()) {
        if (!subject.builtIn) continue;
        const QuestionBank bank = shippedBank(subject);
        std::map<std::size_t, std::size_t> countByPlace;
        for (std::size_t i = 0; i < bank.questionCount(); ++i) {
            const Question q = bank.question(i);
            const auto place = std::find(q.options.begin(), q.options.end(), q.correct);
            // A correct answer found in no option would be counted under place 4, which the loop
            // below never reads.
            ++countByPlace[static_cast<std::size_t>(place - q.options.begin())];
        }
        // Starts at the highest count a place can have, so the first place always lowers or equals
        // it. Indexing the map gives 0 for a place never used, so an unused place counts as the
        // fewest.
        std::size_t fewest = bank.questionCount();
        std::size_t most = 0;
        for (std::size_t place = 0; place < 4; ++place) {
            fewest = std::min(fewest, countByPlace[place]);
            most = std::max(most, countByPlace[place]);
        }
        // With 82 questions, 21, 21, 20 and 20 pass, while 22, 20, 20 and 20 fail.
        EXPECT_LE(most - fewest, 1u) << subject.bankFile;
    }
}

// The banks write alike: one ellipsis (the single character, straight after a word), mixed
// numbers as "1½" rather than "1 1/2" or "1 and 1/2", "St" for a saint, and no article before
// the gap that only some options could follow.
TEST(ShippedBanks, KeepOneTypographyAndGiveNothingAwayByGrammar) {
    // std::regex sees bytes, so the fraction characters are alternatives, not a bracket.
    const std::regex spelledMixedNumber(
        R"(\d+ (and )?\d+/\d+|\d+ (½|⅓|⅔|¼|¾|⅕|⅖|⅗|⅘|⅙|⅚|⅛|⅜|⅝|⅞))");
    const std::regex spacedEllipsis(R"([A-Za-z] …)");
    for (const Subject& subject : allSubjects()) {
        const QuestionBank bank = shippedBank(subject);
        for (std::size_t i = 0; i < bank.questionCount(); ++i) {
            const Question q = bank.question(i);
            const std::string where = std::string(subject.bankFile) + " question " +
                                      std::to_string(i + 1) + " \"" + q.text + "\"";
            // The question joins its options so that all five texts go through the same checks.
            std::vector<std::string> texts(q.options.begin(), q.options.end());
            texts.push_back(q.text);
            for (const std::string& text : texts) {
                EXPECT_EQ(text.find("..."), std::string::npos)
                    << where << ": write the ellipsis as …";
                EXPECT_FALSE(std::regex_search(text, spacedEllipsis))
                    << where << ": no space before …";
                EXPECT_FALSE(std::regex_search(text, spelledMixedNumber))
                    << where << ": write a mixed number as 1½";
                if (subject.name == "History") {
                    EXPECT_EQ(text.find("Saint"), std::string::npos) << where << ": write St";
                }
            }
            // The space before the article makes it a whole word: "This is a…" matches, but
            // "Malta…" does not.
            if (endsWith(q.text, " a…")) {
                for (const std::string& option : q.options) {
                    EXPECT_FALSE(startsWithVowelLetter(option))
                        << where << ": \"a\" rules out " << option;
                }
            }
            if (endsWith(q.text, " an…")) {
                for (const std::string& option : q.options) {
                    EXPECT_TRUE(startsWithVowelLetter(option))
                        << where << ": \"an\" rules out " << option;
                }
            }
        }
    }
}

TEST(ShippedBanks, MalteseIsWrittenWithItsOwnLetters) {
    // Searches the raw file, not the parsed questions, so a letter written as an escape sequence
    // would not be found.
    const std::string text = readShipped(subjectNamed("Maltese"));
    for (const char* letter : {"ċ", "ġ", "ħ", "ż", "għ", "ie", "Ħ", "Ż"}) {
        EXPECT_NE(text.find(letter), std::string::npos) << letter;
    }
    EXPECT_EQ(utf8::sanitize(text), text) << "not valid UTF-8";
}

INSTANTIATE_TEST_SUITE_P(Subjects, ShippedBank, ::testing::ValuesIn(allSubjects()),
                         [](const ::testing::TestParamInfo<Subject>& info) {
                             // The name becomes part of the test's name, so it must be unique
                             // among the subjects and, by GoogleTest's rules, hold only letters,
                             // digits and underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace brainlure
