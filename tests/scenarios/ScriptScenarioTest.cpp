// Runs every tests/scenarios/*.script through the headless game and checks the trace against the
// script's own expectations, written as comment lines the game skips:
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

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;

struct Expectation {
    enum class Kind { InOrder, Never, Count };
    Kind kind;
    std::size_t count = 0;
    TraceEvent pattern;
    int line = 0;
};

struct GameRun {
    std::string script;
    std::vector<std::string> options;
    std::vector<Expectation> expectations;
    bool allowErrors = false;
};

// Splits a line into words; double quotes keep spaces inside a word.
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

std::vector<GameRun> parse(const fs::path& file) {
    std::ifstream in(file);
    std::vector<GameRun> runs(1);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        GameRun& run = runs.back();
        auto directive = [&](const std::string& name) {
            return line.rfind(name, 0) == 0 &&
                   (line.size() == name.size() || line[name.size()] == ' ');
        };
        if (directive("#restart")) {
            runs.emplace_back();
            continue;
        }
        if (directive("#options")) {
            const auto more = words(line.substr(8));
            run.options.insert(run.options.end(), more.begin(), more.end());
        } else if (directive("#allow-errors")) {
            run.allowErrors = true;
        } else if (directive("#expect-count")) {
            std::istringstream rest(line.substr(13));
            Expectation e{Expectation::Kind::Count};
            rest >> e.count;
            std::string json;
            std::getline(rest, json);
            e.pattern = nlohmann::json::parse(json);
            e.line = number;
            run.expectations.push_back(e);
        } else if (directive("#expect-not")) {
            run.expectations.push_back(
                {Expectation::Kind::Never, 0, nlohmann::json::parse(line.substr(11)), number});
        } else if (directive("#expect")) {
            run.expectations.push_back(
                {Expectation::Kind::InOrder, 0, nlohmann::json::parse(line.substr(7)), number});
        }
        run.script += line + "\n";
    }
    return runs;
}

std::vector<fs::path> scriptFiles() {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(sourceFolder() / "tests" / "scenarios", error)) {
        if (entry.path().extension() == ".script") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class ScriptScenario : public ::testing::TestWithParam<fs::path> {};

TEST_P(ScriptScenario, TraceMeetsItsExpectations) {
    Scenario scenario;
    const auto runs = parse(GetParam());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const GameRun& run = runs[r];
        SCOPED_TRACE("start " + std::to_string(r + 1) + " of " + GetParam().filename().string());
        const Trace trace = scenario.run(run.script, run.options);
        if (!run.allowErrors) {
            EXPECT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
        }
        std::size_t cursor = 0;
        for (const Expectation& e : run.expectations) {
            const std::string where = "line " + std::to_string(e.line) + ": " + e.pattern.dump();
            switch (e.kind) {
                case Expectation::Kind::InOrder: {
                    auto it = std::find_if(trace.begin() + static_cast<long>(cursor), trace.end(),
                                           [&](const TraceEvent& ev) { return matches(ev, e.pattern); });
                    EXPECT_NE(it, trace.end()) << "expected, after event " << cursor << ", " << where
                                               << "\n" << describe(trace);
                    if (it != trace.end()) cursor = static_cast<std::size_t>(it - trace.begin()) + 1;
                    break;
                }
                case Expectation::Kind::Never:
                    EXPECT_EQ(count(trace, e.pattern), 0u) << "not expected: " << where << "\n"
                                                           << describe(trace);
                    break;
                case Expectation::Kind::Count:
                    EXPECT_EQ(count(trace, e.pattern), e.count) << where << "\n" << describe(trace);
                    break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptScenario, ::testing::ValuesIn(scriptFiles()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                             std::string name = info.param.stem().string();
                             std::replace_if(name.begin(), name.end(),
                                             [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                                             '_');
                             return name;
                         });

}  // namespace
}  // namespace brainlure::testing
