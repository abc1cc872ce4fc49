// The command lines of the game and of its server, as a player or an administrator types them:
// both forms of a value, --help and --version, and an error that names what is wrong with the
// documented exit status. Also what the game says with no display and with its assets missing.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace fs = std::filesystem;
namespace {

enum class Program { Game, Server };

struct CommandLineCase {
    const char* name;
    Program program;
    std::vector<std::string> arguments;
    int status;
    const char* out;  // what standard output holds (a part of it)
    const char* err;  // what standard error holds (a part of it)
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, ExitsWithTheDocumentedStatusAndSaysWhy) {
    const CommandLineCase& c = GetParam();
    std::vector<std::string> arguments{
        (c.program == Program::Game ? gameExecutable() : serverExecutable()).string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = runProgram(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, CommandLine,
    ::testing::Values(
        CommandLineCase{"GameVersion", Program::Game, {"--version"}, 0, "brainlure 1.0\n", ""},
        CommandLineCase{"GameHelp", Program::Game, {"--help"}, 0, "  --seed N", ""},
        CommandLineCase{"GameShortHelp", Program::Game, {"-h"}, 0, "Exit status: 0", ""},
        // Every option in both forms is taken before --version answers.
        CommandLineCase{"GameGoodForms",
                        Program::Game,
                        {"--seed=5", "--size", "500x500", "--platform=Android", "--model", "iPad",
                         "--data-dir=/nowhere", "--config", "/nowhere.toml", "--version"},
                        0,
                        "brainlure 1.0",
                        ""},
        CommandLineCase{"GameUnknownOption",
                        Program::Game,
                        {"--colour", "red"},
                        2,
                        "",
                        "unknown option --colour"},
        CommandLineCase{
            "GameMissingValueAtTheEnd", Program::Game, {"--seed"}, 2, "", "--seed needs a value"},
        CommandLineCase{"GameMissingValueBeforeAnOption",
                        Program::Game,
                        {"--config", "--headless"},
                        2,
                        "",
                        "--config needs a value"},
        CommandLineCase{
            "GameBadNumber", Program::Game, {"--seed=5x"}, 2, "", "--seed: takes a whole number"},
        CommandLineCase{
            "GameBadSize", Program::Game, {"--size=640"}, 2, "", "--size: takes WIDTHxHEIGHT"},
        CommandLineCase{"GameValueForAFlag",
                        Program::Game,
                        {"--headless=yes"},
                        2,
                        "",
                        "--headless takes no value"},
        CommandLineCase{
            "GameStrayWord", Program::Game, {"play"}, 2, "", "unexpected argument play"},
        CommandLineCase{"GameHeadlessWithoutScript",
                        Program::Game,
                        {"--headless"},
                        2,
                        "",
                        "--headless needs --script"},
        CommandLineCase{"GameUnreadableScript",
                        Program::Game,
                        {"--headless", "--script=/nowhere/at/all.script"},
                        1,
                        "",
                        "cannot read the script"},

        CommandLineCase{
            "ServerVersion", Program::Server, {"--version"}, 0, "brainlure-server 1.0\n", ""},
        CommandLineCase{
            "ServerHelp", Program::Server, {"--help"}, 0, "  --leaderboard redis://", ""},
        CommandLineCase{"ServerGoodForms",
                        Program::Server,
                        {"--port=0", "--bind", "127.0.0.1", "--data=/nowhere", "--leaderboard",
                         "redis://127.0.0.1:6379/2", "--version"},
                        0,
                        "brainlure-server 1.0",
                        ""},
        CommandLineCase{"ServerUnknownOption",
                        Program::Server,
                        {"--verbose"},
                        2,
                        "",
                        "unknown option --verbose"},
        CommandLineCase{
            "ServerMissingValue", Program::Server, {"--port"}, 2, "", "--port needs a value"},
        CommandLineCase{"ServerMissingValueWithEquals",
                        Program::Server,
                        {"--port="},
                        2,
                        "",
                        "--port: wants a number"},
        CommandLineCase{
            "ServerBadPort", Program::Server, {"--port=99999"}, 2, "", "--port: wants a number"},
        CommandLineCase{"ServerBadLeaderboard",
                        Program::Server,
                        {"--leaderboard=mysql://x"},
                        2,
                        "",
                        "--leaderboard: wants redis://"}),
    [](const auto& info) { return std::string(info.param.name); });

// The good forms play too: a scripted run with every value given after '='.
TEST(CommandLineRun, ValuesAfterAnEqualsSignRunTheGame) {
    Scenario scenario;
    const fs::path script = scenario.folder() / "quit.script";
    const fs::path trace = scenario.folder() / "trace";
    writeFile(script, "net off\nwait 100\nquit\n");
    const ProgramRun run =
        runProgram({gameExecutable().string(), "--headless", "--script=" + script.string(),
                    "--trace=" + trace.string(), "--seed=5", "--size=500x500",
                    "--data-dir=" + scenario.dataFolder().string(),
                    "--temp-dir=" + scenario.tempFolder().string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(readFile(trace).find("\"name\":\"HomeScreen\""), std::string::npos);
}

// A game no one can see is no use: with no display and no --headless, it says so, and its own
// line is all it says (no library's complaint about the session before it).
TEST(CommandLineRun, WithoutADisplayTheGameSaysSoAndFails) {
    const std::vector<std::vector<std::string>> environments{
        {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"},
        // A Wayland display named where no runtime folder says where it lies.
        {"DISPLAY", "WAYLAND_DISPLAY=wayland-64999", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"},
    };
    for (const auto& environment : environments) {
        SCOPED_TRACE(environment[1]);
        Scenario scenario;
        const ProgramRun run =
            runProgram({gameExecutable().string(), "--data-dir", scenario.dataFolder().string(),
                        "--temp-dir", scenario.tempFolder().string()},
                       {}, environment);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("brainlure: no display", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
    }
}

// A program copied away from its assets stops at once and names what is missing.
TEST(CommandLineRun, WithItsAssetsMissingTheGameStopsWithAMessage) {
    Scenario scenario;
    const fs::path copy = scenario.folder() / "bin" / "brainlure";
    fs::create_directories(copy.parent_path());
    fs::copy_file(gameExecutable(), copy);
    fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);
    const fs::path script = scenario.folder() / "quit.script";
    writeFile(script, "wait 100\nquit\n");
    const ProgramRun run =
        runProgram({copy.string(), "--headless", "--script", script.string(), "--config",
                    (sourceFolder() / "config" / "brainlure.toml").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("pictures, sounds and fonts are missing"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("background.png"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace brainlure::testing
