// Every file of the documents folder damaged in every way a disk or a person can damage it: the
// game still starts to the home screen, and the player's own questions are still on disk.

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

// Crosses a table of files with a table of damages and runs the game once per pair. Each run lays
// down good files, swaps one for its damaged form and starts the game offline. It then reads the
// trace for the home screen and the folder for the player's questions. Both tables are built once
// and live to the end of the program, because the test parameters point into them. This text is
// compared byte for byte afterwards, so its layout counts too.
const char* const kOwnQuestions = R"({
  "cat1_custom": ["My first", "My second", "My third"],
  "answers_custom": ["a", "a", "a"], "answers2_custom": ["b", "b", "b"],
  "answers3_custom": ["c", "c", "c"], "answers4_custom": ["d", "d", "d"],
  "correctanswer_custom": ["a", "b", "c"]
})";

// The good contents of each file the game keeps in the documents folder, and of the cached
// picture in the temporary folder.
struct GameFile {
    const char* name;
    std::function<std::string()> good;
    bool temporary = false;
};

const std::vector<GameFile>& gameFiles() {
    static const std::vector<GameFile> files = {
        {"settings.json", [] { return std::string(R"({"timesRun": 3})"); }},
        {"notifications.json",
         [] {
             return std::string(
                 R"({"badge": 0, "pending": [{"due": 1, "alert": "Revise", "badge": 1,)"
                 R"( "sound": "alarm.caf", "data": {"msg": "Maths"}}]})");
         }},
        {"custom_questions.json", [] { return std::string(kOwnQuestions); }},
        {"math_questions.json", [] { return shippedBank("math_questions.json"); }},
        {"preferences.db", [] { return std::string("SQLite format 3"); }},
        {"profile_pic.jpg", [] { return std::string("\xff\xd8\xff\xe0 not the rest of a JPEG"); },
         true},
    };
    return files;
}

// Each way of damaging a file's good text.
struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> apply;  // unused for a folder in its place
    // When true, apply is left empty and calling it would throw, so the test checks this flag
    // first.
    bool folder = false;
};

// Keeps the keys and swaps each value: {"timesRun": 3} with null becomes {"timesRun":null}. Text
// that is not a JSON object, such as that of preferences.db, becomes the bare value. Parsing
// reports failure through the result instead of throwing.
Json everyMember(const std::string& good, const Json& value) {
    Json parsed = Json::parse(good, nullptr, false);
    if (!parsed.is_object()) return value;
    for (auto& [key, member] : parsed.items()) member = value;
    return parsed;
}

const std::vector<Damage>& damages() {
    static const std::vector<Damage> list = {
        {"WrongTypes",
         [](const std::string& good) {
             // Gives each member [7,{"x":true}], an array whose elements are neither strings nor
             // of one type.
             return everyMember(good, Json::array({7, {{"x", true}}})).dump();
         }},
        {"Nulls", [](const std::string& good) { return everyMember(good, nullptr).dump(); }},
        {"NullTop", [](const std::string&) { return std::string("null"); }},
        {"DeepNesting",
         [](const std::string&) { return std::string(100000, '[') + std::string(100000, ']'); }},
        {"DeepObjects",
         [](const std::string&) {
             std::string text;
             // Well-formed JSON, so only its depth of 70000 objects is unusual.
             for (int i = 0; i < 70000; ++i) text += "{\"a\":";
             return text + "1" + std::string(70000, '}');
         }},
        {"Truncated", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        {"InvalidUtf8",
         [](const std::string& good) {
             std::string text = good;
             const auto quote = text.find('"');
             // Goes just inside the first string, leaving the JSON structure whole. 0xff never
             // occurs in UTF-8, and 0xc3 needs a continuation byte, which 0x28 is not. Text
             // without a quote stays as it was.
             if (quote != std::string::npos) text.insert(quote + 1, "\xff\xc3\x28");
             return text;
         }},
        {"ZeroBytes", [](const std::string&) { return std::string(); }},
        {"FolderInItsPlace", {}, true},
    };
    return list;
}

struct Case {
    const GameFile* file;
    const Damage* damage;
};

// Six files times nine damages give 54 cases.
std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const GameFile& file : gameFiles()) {
        for (const Damage& damage : damages()) cases.push_back({&file, &damage});
    }
    return cases;
}

class DamagedDocument : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedDocument, TheGameStartsToTheHomeScreenAndTheOwnQuestionsStay) {
    const GameFile& file = *GetParam().file;
    const Damage& damage = *GetParam().damage;
    Scenario scenario;
    for (const GameFile& other : gameFiles()) {
        // The sample text for preferences.db is no real database, so it is written only when that
        // file is the one under test.
        if (std::string(other.name) != "preferences.db")
            scenario.writeDocument(other.name, other.good());
    }
    std::string damaged;
    fs::remove(scenario.document(file.name));
    if (damage.folder) {
        // The inner folder marks this folder, so it can be recognised below even if it has been
        // renamed.
        fs::create_directories(scenario.document(file.name) / "inside");
    } else {
        damaged = damage.apply(file.good());
        scenario.writeDocument(file.name, damaged);
    }

    // Offline, no download can replace the damaged bank during the run.
    const Trace trace = scenario.run("net off\nwait 100\n");
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "HomeScreen"}, {"action", "shown"}}), 1u)
        << describe(trace);
    // What the player is told of a folder in a file's place is said in the game's words.
    for (const auto& alert : select(trace, {{"ev", "alert"}})) {
        // The alert is not required, but if it appears it must carry this wording.
        const std::string message = alert["message"];
        if (damage.folder && message.rfind("Your scores cannot be saved", 0) == 0) {
            EXPECT_NE(message.find("is a folder, not a file"), std::string::npos) << message;
        }
    }

    if (std::string(file.name) != "custom_questions.json") {
        EXPECT_EQ(scenario.readDocument("custom_questions.json"), kOwnQuestions);
        return;
    }
    // The damaged file of the player's is on disk still, under its name or kept beside it.
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(scenario.dataFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("custom_questions", 0) != 0) continue;
        if (damage.folder) {
            kept = kept || fs::exists(entry.path() / "inside");
        } else {
            // The type is checked first so that a folder is never read as a file. For ZeroBytes,
            // an empty file counts as kept.
            kept = kept || (entry.is_regular_file() && readFile(entry.path()) == damaged);
        }
    }
    EXPECT_TRUE(kept) << describe(trace);
}

INSTANTIATE_TEST_SUITE_P(EveryFileEveryWay, DamagedDocument, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.file->name;
                             for (char& c : name) {
                                 // Test names allow no dots, and underscores are discouraged:
                                 // math_questions.json with Truncated becomes
                                 // mathXquestionsXjsonXTruncated.
                                 if (c == '.' || c == '_') c = 'X';
                             }
                             return name + "X" + info.param.damage->name;
                         });

}  // namespace
}  // namespace brainlure::testing
