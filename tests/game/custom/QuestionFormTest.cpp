// The rules of the own-question form: the two length tests of the question, the two checks of
// Submit in their order, where the tick stands, and how the editor reads a custom bank file it
// may find missing, damaged or holding more than the six lists.

#include <gtest/gtest.h>

#include <filesystem>

#include "game/custom/QuestionForm.h"
#include "game/state/Subjects.h"
#include "platform/api/Files.h"
#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {

namespace fs = std::filesystem;
using namespace question_form;

// Counts pieces, not bytes: repeat("ħ", 80) is 80 characters in 160 bytes, which lets the cases
// sit exactly on a limit. Zero times gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// One question text with the answer expected from each length test. The name becomes part of the
// test's name, so it may hold only letters, digits and underscores and must not repeat within the
// suite.
struct LengthCase {
    const char* name;
    std::string question;
    bool next;
    bool tooLong;
};

class QuestionLength : public ::testing::TestWithParam<LengthCase> {};

// Both tests are put to the same text because they are independent: at 81 characters both are
// true, so a question that draws the warning still has "Next" open. The limits themselves fall on
// the lower side: 4 does not open "Next" and 80 does not warn.
TEST_P(QuestionLength, OffersNextAboveFourAndWarnsAboveEightyCharacters) {
    EXPECT_EQ(enablesNext(GetParam().question), GetParam().next);
    EXPECT_EQ(isTooLong(GetParam().question), GetParam().tooLong);
}

// Maltese letters take two bytes each: counting bytes would open "Next" at three of them and
// warn at forty-one.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuestionLength,
    ::testing::Values(LengthCase{"Empty", "", false, false}, LengthCase{"Four", "abcd", false, false},
                      LengthCase{"Five", "abcde", true, false},
                      LengthCase{"FourSpaces", "    ", false, false},
                      LengthCase{"FourMalteseLetters", "ħżċġ", false, false},
                      LengthCase{"FiveMalteseLetters", "Ħażna", true, false},
                      LengthCase{"Eighty", repeat("x", 80), true, false},
                      LengthCase{"EightyOne", repeat("x", 81), true, true},
                      LengthCase{"EightyMalteseLetters", repeat("ħ", 80), true, false},
                      LengthCase{"EightyOneMalteseLetters", repeat("ħ", 81), true, true}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

// The four answers in the order of the form, the correct answer as typed, and the verdict the pair
// must get.
struct SubmitCase {
    const char* name;
    std::array<std::string, 4> answers;
    std::string correct;
    Verdict verdict;
};

class SubmitChecks : public ::testing::TestWithParam<SubmitCase> {};

// The order shows only with an empty correct answer. Against four filled answers it equals none,
// so the verdict is MatchesNoAnswer; only when an answer is empty too does it pass the match and
// get as far as Blank. Testing for blank first would change EmptyWithFourAnswers.
TEST_P(SubmitChecks, TakeTheMatchBeforeTheBlank) {
    EXPECT_EQ(judge(GetParam().answers, GetParam().correct), GetParam().verdict);
}

// The comparison is exact. TrailingSpace and AnswerHasTheSpace put the extra space on either side
// in turn, so trimming just one of the two texts would still fail a case. Answers equal to each
// other are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubmitChecks,
    ::testing::Values(
        SubmitCase{"EqualsTheFirst", {"Valletta", "Mdina", "Rabat", "Sliema"}, "Valletta", Verdict::Accepted},
        SubmitCase{"EqualsTheFourth", {"Valletta", "Mdina", "Rabat", "Sliema"}, "Sliema", Verdict::Accepted},
        SubmitCase{"OtherCase", {"Valletta", "Mdina", "Rabat", "Sliema"}, "valletta", Verdict::MatchesNoAnswer},
        SubmitCase{"TrailingSpace", {"Valletta", "Mdina", "Rabat", "Sliema"}, "Valletta ",
                   Verdict::MatchesNoAnswer},
        SubmitCase{"AnswerHasTheSpace", {"Valletta ", "Mdina", "Rabat", "Sliema"}, "Valletta",
                   Verdict::MatchesNoAnswer},
        SubmitCase{"EmptyWithFourAnswers", {"Valletta", "Mdina", "Rabat", "Sliema"}, "",
                   Verdict::MatchesNoAnswer},
        SubmitCase{"EmptyWithAnEmptyAnswer", {"Valletta", "", "Rabat", "Sliema"}, "", Verdict::Blank},
        SubmitCase{"EveryAnswerEmpty", {"", "", "", ""}, "", Verdict::Blank},
        SubmitCase{"RepeatedAnswers", {"7", "7", "7", "7"}, "7", Verdict::Accepted},
        SubmitCase{"MalteseLetters", {"Għawdex", "Malta", "Kemmuna", "Filfla"}, "Għawdex", Verdict::Accepted}),
    [](const ::testing::TestParamInfo<SubmitCase>& info) { return info.param.name; });

// The wording is compared letter for letter, and Accepted must give an empty text. The
// parameterised cases run as Cases/SubmitChecks, so this plain test can share the suite name.
TEST(SubmitChecks, SayWhatIsWrongInThePlayersWords) {
    EXPECT_EQ(messageFor(Verdict::MatchesNoAnswer), "Correct Answer doesn't match any of your answers.");
    EXPECT_EQ(messageFor(Verdict::Blank), "Correct Answer cannot be left blank.");
    EXPECT_EQ(messageFor(Verdict::Accepted), "");
}

TEST(Tick, StandsBesideTheFirstEqualAnswerElseWhereItStood) {
    // Positions count from 1. The previous position is handed in with each call, so every row
    // stands alone and their order does not matter.
    struct Case {
        std::array<std::string, 4> options;
        std::string correct;
        int previous;
        int expected;
    };
    // In each row the previous position differs from the expected one where an answer matches, so
    // a tick that merely stayed put would fail. With x, y, y, z, correct answer y and the tick at
    // 4, the result is 2, neither 3 nor 4.
    const Case cases[] = {
        {{"a", "b", "c", "d"}, "a", 3, 1},
        {{"a", "b", "c", "d"}, "d", 1, 4},
        {{"x", "y", "y", "z"}, "y", 4, 2},  // two equal: the first of them
        {{"a", "b", "c", "d"}, "e", 3, 3},  // none equal: it stays
        {{"a", "b", "c", "d"}, "A", 2, 2},  // case counts
        {{"a", "", "c", "d"}, "", 4, 2},    // an empty correct answer ticks an empty option
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.correct);
        EXPECT_EQ(tickedAnswer(Question{"q", c.options, c.correct}, c.previous), c.expected);
    }
}

// --- reading the file

class BankRecordFile : public ::testing::Test {
protected:
    // The folder is declared before files_ and so exists first, which matters because both of the
    // paths given to files_ are built from it.
    BankRecordFile()
        : root_("brainlure-record"), files_(root_ / "documents", root_ / "temporary") {}
    // Writes the file under the name the loader looks for. A test that never calls this gets the
    // missing-file case, and a second call must replace the earlier text.
    void write(const std::string& text) {
        testing::writeFile(root_ / "documents" / "custom_questions.json", text);
    }
    // Goes back to the file on each call, so a test may write, load, write again and see the new
    // content.
    LoadedRecord load() const { return loadBankRecord(files_, custom_); }

    testing::TempFolder root_;
    Files files_;
    const Subject& custom_ = subjectNamed("Custom");
};

// "version" and "author" are not among the six lists, yet they must come through the loading, at
// their own places and with their nested values whole.
TEST_F(BankRecordFile, KeepsEveryMemberInItsOrder) {
    write(R"({"version":3,"cat1_custom":["Q1","Q2"],"answers_custom":["a","b"],"answers2_custom":["c","d"],)"
          R"("answers3_custom":["e","f"],"answers4_custom":["g","h"],"correctanswer_custom":["a","h"],)"
          R"("author":{"name":"Ms Vella","classes":[1,2]}})");
    const LoadedRecord loaded = load();
    EXPECT_EQ(loaded.problem, "");
    // The keys are gathered in the record's own order and compared as a sequence, so a container
    // that sorted its keys would fail here although nothing was lost.
    std::vector<std::string> order;
    for (const auto& [key, value] : loaded.record.items()) order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{"version", "cat1_custom", "answers_custom", "answers2_custom",
                                               "answers3_custom", "answers4_custom", "correctanswer_custom",
                                               "author"}));
    EXPECT_EQ(loaded.record["author"]["classes"], BankRecord::parse("[1,2]"));
    EXPECT_EQ(questionCountOf(loaded.record, custom_), 2u);
    // Question numbers start at 1: number 2 takes the second entry of each list, giving b, d, f, h
    // as the options and h as the correct answer.
    const Question second = questionAt(loaded.record, custom_, 2);
    EXPECT_EQ(second.text, "Q2");
    EXPECT_EQ(second.options, (std::array<std::string, 4>{"b", "d", "f", "h"}));
    EXPECT_EQ(second.correct, "h");
}

struct UnusableFile {
    const char* name;
    const char* text;  // nullptr: no file at all
    const char* problem;
};

// The base fixture is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base and make the class ambiguous.
class UnusableBankFile : public BankRecordFile, public ::testing::WithParamInterface<UnusableFile> {};

TEST_P(UnusableBankFile, GivesAnEmptyRecordAndTheReason) {
    // A null text must not reach write(), since a std::string cannot be built from it. The empty
    // text is not null, so it does create a file, of no length.
    if (GetParam().text) write(GetParam().text);
    const LoadedRecord loaded = load();
    EXPECT_EQ(loaded.problem, GetParam().problem);
    // A JSON null also counts as empty, so the type is checked separately: the editor must get an
    // object to which lists can be added.
    EXPECT_TRUE(loaded.record.is_object());
    EXPECT_TRUE(loaded.record.empty());
    EXPECT_EQ(questionCountOf(loaded.record, custom_), 0u);
}

// The two TopLevel files and DeeplyNested are well-formed JSON, which is why each has a reason
// other than "is not JSON".
INSTANTIATE_TEST_SUITE_P(
    Files, UnusableBankFile,
    ::testing::Values(
        UnusableFile{"Missing", nullptr, "custom_questions.json is missing"},
        UnusableFile{"Empty", "", "custom_questions.json is not JSON"},
        UnusableFile{"CutOff", R"({"cat1_custom":["Wh)", "custom_questions.json is not JSON"},
        UnusableFile{"TopLevelList", R"([["Q1"],["a"]])", "custom_questions.json's top level is not an object"},
        UnusableFile{"TopLevelText", R"("cat1_custom")", "custom_questions.json's top level is not an object"},
        UnusableFile{"DeeplyNested",
                     R"({"cat1_custom":["Q"],"x":[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]})",
                     "custom_questions.json is nested deeper than 16 levels"}),
    [](const ::testing::TestParamInfo<UnusableFile>& info) { return info.param.name; });

// A record that is an object but short of lists is still the player's: the list shows what it
// can, and what it cannot read shows empty.
TEST_F(BankRecordFile, ReadsWhatItCanOfADamagedRecord) {
    // Four kinds of damage at once: a number among the texts, a string in place of a list, lists
    // that are absent or too short, and a null entry.
    write(R"({"cat1_custom":["Q1",42,"Q3"],"answers_custom":"not a list","answers2_custom":["b1"],)"
          R"("correctanswer_custom":["b1",null]})");
    const LoadedRecord loaded = load();
    EXPECT_EQ(loaded.problem, "");
    // The count is the length of the list, with the 42 included. Skipping it would make Q3 number
    // 2 and pair it with another question's answers.
    EXPECT_EQ(questionCountOf(loaded.record, custom_), 3u);
    const Question first = questionAt(loaded.record, custom_, 1);
    EXPECT_EQ(first.text, "Q1");
    // The first option is empty because its list is a string, the third and fourth because their
    // lists are absent.
    EXPECT_EQ(first.options, (std::array<std::string, 4>{"", "b1", "", ""}));
    EXPECT_EQ(first.correct, "b1");
    const Question second = questionAt(loaded.record, custom_, 2);
    EXPECT_EQ(second.text, "");
    EXPECT_EQ(second.correct, "");
    EXPECT_EQ(questionAt(loaded.record, custom_, 3).text, "Q3");
    // Numbers on either side of 1 to 3 give an empty question instead of failing. Zero matters
    // most, as it would turn into index -1.
    EXPECT_EQ(questionAt(loaded.record, custom_, 4).text, "");
    EXPECT_EQ(questionAt(loaded.record, custom_, 0).text, "");
}

// Three first answers beside one question text still make one question, so a longer answer list
// never adds a row.
TEST_F(BankRecordFile, CountsOnlyTheQuestionTexts) {
    write(R"({"cat1_custom":["Q1"],"answers_custom":["a","b","c"],"correctanswer_custom":[]})");
    EXPECT_EQ(questionCountOf(load().record, custom_), 1u);
    // An object holds one member here but is not a list, so it counts as no questions.
    write(R"({"cat1_custom":{"1":"Q1"},"answers_custom":["a","b"]})");
    EXPECT_EQ(questionCountOf(load().record, custom_), 0u);
}

}  // namespace
}  // namespace brainlure
