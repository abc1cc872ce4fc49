// The question bank file format: reading a subject's lists by their member names, copying them
// into the store, refusing damaged files, naming what is wrong with a bank and writing an own
// question back into the file's record.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "game/quiz/QuestionBank.h"
#include "game/state/Subjects.h"
#include "platform/api/Files.h"
#include "tests/game/quiz/QuizFixtures.h"
#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::bankOf;
using testing::numberedBank;
using testing::RecordingStore;

// Each subject with the ending of its file's members and of its store keys, written out here
// rather than taken from the subject table, so a wrong entry there shows.
struct SubjectNames {
    // Passed to subjectNamed, and shown as the trace of a failing row.
    const char* subject;
    // Appended to each stem to give a member name in the JSON file: "cat1" and "_physics" make
    // "cat1_physics".
    const char* fileEnding;
    // Appended to each stem to give a key in the store. Empty for Maths, so its questions are
    // saved under plain "cat1".
    const char* keyEnding;
};
// Maths is the one row whose two endings differ: read from "cat1_math", stored as "cat1". The
// other rows use the same name on both sides.
constexpr SubjectNames kSubjectNames[] = {
    {"Maths", "_math", ""},
    {"Religion", "_religion", "_religion"},
    {"English", "_english", "_english"},
    {"Maltese", "_maltese", "_maltese"},
    {"Biology", "_biology", "_biology"},
    {"Accounts", "_accounts", "_accounts"},
    {"Physics", "_physics", "_physics"},
    {"Custom", "_custom", "_custom"},
    {"History", "_history", "_history"},
};
// The order matters: kStems[i] names the list at QuestionBank::lists[i], with the question texts
// first, the four options next and the correct answers last. Tests below index both with one
// counter and also expect store saves and newly added file members in this order.
constexpr const char* kStems[] = {"cat1",     "answers",  "answers2",
                                  "answers3", "answers4", "correctanswer"};

// A file of two questions under the given ending; every list holds its own texts so that a
// list read from the wrong member shows.
Json bankFile(const std::string& ending, const std::string& mark = "") {
    Json file = Json::object();
    // With the ending "_math" the first round gives "cat1_math": ["cat1 1", "cat1 2"]. The loop
    // also fills the correct answers, but those texts equal no option, so they are replaced
    // afterwards: question 1 then takes its second option and question 2 its first.
    for (const char* stem : kStems) {
        file[stem + ending] = Json::array({mark + stem + " 1", mark + stem + " 2"});
    }
    // The correct answers must be options for the bank to be sound.
    file["correctanswer" + ending] = Json::array({mark + "answers2 1", mark + "answers 2"});
    return file;
}

TEST(BankFile, EachSubjectReadsItsOwnMembersAndNoOthers) {
    for (const auto& names : kSubjectNames) {
        SCOPED_TRACE(names.subject);
        const Subject& subject = subjectNamed(names.subject);
        // Decoys under the bare Maths names and under another subject's ending.
        Json file = bankFile(names.fileEnding);
        // The marks make each decoy text differ from the real one, so a list taken from the wrong
        // member fails the comparison instead of matching by chance.
        const Json bare = bankFile("", "bare ");
        const Json other = bankFile("_other", "other ");
        // No subject's file members end in "" or "_other", so these two loops add twelve members
        // beside the real six and overwrite none of them.
        for (const auto& [key, value] : bare.items()) file[key] = value;
        for (const auto& [key, value] : other.items()) file[key] = value;

        // The reason is streamed only when the assertion fails. Evaluated on success,
        // std::get<BankError> would throw, because the variant then holds a bank.
        const auto parsed = parseBank(file.dump(), subject);
        ASSERT_TRUE(std::holds_alternative<QuestionBank>(parsed))
            << std::get<BankError>(parsed).reason;
        const QuestionBank& bank = std::get<QuestionBank>(parsed);
        for (std::size_t list = 0; list < 6; ++list) {
            EXPECT_EQ(bank.lists[list],
                      file[kStems[list] + std::string(names.fileEnding)].get<TextList>())
                << kStems[list];
        }
    }
}

TEST(BankFile, AFileWithOnlyAnotherSubjectsMembersHoldsNoQuestionAndIsNoDownload) {
    // The Maths file's members are "_math" ones: the bare store names are not a Maths file.
    const struct {
        const char* subject;
        // The ending the file's members are given, which is not the one the subject reads.
        const char* ending;
    } cases[] = {{"Maths", ""}, {"Maths", "_maths"}, {"History", "_math"}, {"Custom", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " given members ending \"" + c.ending + "\"");
        const auto parsed = parseBank(bankFile(c.ending).dump(), subjectNamed(c.subject));
        ASSERT_TRUE(std::holds_alternative<QuestionBank>(parsed));
        // Parsing still succeeds, since a missing list reads as empty; the result is a bank of no
        // questions and not a BankError. Callers that need something to play must check further,
        // as rejectUnplayableBank does.
        EXPECT_EQ(std::get<QuestionBank>(parsed).questionCount(), 0u);
        const std::string reason =
            rejectUnplayableBank(bankFile(c.ending).dump(), subjectNamed(c.subject));
        // The underscore counts here: a reason that mentioned only the bare store name "cat1"
        // would not pass.
        EXPECT_NE(reason.find("cat1_"), std::string::npos) << reason;
    }
}

TEST(BankFile, CopiesIntoTheStoreOneKeyPerSaveInListOrder) {
    for (const auto& names : kSubjectNames) {
        SCOPED_TRACE(names.subject);
        const Subject& subject = subjectNamed(names.subject);
        // The subject's name goes into the texts, so each round of the loop copies different
        // content.
        const QuestionBank bank = numberedBank(3, names.subject);
        RecordingStore store;

        copyBankToStore(bank, subject, store);

        std::vector<std::string> expectedKeys;
        for (const char* stem : kStems) expectedKeys.push_back(stem + std::string(names.keyEnding));
        // Comparing the whole sequence checks three things at once: the order of the saves, that
        // no key is saved twice, and that nothing beside the six lists is written.
        EXPECT_EQ(store.savedKeys(), expectedKeys);
        for (std::size_t list = 0; list < 6; ++list) {
            EXPECT_EQ(store.list(expectedKeys[list]), bank.lists[list]) << expectedKeys[list];
        }
        // And back again, as the game screen reads them.
        EXPECT_EQ(bankFromStore(subject, store).lists, bank.lists);
    }
}

TEST(BankFile, TheMathsFileLandsUnderTheBareKeys) {
    // These members carry the "_math" ending, which has to be gone once the lists are in the
    // store.
    const auto parsed = parseBank(bankFile("_math").dump(), subjectNamed("Maths"));
    ASSERT_TRUE(std::holds_alternative<QuestionBank>(parsed));
    RecordingStore store;
    copyBankToStore(std::get<QuestionBank>(parsed), subjectNamed("Maths"), store);

    EXPECT_EQ(store.list("cat1"), (TextList{"cat1 1", "cat1 2"}));
    EXPECT_EQ(store.list("answers4"), (TextList{"answers4 1", "answers4 2"}));
    EXPECT_EQ(store.list("correctanswer"), (TextList{"answers2 1", "answers 2"}));
    // The file's member name must not turn up as a store key as well.
    EXPECT_FALSE(store.get("cat1_math"));
}

// --- damaged files

std::string nested(std::size_t depth) {
    // nested(2) gives "[[]]". The brackets balance at any depth, so only the depth can be a ground
    // for refusing the text.
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(BankFile, DamagedTextIsRefusedWithAReason) {
    const std::string good = bankFile("_math").dump();
    Json deepInside = bankFile("_math");
    // The 40 levels sit inside the file's object, in a list that is read. Together with the three
    // levels accepted in MembersBesideTheSixListsAreNotRead, this puts the depth limit somewhere
    // from 3 to 40.
    deepInside["cat1_math"] = Json::parse(nested(40));

    struct Case {
        const char* name;
        std::string text;
        // A part of the reason that must appear in it, so the wording around it may change freely.
        const char* reasonMentions;
    };
    // The row of 200000 open brackets is never closed, yet the reason must be its depth and not
    // broken JSON. The oversized text is a good file followed by blanks, which JSON allows, so its
    // size alone condemns it. In "trailing rubbish" a complete bank comes first, which shows that
    // the text must be valid right to its end.
    const Case cases[] = {
        {"empty", "", "not JSON"},
        {"not JSON", "Which planet is closest to the Sun?", "not JSON"},
        {"cut short", good.substr(0, good.size() / 2), "not JSON"},
        {"trailing rubbish", good + " }", "not JSON"},
        {"nested absurdly deep", std::string(200000, '['), "deeper"},
        {"nested deep but closed", nested(5000), "deeper"},
        {"a list nested deep", deepInside.dump(), "deeper"},
        {"over the size limit", good + std::string(kBankSizeLimit, ' '), "larger"},
        {"top level a list", "[]", "top level"},
        {"top level a text", "\"cat1_math\"", "top level"},
        {"top level a number", "3", "top level"},
        {"top level null", "null", "top level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseBank(c.text, subjectNamed("Maths"));
        // An assertion rather than an expectation, because std::get on the next step would throw
        // if a bank had been returned.
        ASSERT_TRUE(std::holds_alternative<BankError>(parsed));
        const std::string& reason = std::get<BankError>(parsed).reason;
        EXPECT_NE(reason.find(c.reasonMentions), std::string::npos) << reason;
    }
}

// Damage inside the lists is read as far as it goes: what is not a text reads as empty.
TEST(BankFile, DamagedListsAreReadAsFarAsTheyGo) {
    Json withoutList = bankFile("_math");
    withoutList.erase("answers3_math");
    Json notAList = bankFile("_math");
    notAList["answers3_math"] = "Paris";
    Json holdsNumber = bankFile("_math");
    // The second entry is the number 4, not the text "4". It is not converted: the list reads as
    // "4" and "", which keeps the entries after a damaged one at their positions.
    holdsNumber["correctanswer_math"] = Json::array({"4", 4});
    Json holdsNull = bankFile("_math");
    // The null comes first, so the test sees that the good text behind it stays at index 1 and
    // does not move up.
    holdsNull["cat1_math"] = Json::array({nullptr, "What is 2 + 2?"});
    const struct {
        const char* name;
        Json file;
        // The damaged list; the enumerator serves directly as an index into lists.
        QuestionBank::List list;
        TextList expected;
    } cases[] = {
        {"a missing list", withoutList, QuestionBank::Options3, {}},
        {"a member that is not a list", notAList, QuestionBank::Options3, {}},
        {"a list holding a number", holdsNumber, QuestionBank::Correct, {"4", ""}},
        {"a list holding null", holdsNull, QuestionBank::Questions, {"", "What is 2 + 2?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseBank(c.file.dump(), subjectNamed("Maths"));
        ASSERT_TRUE(std::holds_alternative<QuestionBank>(parsed));
        const QuestionBank& bank = std::get<QuestionBank>(parsed);
        EXPECT_EQ(bank.lists[c.list], c.expected);
        // An undamaged list beside the damaged one must come through whole.
        EXPECT_EQ(bank.lists[QuestionBank::Options1], (TextList{"answers 1", "answers 2"}));
        // Not one of these may replace a bank by download.
        EXPECT_FALSE(rejectUnplayableBank(c.file.dump(), subjectNamed("Maths")).empty());
    }
}

TEST(BankFile, MembersBesideTheSixListsAreNotRead) {
    Json file = bankFile("_math");
    file["version"] = 3;
    file["notes"] = Json::object({{"deep", Json::array({1, 2, 3})}});
    // The name begins with a real member's name, so matching by prefix would wrongly pick it up.
    // Its value is a number, as "version" is, and neither makes the file unreadable.
    file["cat1_math_old"] = 7;
    EXPECT_TRUE(
        std::holds_alternative<QuestionBank>(parseBank(file.dump(), subjectNamed("Maths"))));
}

class BankFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // root_ is a member and so already exists when SetUp runs; both paths lie inside it.
        files_ = std::make_unique<Files>(root_ / "documents", root_ / "temporary");
    }
    // Declared before files_ so that it is destroyed after it: the folder outlives the object that
    // works in it.
    testing::TempFolder root_{"brainlure-bank-test"};
    std::unique_ptr<Files> files_;
};

TEST_F(BankFolder, LoadsTheSubjectsOwnFileAndReportsAMissingOrOversizedOne) {
    const Subject& history = subjectNamed("History");
    // Nothing has been written yet, so this is the case of a missing file. The reason has to name
    // the file that was looked for.
    const auto missing = loadBank(*files_, history);
    ASSERT_TRUE(std::holds_alternative<BankError>(missing));
    EXPECT_NE(std::get<BankError>(missing).reason.find("history_questions.json"),
              std::string::npos);

    // Another subject's file does not stand in for it.
    ASSERT_TRUE(files_->writeAtomically(Folder::Documents, "math_questions.json",
                                        bankFile("_math").dump()));
    EXPECT_TRUE(std::holds_alternative<BankError>(loadBank(*files_, history)));

    ASSERT_TRUE(files_->writeAtomically(Folder::Documents, "history_questions.json",
                                        bankFile("_history").dump()));
    const auto loaded = loadBank(*files_, history);
    ASSERT_TRUE(std::holds_alternative<QuestionBank>(loaded)) << std::get<BankError>(loaded).reason;
    EXPECT_EQ(std::get<QuestionBank>(loaded).questionCount(), 2u);

    // The content is the sound bank that has just loaded, with blanks that take it past the limit.
    // The load must fail even though an earlier load of the same subject succeeded.
    ASSERT_TRUE(files_->writeAtomically(
        Folder::Documents, "history_questions.json",
        bankFile("_history").dump() + std::string(kBankSizeLimit + 1, ' ')));
    EXPECT_TRUE(std::holds_alternative<BankError>(loadBank(*files_, history)));
}

// --- what is wrong with a bank

const Question kCapital{"The capital of France?", {"Rome", "Paris", "Oslo", "Bern"}, "Paris"};
// Both samples have their correct answer as the second option, so a bank built from them has no
// problems until a test damages it.
const Question kSum{"2 + 2 = ?", {"3", "4", "5", "22"}, "4"};

TEST(BankCheck, NamesEachProblemWithItsPosition) {
    struct Expected {
        // 0 stands for a problem of the bank as a whole, such as a list of the wrong length; from
        // 1 up it is the question's number.
        std::size_t position;
        // A part of the problem's text that must appear in it.
        const char* mentions;
    };
    struct Case {
        const char* name;
        QuestionBank bank;
        std::vector<Expected> problems;
    };
    // Two questions with one correct answer left: the length is reported at 0 and question 2 at
    // its own position. Its missing answer counts as empty only, without a second report that it
    // equals no option.
    QuestionBank shortCorrect = bankOf({kCapital, kSum});
    shortCorrect.lists[QuestionBank::Correct].pop_back();
    // Three fourth options for two questions. The surplus entry makes no third question, so the
    // uneven length is the single problem.
    QuestionBank longFourth = bankOf({kCapital, kSum});
    longFourth.lists[QuestionBank::Options4].push_back("extra");
    QuestionBank shortSecond = bankOf({kCapital});
    shortSecond.lists[QuestionBank::Options2].clear();

    const Case cases[] = {
        {"a sound bank", bankOf({kCapital, kSum}), {}},
        {"a shorter list of correct answers", shortCorrect, {{0, "correct answers"}, {2, "empty"}}},
        {"a longer list of fourth options", longFourth, {{0, "fourth options"}}},
        // Its missing option reads as empty, and the correct answer then equals no option.
        {"an empty list of second options",
         shortSecond,
         {{0, "second options"}, {1, "option 2"}, {1, "equals no option"}}},
        {"a correct answer equal to no option",
         bankOf({kCapital, {"2 + 2 = ?", {"3", "5", "6", "22"}, "4"}}),
         {{2, "equals no option"}}},
        {"a correct answer differing in case",
         bankOf({{"The capital of France?", {"Rome", "paris", "Oslo", "Bern"}, "Paris"}}),
         {{1, "equals no option"}}},
        {"a correct answer differing in spacing",
         bankOf({{"The capital of France?", {"Rome", "Paris ", "Oslo", "Bern"}, "Paris"}}),
         {{1, "equals no option"}}},
        {"an empty question text",
         bankOf({kSum, {"", {"a", "b", "c", "d"}, "a"}}),
         {{2, "question text"}}},
        {"an empty option", bankOf({{"Pick b", {"a", "b", "", "d"}, "b"}}), {{1, "option 3"}}},
        {"an empty correct answer",
         bankOf({{"Pick b", {"a", "b", "c", "d"}, ""}}),
         {{1, "correct answer"}}},
        {"no question at all", QuestionBank{}, {{0, "no question"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto problems = validateBank(c.bank);
        std::string all;
        // Collects what was really reported, one problem to a line, for the failure messages
        // below.
        for (const auto& p : problems) all += std::to_string(p.position) + ": " + p.what + "\n";
        // The search below only finds expected problems; comparing the counts is what catches
        // extra ones.
        EXPECT_EQ(problems.size(), c.problems.size()) << all;
        for (const Expected& e : c.problems) {
            const bool found =
                std::any_of(problems.begin(), problems.end(), [&](const BankProblem& p) {
                    return p.position == e.position && p.what.find(e.mentions) != std::string::npos;
                });
            EXPECT_TRUE(found) << "no problem at " << e.position << " mentioning \"" << e.mentions
                               << "\" in\n"
                               << all;
        }
    }
}

TEST(BankCheck, AMissingEntryOfAShortListReadsAsEmptyText) {
    QuestionBank bank = bankOf({kCapital, kSum});
    bank.lists[QuestionBank::Options3].pop_back();
    bank.lists[QuestionBank::Correct].clear();

    // question() counts from 0, while validateBank's positions and writeQuestion count from 1.
    // This is the second question, kSum.
    const Question second = bank.question(1);
    EXPECT_EQ(second.text, "2 + 2 = ?");
    EXPECT_EQ(second.options, (std::array<std::string, 4>{"3", "4", "", "22"}));
    EXPECT_EQ(second.correct, "");
    // Past the end of every list, everything is empty.
    EXPECT_EQ(bank.question(7).text, "");

    bank.remove(1);  // the third options have no second entry to take out
    // The list of correct answers is empty at this point, so the count does not come from the
    // shortest list.
    EXPECT_EQ(bank.questionCount(), 1u);
    EXPECT_EQ(bank.lists[QuestionBank::Options3], (TextList{"Oslo"}));
    EXPECT_EQ(bank.lists[QuestionBank::Options4], (TextList{"Bern"}));
}

TEST(BankDownload, APlayableBodyIsOneWithSixListsOfEqualLength) {
    Json unevenFile = bankFile("_physics");
    // Only one list grows, to three entries against two in the other five.
    unevenFile["answers2_physics"].push_back("one more");
    Json emptyFile = bankFile("_physics");
    Json singleFile = bankFile("_physics");
    // Six lists of equal length, but the length is 0: equal lengths alone do not make a bank
    // playable.
    for (auto& [key, list] : emptyFile.items()) list = Json::array();
    // Takes out the second entry and leaves one question in each list. That is refused too, while
    // the sound bank with two questions is accepted.
    for (auto& [key, list] : singleFile.items()) list.erase(1);
    Json nullFile = bankFile("_physics");
    // parseBank would read this null as an empty text; as a download the body is refused.
    nullFile["answers4_physics"][1] = nullptr;
    const struct {
        const char* name;
        std::string body;
        bool playable;
    } cases[] = {
        {"a sound bank", bankFile("_physics").dump(), true},
        {"lists of unequal length", unevenFile.dump(), false},
        {"another subject's bank", bankFile("_biology").dump(), false},
        {"an error page", "<html><body>Not Found</body></html>", false},
        {"six empty lists", emptyFile.dump(), false},
        {"a single question", singleFile.dump(), false},
        {"a null among the texts", nullFile.dump(), false},
        {"nested too deep", std::string(100000, '['), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty reason means that the body is accepted.
        EXPECT_EQ(rejectUnplayableBank(c.body, subjectNamed("Physics")).empty(), c.playable);
    }
}

// --- writing an own question back

// A custom file as the player's editor finds it: members before, between and after the lists.
Json customRecord() {
    // Json is the ordered kind, so parsing keeps the members in the order written here. Each list
    // holds two entries, which the positions and lengths in the tests below rely on.
    return Json::parse(R"({
        "title": "My questions",
        "cat1_custom": ["Old one", "Old two"],
        "answers_custom": ["a1", "a2"],
        "answers2_custom": ["b1", "b2"],
        "notes": {"kept": [1, 2, 3]},
        "answers3_custom": ["c1", "c2"],
        "answers4_custom": ["d1", "d2"],
        "correctanswer_custom": ["a1", "b2"],
        "version": 2
    })");
}

std::vector<std::string> memberOrder(const Json& record) {
    // Tells the file's own order only because Json is ordered_json; the plain json type would give
    // the keys sorted by name.
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    return keys;
}

// The Maltese letters outside ASCII check that texts survive being written to the file format and
// parsed again.
const Question kOwn{
    "Il-belt kapitali ta' Malta?", {"Valletta", "Mdina", "Ħamrun", "Żebbuġ"}, "Valletta"};

TEST(OwnQuestion, IsWrittenAtItsPositionOfAllSixListsAndNothingElseChanges) {
    struct Case {
        // Counted from 1, so position 3 is the first free place after the two existing questions.
        std::size_t position;
        std::size_t lengthAfter;
    };
    // Over the first, over the last, one past the end, and a gap filled with empty texts.
    const Case cases[] = {{1, 2}, {2, 2}, {3, 3}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position));
        // An untouched copy to compare with, since writeQuestion changes the record it is given.
        const Json before = customRecord();
        Json record = before;
        writeQuestion(record, subjectNamed("Custom"), c.position, kOwn);

        EXPECT_EQ(memberOrder(record), memberOrder(before));
        EXPECT_EQ(record["title"], before["title"]);
        EXPECT_EQ(record["notes"], before["notes"]);
        EXPECT_EQ(record["version"], before["version"]);
        const std::string expected[] = {kOwn.text,       kOwn.options[0], kOwn.options[1],
                                        kOwn.options[2], kOwn.options[3], kOwn.correct};
        for (std::size_t list = 0; list < 6; ++list) {
            const std::string member = kStems[list] + std::string("_custom");
            const Json& written = record[member];
            ASSERT_EQ(written.size(), c.lengthAfter) << member;
            EXPECT_EQ(written[c.position - 1], expected[list]) << member;
            for (std::size_t i = 0; i < c.lengthAfter; ++i) {
                if (i == c.position - 1) continue;
                // For position 5 the lists grow from two entries to five: indices 0 and 1 keep
                // their old texts, 2 and 3 must be empty texts rather than null, and 4 is the new
                // question.
                const Json old = i < before[member].size() ? before[member][i] : Json("");
                EXPECT_EQ(written[i], old) << member << " at " << i + 1;
            }
        }
    }
}

TEST(OwnQuestion, TheWrittenFileReadsBackAsABankWithTheQuestion) {
    Json record = customRecord();
    // Position 2 replaces "Old two" and position 3 then appends, so three questions are expected
    // when the file is read back.
    writeQuestion(record, subjectNamed("Custom"), 2, kOwn);
    writeQuestion(record, subjectNamed("Custom"), 3, kSum);

    const auto parsed = parseBank(formatBankRecord(record), subjectNamed("Custom"));
    ASSERT_TRUE(std::holds_alternative<QuestionBank>(parsed)) << std::get<BankError>(parsed).reason;
    const QuestionBank& bank = std::get<QuestionBank>(parsed);
    ASSERT_EQ(bank.questionCount(), 3u);
    EXPECT_EQ(bank.question(0).text, "Old one");
    EXPECT_EQ(bank.question(1).text, kOwn.text);
    EXPECT_EQ(bank.question(1).options, kOwn.options);
    EXPECT_EQ(bank.question(1).correct, "Valletta");
    EXPECT_EQ(bank.question(2).correct, "4");
    // Holds for the untouched first question too: its correct answer "a1" is its first option.
    EXPECT_TRUE(validateBank(bank).empty());
}

TEST(OwnQuestion, AStarterFileWithoutTheListsGetsThemAtTheEnd) {
    Json record = Json::parse(R"({"title": "empty"})");
    // The record has none of the six lists, so each must be created before position 1 can be
    // filled.
    writeQuestion(record, subjectNamed("Custom"), 1, kSum);
    std::vector<std::string> expected{"title"};
    for (const char* stem : kStems) expected.push_back(stem + std::string("_custom"));
    // "title" stays in front and the new members follow in the order of kStems.
    EXPECT_EQ(memberOrder(record), expected);
    EXPECT_EQ(record["correctanswer_custom"], Json::array({"4"}));
}

}  // namespace
}  // namespace brainlure
