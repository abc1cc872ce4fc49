// Runs every tests/scenarios/*.script through the headless game and checks the trace against the
// script's own expectations (#expect, #expect-not, #expect-count, #allow-errors; see
// tests/support/ScenarioScript.h for them and for #options and #restart).

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/Scenario.h"
#include "tests/support/ScenarioScript.h"

namespace brainlure::testing {
namespace {
namespace fs = std::filesystem;

// Each script path becomes one parameterised test in which a single Scenario plays the script's
// starts in order, with a separate trace for each start. Because the Scenario outlives the loop, a
// later start finds the files an earlier one left behind. Within a start, the in-order
// expectations move a shared cursor through the trace, while the never and count kinds search the
// whole trace wherever they stand in the script. The checks are non-fatal, so one unmet
// expectation doesn't hide the next.
class ScriptScenario : public ::testing::TestWithParam<fs::path> {};

TEST_P(ScriptScenario, TraceMeetsItsExpectations) {
    Scenario scenario;
    const auto runs = parseScenarioScript(GetParam());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const ScriptedRun& run = runs[r];
        SCOPED_TRACE("start " + std::to_string(r + 1) + " of " + GetParam().filename().string());
        const Trace trace = scenario.run(run.script, run.options);
        if (!run.allowErrors) {
            EXPECT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
        }
        // Index of the first event an in-order expectation may still match. A match at event 4
        // moves it to 5, so one event can't satisfy two in-order expectations.
        std::size_t cursor = 0;
        for (const Expectation& e : run.expectations) {
            const std::string where = "line " + std::to_string(e.line) + ": " + e.pattern.dump();
            switch (e.kind) {
                case Expectation::Kind::InOrder: {
                    auto it = std::find_if(trace.begin() + static_cast<long>(cursor), trace.end(),
                                           [&](const TraceEvent& ev) { return matches(ev, e.pattern); });
                    EXPECT_NE(it, trace.end()) << "expected, after event " << cursor << ", " << where
                                               << "\n" << describe(trace);
                    // After a miss the cursor stays put, so the next expectation is still judged
                    // from the last match.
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

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptScenario, ::testing::ValuesIn(scenarioScripts()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                             // GoogleTest takes only letters, digits and underscores here and
                             // needs unique names: a stem "a-b" becomes "a_b" and would clash with
                             // a file already called that.
                             std::string name = info.param.stem().string();
                             std::replace_if(name.begin(), name.end(),
                                             [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                                             '_');
                             return name;
                         });

}  // namespace
}  // namespace brainlure::testing
