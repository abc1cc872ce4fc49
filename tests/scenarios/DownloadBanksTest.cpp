// The eight bank downloads of the home screen against a real HTTP server on 127.0.0.1: what the
// console says, which files are replaced and which are kept, and which copy a subject screen
// takes into the store.

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <thread>

#include "tests/scenarios/BankHost.h"
#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::array<std::string, 8> kBankFiles{"math_questions.json",    "physics_questions.json",
                                            "biology_questions.json", "accounts_questions.json",
                                            "maltese_questions.json", "religion_questions.json",
                                            "english_questions.json", "history_questions.json"};

// "math_questions.json" -> "_math"
std::string endingOf(const std::string& file) {
    return "_" + file.substr(0, file.find('_'));
}

// A playable bank of one question whose text says where it came from.
std::string bankSaying(const std::string& file, const std::string& text) {
    const std::string ending = endingOf(file);
    Json bank = Json::object();
    // Two questions: a bank with fewer is not playable.
    const std::array<std::string, 6> values{text, "a", "b", "c", "d", "b"};
    for (std::size_t i = 0; i < kBankStems.size(); ++i)
        bank[kBankStems[i] + ending] = Json::array({values[i], values[i]});
    // Bytes a text conversion would not keep, so "kept" below means kept byte for byte.
    return bank.dump(1, '\t') + "\r\n";
}

// The old copies the player already has, written before the start.
void putOldBanks(const Scenario& scenario) {
    for (const auto& file : kBankFiles)
        scenario.writeDocument(file, bankSaying(file, "old " + file));
}

std::string secretKeyOfTheShippedConfig() {
    std::istringstream lines(readFile(sourceFolder() / "config" / "brainlure.toml"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("secret_key", 0) == 0) {
            const auto open = line.find('"');
            return line.substr(open + 1, line.rfind('"') - open - 1);
        }
    }
    return {};
}

void expectNoSecret(const Trace& trace) {
    const std::string secret = secretKeyOfTheShippedConfig();
    ASSERT_FALSE(secret.empty());
    for (const auto& event : trace)
        EXPECT_EQ(event.dump().find(secret), std::string::npos) << event.dump();
}

std::size_t consoleLines(const Trace& trace, const std::string& line) {
    return count(trace, {{"ev", "console"}, {"line", line}});
}

TEST(BankDownloads, AWorkingServerReplacesAllEightBanks) {
    BankHost host;
    Scenario scenario;
    scenario.useServerOnPort(host.port());
    putOldBanks(scenario);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const Trace trace = scenario.run("wait 100\n");
        EXPECT_EQ(consoleLines(trace, "Download Successful"), 8u) << describe(trace);
        EXPECT_EQ(consoleLines(trace, "Progress Phase: began"), 8u);
        EXPECT_EQ(consoleLines(trace, "Network error - download failed"), 0u);
        for (const auto& file : kBankFiles) {
            EXPECT_EQ(scenario.readDocument(file), shippedBank(file)) << file;
            EXPECT_EQ(host.requests(file), start) << file;
            EXPECT_EQ(count(trace, {{"ev", "download"}, {"file", file}, {"result", "ok"}}), 1u)
                << file;
        }
        // The downloads only write console lines; the only alert is the log-in's (this server
        // is no social network).
        EXPECT_EQ(count(trace, {{"ev", "alert"}, {"title", "Brainlure"}}),
                  count(trace, kLogInFailedAlert))
            << describe(trace);
        expectNoSecret(trace);
    }
}

TEST(BankDownloads, WithNoServerTheOldBanksStayAndHomeWorks) {
    RefusingPort nothingThere;
    Scenario scenario;
    scenario.useServerOnPort(nothingThere.port());
    putOldBanks(scenario);
    const Trace trace = scenario.run(
        "wait 100\nalert OK\ntap Ads.close\ntap HomeScreen.choose_subject\nwait 300\n"
        "tap HomeScreen.subject_english\nwait 300\nalert OK\nprefs\n");
    EXPECT_EQ(consoleLines(trace, "Network error - download failed"), 8u) << describe(trace);
    EXPECT_EQ(consoleLines(trace, "Download Successful"), 0u);
    EXPECT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    // The only alerts are the failed log-in's and the English screen's own picture alert.
    const auto alerts = select(trace, {{"ev", "alert"}});
    ASSERT_EQ(alerts.size(), 2u) << describe(trace);
    EXPECT_TRUE(matches(alerts[0], kLogInFailedAlert));
    EXPECT_EQ(alerts[1]["message"], "Profile Image Cannot Be Downloaded");
    for (const auto& file : kBankFiles) {
        EXPECT_EQ(scenario.readDocument(file), bankSaying(file, "old " + file)) << file;
    }
    const auto prefs = select(trace, {{"ev", "prefs"}});
    ASSERT_EQ(prefs.size(), 1u);
    EXPECT_EQ(prefs[0]["values"]["cat1_english"],
              Json::array({"old english_questions.json", "old english_questions.json"}));
    expectNoSecret(trace);
}

// What the server sends for each bank, and whether the old copy must survive it.
struct Delivery {
    const char* file;
    int status;
    std::string body;
    bool replaces;
};

TEST(BankDownloads, OnlyAPlayableBankReplacesTheOldCopy) {
    const Json uneven = {{"cat1_biology", {"q1", "q2"}},   {"answers_biology", {"a", "a"}},
                         {"answers2_biology", {"b", "b"}}, {"answers3_biology", {"c", "c"}},
                         {"answers4_biology", {"d", "d"}}, {"correctanswer_biology", {"a"}}};
    const std::vector<Delivery> deliveries{
        {"math_questions.json", 200, "<html>Service unavailable</html>", false},
        {"physics_questions.json", 200, "{\"cat1_physics\": [\"cut off", false},
        {"biology_questions.json", 200, uneven.dump(), false},
        {"accounts_questions.json", 404, "not here", false},
        {"maltese_questions.json", 500, bankSaying("maltese_questions.json", "from an error page"),
         false},
        {"religion_questions.json", 200, "", false},
        {"english_questions.json", 200, bankSaying("english_questions.json", "new english"), true},
        {"history_questions.json", 200, bankSaying("history_questions.json", "new history"), true},
    };
    BankHost host;
    for (const Delivery& d : deliveries) host.set(d.file, {d.status, d.body});
    Scenario scenario;
    scenario.useServerOnPort(host.port());
    putOldBanks(scenario);
    const Trace trace = scenario.run("wait 100\n");
    for (const Delivery& d : deliveries) {
        const std::string now = scenario.readDocument(d.file);
        EXPECT_EQ(now, d.replaces ? d.body : bankSaying(d.file, "old " + std::string(d.file)))
            << d.file;
        EXPECT_EQ(
            count(trace,
                  {{"ev", "download"}, {"file", d.file}, {"result", d.replaces ? "ok" : "error"}}),
            1u)
            << d.file << "\n"
            << describe(trace);
    }
    EXPECT_EQ(consoleLines(trace, "Download Successful"), 2u) << describe(trace);
    EXPECT_EQ(consoleLines(trace, "Network error - download failed"), 6u);
    EXPECT_EQ(count(trace, {{"ev", "alert"}, {"title", "Brainlure"}}),
              count(trace, kLogInFailedAlert));
    // No temporary file is left beside the banks.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(scenario.dataFolder()))
        left.insert(entry.path().filename());
    for (const auto& file : kBankFiles) left.erase(file);
    left.erase("settings.json");
    for (const auto& name : left) {
        EXPECT_TRUE(name.rfind("preferences.db", 0) == 0 || name == "notifications.json" ||
                    name == "custom_questions.json")
            << "left behind: " << name;
    }
}

// Runs the game on a thread of its own, so the test can act while the game runs.
std::future<Trace> runInBackground(Scenario& scenario, const std::string& script) {
    return std::async(std::launch::async, [&scenario, script] { return scenario.run(script); });
}

// Waits until the running game's trace (the Scenario's "runN.trace" in its folder) holds an
// event like `pattern`. Gives up when the game has ended, or after a minute: a game that never
// gets there would otherwise wait out its held download at every frame.
bool waitForEvent(const fs::path& traceFile, const TraceEvent& pattern, std::future<Trace>& game) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (game.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < giveUp) {
        std::istringstream lines(readFile(traceFile));
        for (std::string line; std::getline(lines, line);) {
            const auto event = Json::parse(line, nullptr, false);
            if (!event.is_discarded() && matches(event, pattern)) return true;
        }
    }
    return false;
}

// A subject screen takes whatever copy the documents folder holds when it is built: one built
// while its download still runs keeps the old questions even after the download has ended,
// until it is built again; one built after its download has ended takes the new ones.
TEST(BankDownloads, ASubjectScreenCopiesTheBankItFindsWhenBuilt) {
    BankHost host;
    host.set("math_questions.json", {200, bankSaying("math_questions.json", "new math")});
    host.set("english_questions.json", {200, bankSaying("english_questions.json", "new english")});
    host.hold("math_questions.json");
    Scenario scenario;
    scenario.useServerOnPort(host.port());
    putOldBanks(scenario);

    // The held download keeps the first frame waiting for it until the headless platform
    // stops waiting (it gives running transfers 10 s a frame); Maths is then built at once.
    auto game =
        runInBackground(scenario,
                        // This host is no social network: the home screen's two log-ins (at
                        // once, and when its watch finds the host) fail, each with its alert.
                        "wait 0\ntap Ads.close\npref changescene 1\nwait 16\nalert OK\nalert OK\n"
                        "tap HomeScreen.subject_maths\nwait 300\nalert OK\nprefs\n"
                        "tap MathView.back\nwait 300\n"
                        "tap HomeScreen.subject_maths\nwait 300\nprefs\n"
                        "tap MathView.back\nwait 300\n"
                        "tap HomeScreen.subject_english\nwait 300\nalert OK\nprefs\n"
                        "tap EnglishView.back\nwait 300\n"
                        // A quit round discards the subject screens: Maths is built anew.
                        "tap HomeScreen.subject_maths\nwait 300\ntap MathView.start\nwait 3500\n"
                        "tap Game_View.pause\nwait 100\ntap Game_View.home\nalert YES\nwait 400\n"
                        "tap HomeScreen.subject_maths\nwait 300\nalert OK\nprefs\n");
    // The first list is saved once the bank file has been read: only then may the download end.
    const bool mathsBuilt =
        waitForEvent(scenario.folder() / "run1.trace", {{"ev", "pref"}, {"key", "cat1"}}, game);
    host.release();
    const Trace trace = game.get();
    ASSERT_TRUE(mathsBuilt) << describe(trace);

    const auto prefs = select(trace, {{"ev", "prefs"}});
    ASSERT_EQ(prefs.size(), 4u) << describe(trace);
    EXPECT_EQ(prefs[0]["values"]["cat1"],
              Json::array({"old math_questions.json", "old math_questions.json"}));
    // The download has ended by now, but the screen is the same one.
    EXPECT_EQ(count(trace, {{"ev", "download"}, {"file", "math_questions.json"}, {"result", "ok"}}),
              1u);
    EXPECT_EQ(scenario.readDocument("math_questions.json"),
              bankSaying("math_questions.json", "new math"));
    EXPECT_EQ(prefs[1]["values"]["cat1"],
              Json::array({"old math_questions.json", "old math_questions.json"}));
    EXPECT_EQ(prefs[2]["values"]["cat1_english"], Json::array({"new english", "new english"}));
    EXPECT_EQ(prefs[3]["values"]["cat1"], Json::array({"new math", "new math"}));
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "MathView"}, {"action", "built"}}), 2u);
    EXPECT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
}

}  // namespace
}  // namespace brainlure::testing
