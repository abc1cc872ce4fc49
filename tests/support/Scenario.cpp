/*
 * Runs the game and other programs as child processes and searches the traces that the game
 * leaves. A `Scenario` writes a configuration file into its own folder, and `run` passes that file
 * to the game with a script, waits for the exit and parses the trace. `config_` links the steps:
 * `useServerOnPort` and `changeConfig` write a file and point it there, so the next run sees the
 * latest choice. The functions at the end filter a parsed trace, with `matches` as their shared
 * test.
 */
#include "tests/support/Scenario.h"

#include "tests/support/TraceFile.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace brainlure::testing {
namespace fs = std::filesystem;

fs::path gameExecutable() { return BRAINLURE_EXECUTABLE; }
fs::path serverExecutable() { return BRAINLURE_SERVER_EXECUTABLE; }
fs::path sourceFolder() { return BRAINLURE_SOURCE_DIR; }

namespace {

fs::path freshFolder() {
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("brainlure-scenario-" + std::to_string(device()));
        std::error_code error;
        // An existing folder makes this return false without an error, so a number already in use
        // leads to another attempt and two scenarios do not share a folder.
        if (fs::create_directory(candidate, error)) return candidate;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

// Runs the program and waits for it; its standard error goes to the test's.
int spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The pointers borrow the strings' own storage, so `arguments` must stay unchanged until
    // `execv` has read them.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        // `_exit` skips the exit handlers and stream buffers that the child inherited from the
        // test, which would otherwise run or be flushed twice.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A program that ends by itself gives its own status; one ended by SIGKILL, signal 9, gives
    // 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& arguments, const fs::path& workingFolder,
                      const std::vector<std::string>& environment) {
    // Output goes to files instead of pipes, so a child that writes a lot cannot block on a full
    // pipe while the parent sits in `waitpid`.
    const fs::path outputs = freshFolder();
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        for (const auto& change : environment) {
            // The first equals sign splits name from value: "A=b=c" sets A to "b=c", and "A=" sets
            // it to an empty string.
            const std::size_t equals = change.find('=');
            if (equals == std::string::npos) {
                unsetenv(change.c_str());
            } else {
                setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
            }
        }
        // The folder changes before `execv`, so a relative program path is resolved against
        // `workingFolder`. Status 126 marks a failed setup, 127 a program that did not start.
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(126);
        if (!freopen((outputs / "out").c_str(), "w", stdout) || !freopen((outputs / "err").c_str(), "w", stderr)) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(outputs / "out");
    run.err = readFile(outputs / "err");
    std::error_code error;
    fs::remove_all(outputs, error);
    return run;
}

// `refusing_` is declared first, so its port is already bound when the body writes it into the
// configuration. The two subfolders are only named here, not created.
Scenario::Scenario() : root_(freshFolder()), data_(root_ / "documents"), temp_(root_ / "temporary") {
    useServerOnPort(refusing_.port());
}

Scenario::~Scenario() {
    std::error_code error;
    // The variable's presence is what counts, so even an empty value keeps the folder. The error
    // code keeps a failed removal from throwing out of the destructor.
    if (!std::getenv("BRAINLURE_KEEP_SCENARIOS")) fs::remove_all(root_, error);
}

void Scenario::useServerOnPort(int port) {
    // Starts from the source tree's file, not from `config_`, so a call after `changeConfig` drops
    // those changes.
    std::string text = readFile(sourceFolder() / "config" / "brainlure.toml");
    const std::string from = "127.0.0.1:8470";
    const std::string to = "127.0.0.1:" + std::to_string(port);
    // The search resumes behind the inserted text; with port 8470 the replacement equals the
    // original and would otherwise be found again forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    config_ = root_ / "brainlure.toml";
    std::ofstream(config_) << text;
}

void Scenario::changeConfig(const std::vector<std::pair<std::string, std::string>>& lines) {
    // The whole file is read before anything is written, because on a second call `config_` may
    // already be the file written below. Changes from successive calls therefore add up.
    std::istringstream in(readFile(config_));
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        for (const auto& [key, replacement] : lines) {
            // A key must start at the line's first character, and the first matching key in
            // `lines` wins. A key found nowhere adds no line.
            if (line.rfind(key, 0) == 0) {
                line = replacement;
                break;
            }
        }
        out << line << "\n";
    }
    config_ = root_ / "changed.toml";
    writeFile(config_, out.str());
}

Trace Scenario::run(const std::string& script, const std::vector<std::string>& options) {
    ++runs_;
    const fs::path scriptFile = root_ / ("run" + std::to_string(runs_) + ".script");
    const fs::path traceFile = root_ / ("run" + std::to_string(runs_) + ".trace");
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the game starts.
    std::ofstream(scriptFile) << script;
    std::vector<std::string> arguments{gameExecutable().string(), "--headless",
                                       "--data-dir", data_.string(),
                                       "--temp-dir", temp_.string(),
                                       "--config", config_.string(),
                                       "--script", scriptFile.string(),
                                       "--trace", traceFile.string()};
    bool seeded = false;
    // A fixed seed keeps runs repeatable unless the test passes "--seed" as a word of its own.
    for (const auto& option : options) seeded = seeded || option == "--seed";
    if (!seeded) arguments.insert(arguments.end(), {"--seed", "7"});
    arguments.insert(arguments.end(), options.begin(), options.end());
    const int status = spawn(arguments);
    if (status != 0) {
        throw std::runtime_error("the game exited with status " + std::to_string(status));
    }
    return readTraceFile(traceFile);
}

std::string shippedBank(const std::string& file) {
    return readFile(sourceFolder() / "content" / "banks" / file);
}

bool matches(const TraceEvent& event, const TraceEvent& pattern) {
    // Anything but an object, arrays included, must be equal as a whole. For objects, extra fields
    // in the event are ignored: {"ev":"alert"} matches an alert with any title, and {} matches
    // every object.
    if (!pattern.is_object()) return event == pattern;
    if (!event.is_object()) return false;
    for (const auto& [key, expected] : pattern.items()) {
        const auto it = event.find(key);
        if (it == event.end() || !matches(*it, expected)) return false;
    }
    return true;
}

std::vector<TraceEvent> select(const Trace& trace, const TraceEvent& pattern) {
    std::vector<TraceEvent> found;
    for (const auto& event : trace) {
        if (matches(event, pattern)) found.push_back(event);
    }
    return found;
}

std::size_t count(const Trace& trace, const TraceEvent& pattern) { return select(trace, pattern).size(); }

Trace eventsFrom(const Trace& trace, const TraceEvent& pattern) {
    const auto first = std::find_if(trace.begin(), trace.end(),
                                    [&](const TraceEvent& event) { return matches(event, pattern); });
    return Trace(first, trace.end());
}

TraceEvent lastPrefs(const Trace& trace) {
    const auto all = select(trace, {{"ev", "prefs"}});
    return all.empty() ? TraceEvent::object() : all.back()["values"];
}

std::string describe(const Trace& trace, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < trace.size() && i < limit; ++i) text += trace[i].dump() + "\n";
    // With 450 events and a limit of 400, the text ends in "... (50 more)".
    if (trace.size() > limit) text += "... (" + std::to_string(trace.size() - limit) + " more)\n";
    return text;
}

}  // namespace brainlure::testing
