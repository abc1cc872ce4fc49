// brainlure-bank as a teacher runs it: what it writes, what it says, and its exit statuses.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/api/System.h"
#include "platform/sqlite/SqlitePreferenceStore.h"
#include "tests/support/TestFiles.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// One finished run: the exit status and both output streams as text. The status is -1 when the
// shell did not end normally, a value no real exit status (0 to 255) can take.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool in `folder` with the words given (each quoted for the shell) and the data
// folder under `folder`.
ToolRun runTool(const TempFolder& folder, const std::vector<std::string>& words) {
    // The cd makes plain file names in the words, and so in the tool's messages, relative to the
    // test's folder; a relative tool path would be looked up from there too. XDG_DATA_HOME is set
    // for this one command, which points the tool away from the user's own data.
    std::string command = "cd '" + folder.path().string() + "' && XDG_DATA_HOME='" +
                          (folder / "data").string() + "' '" BANK_TOOL "'";
    // Single quotes keep spaces and shell characters literal. A word must not hold a single quote
    // itself, as that would end the quoting.
    for (const std::string& word : words) command += " '" + word + "'";
    // The next run in the same folder overwrites both files, so a test cannot use these two names
    // for its own files.
    command += " > out.txt 2> err.txt";
    // std::system gives a wait status, not the exit status: on Linux an exit with 3 comes back as
    // 768, so it has to be unpacked.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(folder / "out.txt"),
            readFile(folder / "err.txt")};
}

const char* const kGift =
    "::Q1:: Il-belt kapitali ta' Malta\\: liema hi? {=Il-Belt Valletta ~L-Imdina ~Ħal Qormi "
    "~Iż-Żurrieq}\n"
    "\n"
    "True or false? {T}\n";

// Doubled quotes and commas inside quotes test how fields are split. The answer c is the text of
// option2, not the letter of the third option, which is d.
const char* const kCsv =
    "question,option1,option2,option3,option4,correct\r\n"
    "\"Which \"\"word\"\", with a comma?\",\"a, b\",c,d,e,c\r\n";

// The store's constructor asks for a console; this one drops what it is told. The base needs its
// qualified name because this class has the same one.
class Console final : public brainlure::Console {
public:
    void line(std::string_view) override {}
};

TEST(BankTool, ImportsIntoThePlayersCustomBankAndMovesTheGamesBookkeepingAlong) {
    TempFolder folder("brainlure-bank");
    writeFile(folder / "quiz.gift", kGift);
    writeFile(folder / "sheet.csv", kCsv);
    // Before the game's first start, which would replace the bank with its starter one.
    const ToolRun early = runTool(folder, {"import", "quiz.gift"});
    EXPECT_EQ(early.status, 3);
    EXPECT_TRUE(early.err.starts_with("brainlure-bank: the game has not been started yet"))
        << early.err;
    // Only this file is added between the two imports, so it is what turns the refusal into a run
    // that goes ahead.
    writeFile(folder / "data" / "brainlure" / "settings.json", R"({"timesRun": 1})");

    const ToolRun run = runTool(folder, {"import", "quiz.gift", "sheet.csv"});
    EXPECT_EQ(run.status, 1) << run.err;  // one question skipped
    EXPECT_EQ(run.err, "quiz.gift:3: not four options (a true/false question has two)\n");
    const fs::path bank = folder / "data" / "brainlure" / "custom_questions.json";
    EXPECT_EQ(run.out, "2 added to " + bank.string() + ", 1 skipped\n");
    const Json written = Json::parse(readFile(bank));
    // The questions stand in the order of the files on the command line, without the GIFT
    // backslash and with the doubled CSV quotes made single.
    EXPECT_EQ(written["cat1_custom"], Json::parse(R"(["Il-belt kapitali ta' Malta: liema hi?",
                                                     "Which \"word\", with a comma?"])"));
    EXPECT_EQ(written["correctanswer_custom"], Json::parse(R"(["Il-Belt Valletta", "c"])"));

    // The game's store: the editor's next question goes after the imported ones, and the
    // custom lists match the file.
    {
        // The inner scope destroys the store before the tool runs again on the same data folder.
        Console console;
        SqlitePreferenceStore prefs(folder / "data" / "brainlure" / "preferences.db", console);
        EXPECT_EQ(prefs.number("submitcounter"), 3);
        EXPECT_EQ(prefs.list("cat1_custom")->size(), 2u);
    }

    // A second import of the same file takes nothing again.
    const ToolRun again = runTool(folder, {"import", "--format", "gift", "quiz.gift"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("quiz.gift:1: a question already in the bank"), std::string::npos)
        << again.err;
    EXPECT_EQ(Json::parse(readFile(bank))["cat1_custom"].size(), 2u);
}

TEST(BankTool, ChecksAndExportsABankSoThatItsImportGivesItBack) {
    TempFolder folder("brainlure-bank");
    writeFile(folder / "sheet.csv", kCsv);
    writeFile(folder / "quiz.gift", kGift);
    // The rest of the test needs class.json, so a failure stops it here. Status 1 comes from the
    // skipped true/false question.
    ASSERT_EQ(runTool(folder, {"import", "sheet.csv", "quiz.gift", "--into", "class.json"}).status,
              1);
    const ToolRun check = runTool(folder, {"check", "class.json"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "class.json: 2 questions of Custom, 0 problems\n");

    for (const char* format : {"csv", "gift", "aiken"}) {
        SCOPED_TRACE(format);
        const std::string exported = std::string("export.") + format;
        const ToolRun run =
            runTool(folder, {"export", "class.json", "--format", format, "--output", exported});
        ASSERT_EQ(run.status, 0) << run.err;
        // Without this the second format would find the questions of the first already in
        // back.json and refuse them as duplicates. In the first round there is nothing to remove,
        // which is no error.
        fs::remove(folder / "back.json");
        const ToolRun back = runTool(folder, {"import", exported, "--into", "back.json"});
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(readFile(folder / "back.json"), readFile(folder / "class.json"));
    }

    // A bank with problems: each with its position, and exit status 1.
    writeFile(
        folder / "math_questions.json",
        R"({"cat1_math":["1+1?","1+1?"],"answers_math":["2","2"],"answers2_math":["3","3"],)"
        R"("answers3_math":["2","4"],"answers4_math":["5","5"],"correctanswer_math":["2","9"]})");
    const ToolRun bad = runTool(folder, {"check", "math_questions.json"});
    EXPECT_EQ(bad.status, 1);
    // Question 1 has the options 2, 3, 2, 5. Question 2 has 2, 3, 4, 5 with the answer 9 and
    // repeats the first text, so one question can bring two problems.
    EXPECT_EQ(bad.out,
              "math_questions.json: question 1: the option \"2\" comes twice\n"
              "math_questions.json: question 2: the correct answer \"9\" equals no option\n"
              "math_questions.json: question 2: the question \"1+1?\" is asked before\n"
              "math_questions.json: 2 questions of Maths, 3 problems\n");
}

TEST(BankTool, SaysWhatIsWrongWithTheCommandLineAndTheFiles) {
    TempFolder folder("brainlure-bank");
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string errStart;
    };
    writeFile(folder / "damaged.json", "{\"cat1_custom\": [");
    writeFile(folder / "quiz.gift", kGift);
    writeFile(folder / "notes.txt", "just words\n");
    // Status 2 is a mistake in the command line, 3 a bank or subject that cannot be used, and 1 a
    // refused input file or a checked bank with problems. Exporting damaged.json without a format
    // gives 2, so the command line is judged before the bank.
    const std::vector<Case> cases = {
        {{},
         2,
         "brainlure-bank: no command: import, check or export\nTry 'brainlure-bank --help'."},
        {{"frobnicate"}, 2, "brainlure-bank: no command frobnicate"},
        {{"import"}, 2, "brainlure-bank: import needs at least one FILE"},
        {{"import", "quiz.gift", "--format", "docx"}, 2, "brainlure-bank: no format docx"},
        {{"import", "quiz.gift", "--into"}, 2, "brainlure-bank: --into needs a value"},
        {{"export", "damaged.json"}, 2, "brainlure-bank: export needs --format csv, gift or aiken"},
        {{"import", "--bogus"}, 2, "brainlure-bank: unknown option --bogus"},
        {{"import", "quiz.gift", "--into", "damaged.json"},
         3,
         "brainlure-bank: damaged.json: not JSON"},
        {{"import", "notes.txt", "--into", "new.json"},
         1,
         "notes.txt: the format cannot be told from the content; name it with --format"},
        {{"import", "missing.gift", "--into", "new.json"}, 1, "missing.gift: cannot be found"},
        {{"import", ".", "--into", "new.json"}, 1, ".: is a folder, not a file"},
        {{"export", "missing.json", "--format", "csv"},
         3,
         "brainlure-bank: missing.json: no such file"},
        {{"check", "damaged.json"}, 1, "damaged.json: not JSON"},
        {{"import", "quiz.gift", "--into", "new.json", "--subject", "Cooking"},
         3,
         "brainlure-bank: no subject called Cooking"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(folder, c.words);
        std::string line;
        for (const auto& word : c.words) line += word + " ";
        EXPECT_EQ(run.status, c.status) << line << run.err;
        EXPECT_TRUE(run.err.starts_with(c.errStart)) << line << "\n" << run.err;
    }
    // The cases share one folder, so this covers them together: the damaged bank keeps its bytes,
    // and none of the four refused imports into new.json leaves a file behind.
    EXPECT_EQ(readFile(folder / "damaged.json"), "{\"cat1_custom\": [");
    EXPECT_FALSE(fs::exists(folder / "new.json"));

    const ToolRun help = runTool(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: brainlure-bank import FILE...")) << help.out;
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
    const ToolRun version = runTool(folder, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("brainlure-bank 1.")) << version.out;
}

}  // namespace
}  // namespace brainlure::testing
