// Banks parsed ahead on the worker: whatever was prepared, a load gives what the file holds at
// that moment, with loadBank's reasons when it cannot be read.

#include "game/quiz/PreparedBanks.h"

#include <gtest/gtest.h>

#include <string>

#include "game/state/Subjects.h"
#include "platform/api/Files.h"
#include "tests/game/quiz/QuizFixtures.h"
#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {

using testing::numberedBank;

// The Maths file of a bank of `count` questions whose texts start with `prefix`.
std::string mathsFile(std::size_t count, const std::string& prefix) {
    const QuestionBank bank = numberedBank(count, prefix);
    nlohmann::json file = nlohmann::json::object();
    const auto members = subjectNamed("Maths").fileMembers();
    for (std::size_t i = 0; i < members.size(); ++i) file[members[i]] = bank.lists[i];
    return file.dump();
}

class PreparedBanksTest : public ::testing::Test {
protected:
    void write(const std::string& bytes) {
        ASSERT_TRUE(files_.writeAtomically(Folder::Documents, maths_.bankFile, bytes));
    }
    QuestionBank load() {
        auto loaded = banks_.load(maths_);
        EXPECT_TRUE(std::holds_alternative<QuestionBank>(loaded));
        return std::holds_alternative<QuestionBank>(loaded) ? std::get<QuestionBank>(loaded)
                                                            : QuestionBank{};
    }

    testing::TempFolder folder_{"brainlure-prepared"};
    Files files_{folder_ / "documents", folder_ / "temporary"};
    const Subject& maths_ = subjectNamed("Maths");
    PreparedBanks banks_{files_};
};

TEST_F(PreparedBanksTest, ALoadGivesWhatTheFileHoldsNowWhateverWasPrepared) {
    write(mathsFile(3, "old "));
    banks_.prepare(maths_);
    EXPECT_EQ(load().lists, numberedBank(3, "old ").lists);
    // Replaced after it was prepared (and prepared again by the load): the new file counts.
    write(mathsFile(4, "new "));
    EXPECT_EQ(load().lists, numberedBank(4, "new ").lists);
    EXPECT_EQ(load().lists, numberedBank(4, "new ").lists) << "the same file, loaded again";
}

TEST_F(PreparedBanksTest, WhatCannotBeReadHasLoadBanksReason) {
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: no file
    };
    for (const Case& c : {Case{"missing", nullptr}, Case{"not JSON", "{\"cat1_math\": ["},
                          Case{"not an object", "[1, 2]"}}) {
        SCOPED_TRACE(c.name);
        if (c.bytes) {
            write(c.bytes);
        } else {
            files_.remove(Folder::Documents, maths_.bankFile);
        }
        banks_.prepare(maths_);
        const auto expected = loadBank(files_, maths_);
        const auto loaded = banks_.load(maths_);
        ASSERT_TRUE(std::holds_alternative<BankError>(loaded));
        EXPECT_EQ(std::get<BankError>(loaded).reason, std::get<BankError>(expected).reason);
    }
}

TEST_F(PreparedBanksTest, LoadsRacingTheWorkerAlwaysSeeTheFileOfTheirMoment) {
    for (int round = 0; round < 40; ++round) {
        const std::string prefix = std::to_string(round) + " ";
        write(mathsFile(50 + round, prefix));
        if (round % 3 == 0) banks_.prepare(maths_);
        EXPECT_EQ(load().lists, numberedBank(50 + round, prefix).lists) << "round " << round;
    }
}

}  // namespace
}  // namespace brainlure
