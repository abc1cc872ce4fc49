// The configuration file: the shipped one loads, and every way a file can be wrong gives an
// error that names the file, the line where there is one, and the setting - never the secret.

#include "game/app/Config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {
namespace fs = std::filesystem;

const fs::path kShipped = fs::path(BRAINLURE_SOURCE_DIR) / "config" / "brainlure.toml";
// The tests search error messages for this text, whole or in part, so it has to be one that no
// message would hold by chance.
const std::string kSecret = "5ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7";

// Keeps the shipped file in memory as lines, with a known secret put in. A test spoils a line,
// writes the copy to its own folder and loads that. As the rest of the file stays valid, the error
// that comes back is about the spoiled line.
class ConfigFile : public ::testing::Test {
protected:
    ConfigFile()
        : folder_("brainlure-config") {
        std::istringstream lines(testing::readFile(kShipped));
        for (std::string line; std::getline(lines, line);) {
            // rfind with position 0 matches only at the start of the line, so this is a "starts
            // with" test, as it is throughout these tests.
            if (line.rfind("secret_key =", 0) == 0) line = "secret_key = \"" + kSecret + "\"";
            lines_.push_back(line);
        }
    }
    // The line number (from 1) of the setting `name` in section `section`.
    std::size_t lineOf(const std::string& section, const std::string& name) const {
        std::string current;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string& line = lines_[i];
            // For "[adverts]" the closing bracket is at index 8, so 7 characters from index 1 give
            // "adverts".
            if (!line.empty() && line[0] == '[') current = line.substr(1, line.find(']') - 1);
            // The " =" after the name keeps a setting from matching another whose name merely
            // begins the same way. The section is compared too, since two sections may use one
            // name.
            if (current == section && line.rfind(name + " =", 0) == 0) return i + 1;
        }
        ADD_FAILURE() << "no setting " << section << "." << name << " in the shipped file";
        return 0;
    }
    // Replaces and never removes, so the numbers of the other lines hold. If lineOf found nothing
    // and gave 0, the subtraction wraps round to a huge index and at() throws, which fails the
    // test instead of changing some other line.
    void replaceLine(std::size_t number, const std::string& text) { lines_.at(number - 1) = text; }

    // The stream is local, so it is flushed and closed by the time the caller has the path and
    // loads the file.
    fs::path write() const {
        const fs::path file = folder_ / "brainlure.toml";
        std::ofstream out(file, std::ios::trunc);
        for (const auto& line : lines_) out << line << "\n";
        return file;
    }
    // A file that loads is itself a failure here; the empty text returned then lets the caller's
    // checks run on without reading an error that is not there.
    std::string errorOf(const fs::path& file) const {
        const auto loaded = loadConfig(file);
        if (const auto* error = std::get_if<ConfigError>(&loaded)) return error->message;
        ADD_FAILURE() << "the file loaded";
        return {};
    }

    testing::TempFolder folder_;
    std::vector<std::string> lines_;
};

TEST_F(ConfigFile, TheShippedFileLoads) {
    const auto loaded = loadConfig(kShipped);
    // The text after << is evaluated only when the assertion fails, so std::get does not throw on
    // a file that loaded.
    ASSERT_TRUE(std::holds_alternative<Config>(loaded)) << std::get<ConfigError>(loaded).message;
    const Config& config = std::get<Config>(loaded);
    // Each bank link ends in the file its bank goes into.
    const std::pair<const std::string*, const char*> links[] = {
        {&config.banks.math, "/math_questions.json"},
        {&config.banks.physics, "/physics_questions.json"},
        {&config.banks.biology, "/biology_questions.json"},
        {&config.banks.accounts, "/accounts_questions.json"},
        {&config.banks.maltese, "/maltese_questions.json"},
        {&config.banks.religion, "/religion_questions.json"},
        {&config.banks.english, "/english_questions.json"},
        {&config.banks.history, "/history_questions.json"},
        {&config.banks.custom, "/custom_questions.json"}};
    for (const auto& [link, ending] : links) {
        // Guards the subtraction on the next line, which would wrap round for a link shorter than
        // its ending. "/math_questions.json" has 20 characters, so a math link needs at least 21.
        ASSERT_GT(link->size(), std::string(ending).size());
        EXPECT_EQ(link->substr(link->size() - std::string(ending).size()), ending);
    }
    EXPECT_EQ(config.advertAppId("iPhone OS"), config.adverts.iosAppId);
    EXPECT_EQ(config.advertAppId("Android"), config.adverts.androidAppId);
    // Were the two ids equal, the two checks above would pass even for a lookup that ignores the
    // platform.
    EXPECT_NE(config.adverts.iosAppId, config.adverts.androidAppId);
    EXPECT_EQ(config.backend.secretKey.reveal().size(), 64u);
}

// The counterpart of the tests that look for the secret in messages: the value must still reach
// the configuration whole.
TEST_F(ConfigFile, KeepsTheSecretForWhereItIsUsed) {
    const auto loaded = loadConfig(write());
    ASSERT_TRUE(std::holds_alternative<Config>(loaded)) << std::get<ConfigError>(loaded).message;
    EXPECT_EQ(std::get<Config>(loaded).backend.secretKey.reveal(), kSecret);
}

TEST_F(ConfigFile, AMissingFileIsNamed) {
    // The folder exists but this file is not written, so it is the reading that fails, before any
    // parsing.
    const fs::path file = folder_ / "nowhere.toml";
    const std::string message = errorOf(file);
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find("cannot read"), std::string::npos) << message;
}

TEST_F(ConfigFile, MalformedTomlNamesTheFileAndLine) {
    const std::size_t line = lineOf("adverts", "ios_app_id");
    replaceLine(line, "ios_app_id = \"000000000000000000000002");  // the quote never closes
    const fs::path file = write();
    const std::string message = errorOf(file);
    EXPECT_EQ(message.rfind(file.string() + ":" + std::to_string(line) + ":", 0), 0u) << message;
    EXPECT_EQ(message.find(kSecret), std::string::npos) << message;
}

TEST_F(ConfigFile, AMissingSettingIsNamed) {
    // A comment in place of the setting leaves the file well-formed, so the error comes from
    // looking the setting up and not from parsing.
    replaceLine(lineOf("banks", "history"), "# history is gone");
    const fs::path file = write();
    const std::string message = errorOf(file);
    // Only the file is asked for in front: a setting that is not there has no line to name.
    EXPECT_EQ(message.rfind(file.string(), 0), 0u) << message;
    EXPECT_NE(message.find("missing setting banks.history"), std::string::npos) << message;
}

TEST_F(ConfigFile, AMissingSectionNamesItsFirstSetting) {
    // Both settings become blank lines while the section's header stays. The search for the second
    // still works, because blanking the first moves nothing.
    for (const char* name : {"google_play", "app_store"}) replaceLine(lineOf("stores", name), "");
    const std::string message = errorOf(write());
    EXPECT_NE(message.find("stores.google_play"), std::string::npos) << message;
}

// The value is raw TOML, its quotes included, so that a case can also give a number, a list or a
// bare word.
struct BadSetting {
    const char* section;
    const char* name;
    const char* value;  // as written after "name = "
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// a failure would print the struct's bytes.
void PrintTo(const BadSetting& c, std::ostream* out) {
    *out << c.section << "." << c.name << " = " << c.value;
}

class BadlyShapedSetting : public ConfigFile, public ::testing::WithParamInterface<BadSetting> {};

// Every value here is well-formed TOML, so the parser accepts the file and the check of the single
// setting has to refuse it, with the line still known.
TEST_P(BadlyShapedSetting, NamesTheFileLineAndSetting) {
    const BadSetting& bad = GetParam();
    const std::size_t line = lineOf(bad.section, bad.name);
    replaceLine(line, std::string(bad.name) + " = " + bad.value);
    const fs::path file = write();
    const std::string message = errorOf(file);
    const std::string setting = std::string(bad.section) + "." + bad.name;
    EXPECT_EQ(message.rfind(file.string() + ":" + std::to_string(line) + ":", 0), 0u) << message;
    EXPECT_NE(message.find("setting " + setting + " must be"), std::string::npos) << message;
    EXPECT_EQ(message.find(kSecret), std::string::npos) << message;
}

// Several cases are nearly right, each missing by one rule. "xmath_questions.json" ends in the
// right letters but is another file name; "other.json?f=/math_questions.json" has the right ending
// only in its query; port 99999 is above the highest, 65535; "[::1" lacks its closing bracket. The
// app key differs from an accepted one by an upper-case letter. When a rule in the loader changes,
// add the nearest value it refuses here.
INSTANTIATE_TEST_SUITE_P(
    Settings, BadlyShapedSetting,
    ::testing::Values(
        BadSetting{"social", "app_id", "\"10000000000000\""},  // 14 digits
        BadSetting{"social", "app_id", "100000000000001"},     // not in quotes
        BadSetting{"social", "app_id", "\"10000000000000x\""},
        BadSetting{"social", "graph_host", "\"127.0.0.1:8470/graph\""},
        BadSetting{"social", "web_host", "\"\""},
        BadSetting{"social", "startup_reachability_host", "\"a host\""},
        BadSetting{"backend", "url", "\"ftp://127.0.0.1/leaderboard\""},
        BadSetting{"backend", "app_key",
                   "\"000000000000000000000000000000000000000000000000000000000000000A\""},
        BadSetting{"backend", "secret_key",
                   "\"5ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec\""},
        BadSetting{"backend", "secret_key",
                   "[\"5ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7\"]"},
        BadSetting{"adverts", "android_app_id", "\"0000000000000000000000001\""},
        BadSetting{"adverts", "more_games_url", "\"127.0.0.1:8470/more-games\""},
        BadSetting{"banks", "math", "\"http://127.0.0.1:8470/banks/physics_questions.json\""},
        BadSetting{"banks", "math", "\"http://127.0.0.1:8470/banks/xmath_questions.json\""},
        BadSetting{"banks", "custom", "\"file:///tmp/custom_questions.json\""},
        // Read by a URL parser, not by their first letters.
        BadSetting{"backend", "url", "\"http://\""},
        BadSetting{"backend", "url", "\"https://exa mple.org/leaderboard\""},
        BadSetting{"adverts", "more_games_url", "\"http://[::1/more-games\""},
        BadSetting{"stores", "google_play", "\"https://\""},
        BadSetting{"banks", "math", "\"http://127.0.0.1:99999/banks/math_questions.json\""},
        BadSetting{"banks", "math", "\"http://127.0.0.1:8470/banks/other.json?f=/math_questions.json\""},
        BadSetting{"stores", "app_store", "true"}));

// However the secret's line is wrong, the message does not repeat the secret.
class WrongSecretLine : public ConfigFile, public ::testing::WithParamInterface<std::string> {};

TEST_P(WrongSecretLine, IsReportedWithoutTheSecret) {
    replaceLine(lineOf("backend", "secret_key"), "secret_key = " + GetParam());
    const fs::path file = write();
    const std::string message = errorOf(file);
    // The cases fail at different stages, some in the parser and some in the check of the setting,
    // so only the file name is required of all of them.
    EXPECT_EQ(message.rfind(file.string(), 0), 0u) << message;
    // The beginning and the end are searched for separately, because a message that quotes a
    // shortened piece of the line would not contain the whole secret.
    EXPECT_EQ(message.find(kSecret.substr(0, 12)), std::string::npos) << message;
    EXPECT_EQ(message.find(kSecret.substr(kSecret.size() - 12)), std::string::npos) << message;
}

// The case with "XYZW" keeps 60 characters of the secret and adds 4, so its length of 64 is right
// and only the characters are wrong.
INSTANTIATE_TEST_SUITE_P(Lines, WrongSecretLine,
                         ::testing::Values(kSecret,         // not in quotes
                                           "\"" + kSecret,  // the quote never closes
                                           "\"" + kSecret + "\" and more",  // something after it
                                           "'''" + kSecret,  // a literal never closed
                                           "\"" + kSecret + kSecret + "\"",  // too long
                                           "\"" + kSecret.substr(0, 60) +
                                               "XYZW\"",               // not lower-case hex
                                           "[\"" + kSecret + "\"]"));  // not a text

}  // namespace
}  // namespace brainlure
