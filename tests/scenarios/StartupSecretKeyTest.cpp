// The backend's secret key is a setting that never appears in a trace, a console line or the
// game's error output: every start-up, home and subject script runs again here with a secret
// of its own, and so do flows that reach the network, the leaderboard and a round.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdio>

#include "tests/platform/curl/TestServers.h"
#include "tests/support/Scenario.h"
#include "tests/support/ScenarioScript.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;

const std::string kSecret = "c0ffee5ec7e7c0ffee5ec7e7c0ffee5ec7e7c0ffee5ec7e7c0ffee5ec7e7beef";

// The configuration in use (the shipped one, or the scenario's own for a server) with the
// secret replaced by ours.
void useSecret(Scenario& scenario) {
    scenario.changeConfig({{"secret_key =", "secret_key = \"" + kSecret + "\""}});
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
    run.errors = readFile(caught);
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

TEST(SecretKey, NeverInTheTraceOfAnyStartupHomeOrSubjectScript) {
    std::vector<fs::path> scripts;
    for (const fs::path& file : scenarioScripts()) {
        const std::string name = file.filename();
        if (name.rfind("startup_", 0) == 0 || name.rfind("home_", 0) == 0 ||
            name.rfind("subject_", 0) == 0) {
            scripts.push_back(file);
        }
    }
    ASSERT_FALSE(scripts.empty());
    for (const fs::path& file : scripts) {
        Scenario scenario;
        useSecret(scenario);
        const auto runs = parseScenarioScript(file);
        for (std::size_t start = 0; start < runs.size(); ++start) {
            expectNoSecret(runCatchingErrors(scenario, runs[start].script, runs[start].options),
                           file.filename().string() + ", start " + std::to_string(start + 1));
        }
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
        useSecret(scenario);
        if (flow.picture) scenario.cachePicture("picture");
        const GameRun run = runCatchingErrors(scenario, flow.script, flow.options);
        expectNoSecret(run, flow.name);
        EXPECT_GE(count(run.trace, flow.reached), 1u) << flow.name << "\n" << describe(run.trace);
    }
}

}  // namespace
}  // namespace brainlure::testing
