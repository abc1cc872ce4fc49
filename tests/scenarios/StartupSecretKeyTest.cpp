// The backend's secret key is a setting that never appears in a trace, a console line or the
// game's error output: every start-up, home and subject script runs again here with a secret
// of its own, and so do flows that reach the network, the leaderboard and a round.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/platform/curl/TestServers.h"
#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;

const std::string kSecret = "c0ffee5ec7e7c0ffee5ec7e7c0ffee5ec7e7c0ffee5ec7e7c0ffee5ec7e7beef";

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The configuration in use (the shipped one, or the scenario's own for a server) with the
// secret replaced by ours.
void useSecret(Scenario& scenario, const fs::path& from) {
    std::istringstream lines(readAll(from));
    std::ostringstream out;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("secret_key =", 0) == 0) line = "secret_key = \"" + kSecret + "\"";
        out << line << "\n";
    }
    const fs::path file = scenario.folder() / "secret.toml";
    std::ofstream(file) << out.str();
    scenario.setConfig(file);
}

// One start, with what the game writes to its error output caught as well.
struct GameRun {
    Trace trace;
    std::string errors;
};

GameRun runCatchingErrors(Scenario& scenario, const std::string& script,
                          const std::vector<std::string>& options) {
    const fs::path caught = scenario.folder() / "stderr.txt";
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
    GameRun run;
    try {
        run.trace = scenario.run(script, options);
    } catch (...) {
        ::dup2(saved, 2);
        ::close(saved);
        throw;
    }
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    run.errors = readAll(caught);
    return run;
}

void expectNoSecret(const GameRun& run, const std::string& where) {
    for (const auto& event : run.trace) {
        EXPECT_EQ(event.dump().find(kSecret), std::string::npos) << where << ": " << event.dump();
    }
    EXPECT_EQ(run.errors.find(kSecret), std::string::npos) << where << ": " << run.errors;
    // The secret was in force: the game ran and traced.
    EXPECT_FALSE(run.trace.empty()) << where;
}

// Splits an option line into words; double quotes keep spaces inside a word.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false;
    bool any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) out.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) out.push_back(word);
    return out;
}

TEST(SecretKey, NeverInTheTraceOfAnyStartupHomeOrSubjectScript) {
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::directory_iterator(sourceFolder() / "tests" / "scenarios")) {
        const std::string name = entry.path().filename();
        if (entry.path().extension() != ".script") continue;
        if (name.rfind("startup_", 0) == 0 || name.rfind("home_", 0) == 0 ||
            name.rfind("subject_", 0) == 0) {
            scripts.push_back(entry.path());
        }
    }
    ASSERT_FALSE(scripts.empty());
    for (const fs::path& file : scripts) {
        Scenario scenario;
        useSecret(scenario, sourceFolder() / "config" / "brainlure.toml");
        std::istringstream lines(readAll(file));
        std::string script;
        std::vector<std::string> options;
        int start = 0;
        auto runOne = [&] {
            ++start;
            expectNoSecret(runCatchingErrors(scenario, script, options),
                           file.filename().string() + ", start " + std::to_string(start));
            script.clear();
            options.clear();
        };
        for (std::string line; std::getline(lines, line);) {
            if (line == "#restart") {
                runOne();
                continue;
            }
            if (line.rfind("#options ", 0) == 0) {
                const auto more = words(line.substr(9));
                options.insert(options.end(), more.begin(), more.end());
            }
            script += line + "\n";
        }
        runOne();
    }
}

// With a server that answers everything, the flows that reach the network: downloads, the
// connectivity probe, the leaderboard overlay and a round's end panel.
TEST(SecretKey, NeverInTheTraceOfFlowsThatReachTheNetwork) {
    LocalServer server([](httplib::Server& routes) {
        routes.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{}", "application/json");
        });
        routes.Post(R"(/.*)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{}", "application/json");
        });
    });
    struct Flow {
        const char* name;
        std::vector<std::string> options;
        bool picture;
        std::string script;
        TraceEvent reached;  // shows the flow went where it was meant to
    };
    const std::vector<Flow> flows{
        {"LeaderboardWithPicture",
         {},
         true,
         "wait 100\ntap Ads.close\n"
         "tap HomeScreen.leaderboard\nwait 400\nprefs\n",
         {{"ev", "screen"}, {"name", "InfoView"}, {"action", "shown"}}},
        {"SubjectGateOnline",
         {"--platform", "iPhone OS"},
         false,
         "wait 100\ntap Ads.close\n"
         "tap HomeScreen.leaderboard\nwait 100\n"
         "tap HomeScreen.choose_subject\nwait 300\n"
         "tap HomeScreen.subject_maths\nwait 300\nprefs\n",
         {{"ev", "http-get"}, {"result", "ok"}}},
        {"RoundAndEndPanel",
         {"--platform", "Android"},
         true,
         "wait 100\ntap Ads.close\n"
         "tap HomeScreen.choose_subject\nwait 300\n"
         "tap HomeScreen.subject_maths\nwait 300\n"
         "tap MathView.challenge\ntap MathView.start\nwait 3500\n"
         "tap-correct\nwait 70000\n"
         "tap Game_View.share\ntap Game_View.leaderboard\nwait 400\nprefs\n",
         {{"ev", "pref"}, {"key", "mathscore"}, {"value", 1}}},
    };
    for (const Flow& flow : flows) {
        Scenario scenario;
        scenario.useServerOnPort(server.port());
        useSecret(scenario, scenario.folder() / "brainlure.toml");
        if (flow.picture) {
            fs::create_directories(scenario.tempFolder());
            std::ofstream(scenario.tempFolder() / "profile_pic.jpg") << "picture";
        }
        const GameRun run = runCatchingErrors(scenario, flow.script, flow.options);
        expectNoSecret(run, flow.name);
        EXPECT_GE(count(run.trace, flow.reached), 1u) << flow.name << "\n" << describe(run.trace);
    }
}

}  // namespace
}  // namespace brainlure::testing
