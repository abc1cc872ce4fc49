#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/LocalPorts.h"
#include "tests/support/TestFiles.h"

namespace brainlure::testing {

using TraceEvent = nlohmann::json;
using Trace = std::vector<TraceEvent>;

// Runs the game headless with fresh folders (kept across runs of one Scenario, as the game's
// folders are kept across restarts) and reads back its trace. Until a test names a server of its
// own, every host and link of the configuration points at a port of 127.0.0.1 that this
// scenario holds and that refuses every connection, so what else runs on the machine never
// changes what the game sees.
class Scenario {
public:
    Scenario();
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    // Runs one start of the game with this script; `options` are extra command-line words
    // ("--platform", "iPhone OS", ...).
    Trace run(const std::string& script, const std::vector<std::string>& options = {});

    // A configuration file whose links and hosts point at a server on 127.0.0.1:port.
    void useServerOnPort(int port);
    // The port that refuses every connection, where the configuration points by default.
    int refusingPort() const { return refusing_.port(); }
    void setConfig(const std::filesystem::path& file) { config_ = file; }
    // The configuration in use with each line that begins with one of the keys ("secret_key =")
    // replaced by the line given for it, from the next start on.
    void changeConfig(const std::vector<std::pair<std::string, std::string>>& lines);

    const std::filesystem::path& dataFolder() const { return data_; }
    const std::filesystem::path& tempFolder() const { return temp_; }
    const std::filesystem::path& folder() const { return root_; }

    // A file of the game's documents folder (a bank, the settings file), put there before a
    // start or read back after one.
    std::filesystem::path document(const std::string& name) const { return data_ / name; }
    void writeDocument(const std::string& name, std::string_view bytes) const {
        writeFile(document(name), bytes);
    }
    std::string readDocument(const std::string& name) const { return readFile(document(name)); }
    // The player's picture in the temporary folder, as a log-in leaves it.
    void cachePicture(std::string_view bytes) const { writeFile(temp_ / "profile_pic.jpg", bytes); }

private:
    RefusingPort refusing_;
    std::filesystem::path root_;
    std::filesystem::path data_;
    std::filesystem::path temp_;
    std::filesystem::path config_;
    int runs_ = 0;
};

// The six lists of a bank file, by the stems of their names ("cat1" + "_math" in the Maths
// bank): the questions, the four options, the correct answers.
inline const std::array<std::string, 6> kBankStems{"cat1",     "answers",  "answers2",
                                                   "answers3", "answers4", "correctanswer"};

// The home screen's log-in failure, which every first start shows when no social network
// answers (as in every scenario that names no server).
inline const TraceEvent kLogInFailedAlert = {
    {"ev", "alert"}, {"title", "Brainlure"}, {"message", "Please make sure you have access to Facebook."}};

// From the home screen to the custom subject's screen, offline, the picture alert closed; on a
// second start the rating prompt is answered first.
inline std::string toCustomScreen(bool secondStart = false) {
    std::string script = "net off\n";
    script += secondStart ? "wait 16\nalert \"No Thanks\"\n" : "wait 100\n";
    // With no social network to reach, the home screen's log-in fails and says so.
    script += "alert OK\n";
    return script + "tap Ads.close\ntap HomeScreen.choose_subject\nwait 300\n"
                    "tap HomeScreen.subject_custom\nwait 300\nalert OK\n";
}

// A JSON list of these texts, as a bank file holds them.
inline nlohmann::ordered_json listOf(std::initializer_list<const char*> texts) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const char* text : texts) list.push_back(text);
    return list;
}

// A bank file as the game ships it ("math_questions.json").
std::string shippedBank(const std::string& file);

// True when every field of `pattern` equals the event's (nested objects compared the same way).
bool matches(const TraceEvent& event, const TraceEvent& pattern);
std::vector<TraceEvent> select(const Trace& trace, const TraceEvent& pattern);
std::size_t count(const Trace& trace, const TraceEvent& pattern);
// The events from the first one like `pattern` on; empty when there is none like it.
Trace eventsFrom(const Trace& trace, const TraceEvent& pattern);
// The values of the run's last `prefs` command; an empty object when it gave none.
TraceEvent lastPrefs(const Trace& trace);
// The events as text, for failure messages.
std::string describe(const Trace& trace, std::size_t limit = 400);

// The built game, its asset folder and the source tree, for tests that need them.
std::filesystem::path gameExecutable();
std::filesystem::path serverExecutable();
std::filesystem::path sourceFolder();

// What a program run to its end left: its exit status (128 + the signal when one ended it) and
// what it wrote.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program in `workingFolder` (the test's own when empty), with `environment` changed:
// "NAME=VALUE" sets a variable, "NAME" alone removes it.
ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::filesystem::path& workingFolder = {},
                      const std::vector<std::string>& environment = {});

}  // namespace brainlure::testing
