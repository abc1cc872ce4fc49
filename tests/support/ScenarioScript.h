#pragma once

// A scenario script as tests/scenarios/*.script hold them: the game's script commands, with
// the test's own directives written as comment lines the game skips:
//
//   #options --platform "iPhone OS"   extra command-line words for this run
//   #expect {"ev":"screen","name":"HomeScreen","action":"built"}
//                                     an event with these fields, after the previous #expect's
//   #expect-not {"ev":"alert"}        no such event in this run
//   #expect-count 8 {"ev":"download","result":"error"}
//                                     exactly so many such events in this run
//   #allow-errors                     the run may trace errors (otherwise none is allowed)
//   #restart                          the game closes; the lines after it are the next start,
//                                     with the same folders

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Scenario.h"

namespace brainlure::testing {

struct Expectation {
    enum class Kind { InOrder, Never, Count };
    Kind kind;
    std::size_t count = 0;
    TraceEvent pattern;
    int line = 0;  // in the script file
};

// One start of the game: the script it runs (the directive lines with it, as comments), its
// extra command-line words and what its trace must show.
struct ScriptedRun {
    std::string script;
    std::vector<std::string> options;
    std::vector<Expectation> expectations;
    bool allowErrors = false;
};

// The starts of a script file, in order; a file without #restart has one.
std::vector<ScriptedRun> parseScenarioScript(const std::filesystem::path& file);

// Every tests/scenarios/*.script of the source tree, by name.
std::vector<std::filesystem::path> scenarioScripts();

}  // namespace brainlure::testing
