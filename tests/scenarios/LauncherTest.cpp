// scripts/run-with-server, as `make run` uses it: the game's server started beside the game on
// a free port, and stopped however the game or the launcher ends; a server already answering
// is used and left running.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/scenarios/SocialServer.h"
#include "tests/support/LocalPorts.h"
#include "tests/support/Scenario.h"
#include "tests/support/TraceFile.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether a process is gone (or only a zombie that nobody has reaped yet).
bool isGone(pid_t pid) {
    // The kernel drops the process's folder under /proc once it has been reaped, so a file that
    // cannot be read means the process is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    // The line reads like "4321 (name) S 1 ...", and the name may itself hold spaces and brackets.
    // Searching from the end finds the bracket that closes the name, and the state letter stands
    // two characters after it. Z marks a zombie; a line too short to hold a state counts as a
    // living process.
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// Polls because a signalled process ends a little later than the signal is sent. Gives up with
// false after 20 seconds of real time.
bool becomesGone(pid_t pid) {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!isGone(pid)) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The launcher with a headless game, its messages in a file of its own; the game gets settings
// that name the port unless `ownSettings` is false (the launcher's own then).
class Launcher {
public:
    // Writes the script and the settings, then starts the launcher as a child process and returns
    // without waiting for it. The scenario must outlive this object, since the files used here lie
    // in its folders.
    Launcher(Scenario& scenario, int port, const std::string& script, bool ownSettings = true)
        : folder_(scenario.folder()) {
        writeFile(folder_ / "launched.script", script);
        std::string config = readFile(sourceFolder() / "config" / "brainlure.toml");
        const std::string shipped = "127.0.0.1:8470";
        const std::string ours = "127.0.0.1:" + std::to_string(port);
        // Each search resumes after the text just put in. If the port were 8470 itself, the
        // replacement would equal the searched text, and a search from the same place would find
        // it forever.
        for (std::size_t at = config.find(shipped); at != std::string::npos;
             at = config.find(shipped, at + ours.size())) {
            config.replace(at, shipped.size(), ours);
        }
        writeFile(folder_ / "launched.toml", config);
        std::vector<std::string> arguments{
            (sourceFolder() / "scripts" / "run-with-server").string(),
            "--port",
            std::to_string(port),
            "--server-data",
            (folder_ / "server").string(),
            "--build",
            gameExecutable().parent_path().string(),
            "--",
            "--headless",
            "--data-dir",
            scenario.dataFolder().string(),
            "--temp-dir",
            scenario.tempFolder().string(),
            "--script",
            (folder_ / "launched.script").string(),
            "--trace",
            trace().string()};
        // Without these arguments the settings are left to the launcher, which is the case the
        // test on another port checks.
        if (ownSettings)
            arguments.insert(arguments.end(), {"--config", (folder_ / "launched.toml").string()});
        const std::string messages = (folder_ / "launcher.log").string();
        pid_ = ::fork();
        // The child either becomes the launcher or leaves with status 127, so it never returns
        // into the test program. Using _exit also skips the exit handlers it copied from the
        // parent.
        if (pid_ == 0) {
            // Only the error output goes to the log, which messages() and the process id lookups
            // read back.
            const int out = ::open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDERR_FILENO);
            // execv wants an array of plain pointers closed by a null one. The pointers lead into
            // the strings of arguments, which stay unchanged until the call.
            std::vector<char*> argv;
            for (const auto& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Launcher() {
        // Once wait() has reaped the launcher its process id may belong to another process, so it
        // is signalled only while exited_ is false.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        // SIGKILL gives the launcher no chance to clean up, so the game and the server are ended
        // by the ids its messages name. An id that was never logged is skipped.
        for (const auto& pid : {gamePid(), serverPid()}) {
            if (pid) ::kill(*pid, SIGKILL);
        }
    }

    pid_t pid() const { return pid_; }
    fs::path trace() const { return folder_ / "launched.trace"; }
    std::string messages() const { return readFile(folder_ / "launcher.log"); }

    // The launcher's exit status, once it has ended.
    std::optional<int> wait(std::chrono::seconds limit = 60s) {
        // WNOHANG makes waitpid return 0 while the launcher still runs, which lets the loop keep a
        // time limit. Running out of time gives no value and leaves exited_ false, so the
        // destructor still ends the launcher. A successful call reaps the process, so its status
        // can be had only once.
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > giveUp) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
        exited_ = true;
        // A death by signal is reported the way a shell does it: SIGTERM, number 15, gives 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The process ids the launcher names ("started the game (pid N)"), waiting for the line.
    std::optional<pid_t> gamePid() const { return pidAfter("started the game (pid "); }
    std::optional<pid_t> serverPid() const { return pidAfter("started the game's server (pid "); }
    std::optional<pid_t> waitForGame() const {
        // Reads the log again every 20 milliseconds for up to 30 seconds. The last lookup decides
        // the result, so it is empty if the line never came.
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        while (!gamePid() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(20ms);
        return gamePid();
    }

private:
    std::optional<pid_t> pidAfter(const std::string& words) const {
        const std::string text = messages();
        const std::size_t at = text.find(words);
        if (at == std::string::npos) return std::nullopt;
        // The number starts right after the searched words and stol stops at the first character
        // that is no digit: "(pid 4321)" gives 4321.
        return static_cast<pid_t>(std::stol(text.substr(at + words.size())));
    }

    fs::path folder_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Long enough on the virtual clock for the test to end the run from outside.
const std::string kLongRun = "wait 100\nwait 1000\nprefs\nwait 36000000\n";

TEST(Launcher, StartsTheServerForTheGameAndStopsItWhenTheGameEnds) {
    Scenario scenario;
    Launcher launcher(scenario, freePort(), "wait 100\nwait 1000\nprefs\n");
    ASSERT_EQ(launcher.wait(), 0) << launcher.messages();
    const auto server = launcher.serverPid();
    ASSERT_TRUE(server) << launcher.messages();
    // Checked at once and without becomesGone, because the launcher has to have stopped the server
    // before it ends itself.
    EXPECT_TRUE(isGone(*server)) << launcher.messages();
    EXPECT_NE(launcher.messages().find("stopped the game's server"), std::string::npos);
    // The game played against it: the log-in, the player's name and picture.
    const Trace trace = readTraceFile(launcher.trace());
    // The name comes from the server's log-in, so finding it in the preferences shows that the
    // game reached the server.
    EXPECT_EQ(lastPrefs(trace)["id_user"], "Alex Camilleri") << describe(trace);
    EXPECT_TRUE(fs::exists(scenario.tempFolder() / "profile_pic.jpg"));
}

// On another port, a game given no settings of its own gets the shipped ones naming that port,
// and plays against the server there.
TEST(Launcher, OnAnotherPortHandsTheGameSettingsThatNameIt) {
    Scenario scenario;
    const int port = freePort();
    // The last argument withholds the settings file, so the launcher has to write one that names
    // the port.
    Launcher launcher(scenario, port, "wait 100\nwait 1000\nprefs\n", false);
    ASSERT_EQ(launcher.wait(), 0) << launcher.messages();
    const fs::path settings =
        scenario.folder() / "server" / ("brainlure-" + std::to_string(port) + ".toml");
    ASSERT_TRUE(fs::exists(settings)) << launcher.messages();
    const std::string text = readFile(settings);
    EXPECT_EQ(text.find("127.0.0.1:8470"), std::string::npos) << text;
    const Trace trace = readTraceFile(launcher.trace());
    EXPECT_EQ(lastPrefs(trace)["id_user"], "Alex Camilleri") << describe(trace);
    const std::string ours = "http://127.0.0.1:" + std::to_string(port) + "/";
    // Calling rfind with position 0 tests for a prefix. The slash at the end of ours keeps port
    // 4000 from matching an address on port 40001.
    for (const auto& download : select(trace, {{"ev", "download"}, {"result", "ok"}})) {
        EXPECT_EQ(download["url"].get<std::string>().rfind(ours, 0), 0u) << download;
    }
    // The loop above passes when there is no download at all, so at least one successful download
    // is required.
    EXPECT_FALSE(select(trace, {{"ev", "download"}, {"result", "ok"}}).empty()) << describe(trace);
}

TEST(Launcher, LeavesNoServerBehindWhenTheGameOrTheLauncherIsKilled) {
    struct Case {
        const char* name;
        bool killsTheGame;  // else the launcher
        int signal;
    };
    for (const Case& c : {Case{"the game crashes", true, SIGKILL},
                          Case{"the launcher is interrupted", false, SIGINT},
                          Case{"the launcher is stopped", false, SIGTERM},
                          Case{"the launcher is killed", false, SIGKILL}}) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        // The long script keeps the game running until the signal arrives, so the end seen is the
        // one the test caused.
        Launcher launcher(scenario, freePort(), kLongRun);
        const auto game = launcher.waitForGame();
        ASSERT_TRUE(game) << launcher.messages();
        // Read once and without waiting, which relies on the launcher naming the server before it
        // names the game.
        const auto server = launcher.serverPid();
        ASSERT_TRUE(server) << launcher.messages();
        ::kill(c.killsTheGame ? *game : launcher.pid(), c.signal);
        // Only the fact that the launcher ended counts here, since its status differs from case to
        // case.
        ASSERT_TRUE(launcher.wait()) << launcher.messages();
        EXPECT_TRUE(becomesGone(*server)) << launcher.messages();
        // A launcher killed outright cannot stop the game, so that one case asks only that the
        // server goes. A game still running then is ended by the Launcher's destructor.
        if (c.signal != SIGKILL || c.killsTheGame) {
            EXPECT_TRUE(becomesGone(*game)) << launcher.messages();
        }
    }
}

TEST(Launcher, UsesAServerAlreadyAnsweringAndLeavesItRunning) {
    // Declared first and so destroyed last: the server outlives both the launcher and the second
    // game.
    GameServer running;
    Scenario scenario;
    Launcher launcher(scenario, running.port(), "wait 100\nwait 1000\nprefs\n");
    ASSERT_EQ(launcher.wait(), 0) << launcher.messages();
    // No server line in the messages means that the launcher started none of its own.
    EXPECT_FALSE(launcher.serverPid()) << launcher.messages();
    EXPECT_NE(launcher.messages().find("using the game's server already answering"),
              std::string::npos);
    const Trace trace = readTraceFile(launcher.trace());
    EXPECT_EQ(lastPrefs(trace)["id_user"], "Alex Camilleri") << describe(trace);
    // The server still answers a second game.
    Scenario second;
    // The second game runs without the launcher, so its log-in can succeed only if the first
    // server is still there.
    second.useServerOnPort(running.port());
    const Trace again = second.run("wait 100\nwait 1000\nprefs\n");
    EXPECT_EQ(lastPrefs(again)["id_user"], "Alex Camilleri") << describe(again);
}

}  // namespace
}  // namespace brainlure::testing
