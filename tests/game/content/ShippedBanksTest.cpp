// The banks that ship with the game are what students practise on: every one must load, be
// playable, and keep to the limits of the game screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/core/Utf8.h"
#include "game/bankio/BankFiles.h"
#include "game/quiz/QuestionBank.h"
#include "game/state/Subjects.h"

namespace brainlure {
namespace {

constexpr std::size_t kMinimumBuiltInQuestions = 80;
constexpr std::size_t kStarterCustomQuestions = 3;
// Characters: a question fits the question area, an option one answer button.
constexpr std::size_t kQuestionLimit = bankio::kQuestionTextLimit;
constexpr std::size_t kOptionLimit = bankio::kOptionTextLimit;

std::string readShipped(const Subject& subject) {
    const auto path = std::filesystem::path(BRAINLURE_SOURCE_DIR) / "content" / "banks" / subject.bankFile;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ShippedBank : public ::testing::TestWithParam<Subject> {};

TEST_P(ShippedBank, IsPlayableAndKeepsToTheLimits) {
    const Subject& subject = GetParam();
    const std::string file(subject.bankFile);
    const auto parsed = parseBank(readShipped(subject), subject);
    ASSERT_TRUE(std::holds_alternative<QuestionBank>(parsed))
        << file << ": " << std::get<BankError>(parsed).reason;
    const QuestionBank& bank = std::get<QuestionBank>(parsed);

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
        const std::string where = file + " question " + std::to_string(i + 1) + " \"" + q.text + "\"";
        EXPECT_LE(utf8::length(q.text), kQuestionLimit) << where;
        EXPECT_TRUE(questions.insert(q.text).second) << where << " repeats";
        EXPECT_EQ(std::count(q.options.begin(), q.options.end(), q.correct), 1)
            << where << ": exactly one option must be the correct answer";
        std::set<std::string> distinct(q.options.begin(), q.options.end());
        EXPECT_EQ(distinct.size(), 4u) << where << ": two options are the same";
        for (const std::string& option : q.options) {
            EXPECT_LE(utf8::length(option), kOptionLimit) << where << " option \"" << option << "\"";
        }
    }
}

TEST(ShippedBanks, MalteseIsWrittenWithItsOwnLetters) {
    const std::string text = readShipped(subjectNamed("Maltese"));
    for (const char* letter : {"ċ", "ġ", "ħ", "ż", "għ", "ie", "Ħ", "Ż"}) {
        EXPECT_NE(text.find(letter), std::string::npos) << letter;
    }
    EXPECT_EQ(utf8::sanitize(text), text) << "not valid UTF-8";
}

INSTANTIATE_TEST_SUITE_P(Subjects, ShippedBank, ::testing::ValuesIn(allSubjects()),
                         [](const ::testing::TestParamInfo<Subject>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace brainlure
