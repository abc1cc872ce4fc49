// The settings file that counts the starts: what it reads from the file, what it writes.

#include "game/state/SettingsFile.h"

#include <gtest/gtest.h>


#include "platform/api/Files.h"
#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {
namespace fs = std::filesystem;

class SettingsFileTest : public ::testing::Test {
protected:
    SettingsFileTest()
        : root_("brainlure-settings"), files_(root_ / "documents", root_ / "temporary") {}

    fs::path file() const { return root_ / "documents" / "settings.json"; }
    void write(const std::string& bytes) const { testing::writeFile(file(), bytes); }
    std::string contents() const { return testing::readFile(file()); }

    // Stays above files_: members are built in declaration order, and files_ takes both of its
    // folders from root_.
    testing::TempFolder root_;
    Files files_;
};

struct Stored {
    const char* name;
    std::string contents;
    std::optional<std::int64_t> timesRun;
};

// GoogleTest picks this up when a case fails, and prints the name instead of the contents, which
// in one case run to 2 MiB.
void PrintTo(const Stored& c, std::ostream* out) {
    *out << c.name;
}

class SettingsFileContents : public SettingsFileTest,
                             public ::testing::WithParamInterface<Stored> {};

TEST_P(SettingsFileContents, ReadsOnlyAWholeNumberAsTheCount) {
    write(GetParam().contents);
    EXPECT_EQ(SettingsFile(files_).number(SettingsFile::kTimesRun), GetParam().timesRun);
}

// The oversized case is valid JSON with a proper count of 3, so only its 2,097,152 bytes of
// padding can be the reason it yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileContents,
    ::testing::Values(
        Stored{"Count", R"({"timesRun": 3})", 3},
        Stored{"CountWithOthers", R"({"a": [1], "timesRun": 9})", 9},
        Stored{"Empty", "", std::nullopt}, Stored{"NotJson", "timesRun: 3", std::nullopt},
        Stored{"CutOff", R"({"timesRun": 3)", std::nullopt}, Stored{"Array", "[3]", std::nullopt},
        Stored{"Text", R"({"timesRun": "3"})", std::nullopt},
        Stored{"Fraction", R"({"timesRun": 2.5})", std::nullopt},
        Stored{"Null", R"({"timesRun": null})", std::nullopt},
        Stored{"Oversized",
               R"({"timesRun": 3, "pad": ")" + std::string(2 * 1024 * 1024, 'x') + "\"}",
               std::nullopt}),
    [](const ::testing::TestParamInfo<Stored>& info) { return info.param.name; });

TEST_F(SettingsFileTest, MissingFileHasNoCount) {
    EXPECT_EQ(SettingsFile(files_).number(SettingsFile::kTimesRun), std::nullopt);
}

TEST_F(SettingsFileTest, ASetIsInTheFileAtOnceAndKeepsTheOtherKeys) {
    write(R"({"timesRun": 1, "kept": "yes"})");
    SettingsFile settings(files_);
    ASSERT_TRUE(settings.set(SettingsFile::kTimesRun, 2));
    EXPECT_EQ(settings.number(SettingsFile::kTimesRun), 2);
    // A second SettingsFile has nothing in memory from the first, so the 2 must come from the
    // disk.
    EXPECT_EQ(SettingsFile(files_).number(SettingsFile::kTimesRun), 2);
    const auto json = nlohmann::json::parse(contents());
    EXPECT_EQ(json["kept"], "yes");
}

TEST_F(SettingsFileTest, ADamagedFileIsReplacedWholeByTheFirstSet) {
    write("{\"timesRun\": 4");
    SettingsFile settings(files_);
    ASSERT_TRUE(settings.set(SettingsFile::kTimesRun, 1));
    // Compares the whole object: any remains of the damaged text would fail here, not just a wrong
    // count.
    EXPECT_EQ(nlohmann::json::parse(contents()), (nlohmann::json{{"timesRun", 1}}));
}

TEST_F(SettingsFileTest, AFailedWriteIsReported) {
    SettingsFile settings(files_);
    // The folder goes only after the SettingsFile exists, which leaves set() nowhere to write.
    fs::remove_all(root_ / "documents");
    EXPECT_FALSE(settings.set(SettingsFile::kTimesRun, 1));
}

}  // namespace
}  // namespace brainlure
