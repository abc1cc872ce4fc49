// Windows of every shape show the whole game: a landscape, a square or a very tall window gets
// the largest phone-shaped area, centred, and a click at a button's drawn centre presses it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {

struct WindowShape {
    int width;
    int height;
};

void PrintTo(const WindowShape& shape, std::ostream* out) {
    *out << shape.width << "x" << shape.height;
}

// The controls a player presses on the way from the home screen into a subject and back, each
// after the setup that brings it into view.
const char* const kPath[] = {"Ads.close", "HomeScreen.choose_subject", "HomeScreen.subject_maths",
                             "MathView.back"};
// Offline, the home screen's log-in fails and says so before the advert can be closed.
const std::string kSteps[] = {"wait 100\nalert OK\n", "wait 400\n", "wait 400\n",
                              "wait 400\nalert OK\n"};

std::string sizeOption(const WindowShape& shape) {
    return std::to_string(shape.width) + "x" + std::to_string(shape.height);
}

class WindowShapes : public ::testing::TestWithParam<WindowShape> {};

TEST_P(WindowShapes, ShowEveryButtonWholeAndAClickAtItsDrawnCentreHitsIt) {
    const WindowShape shape = GetParam();
    const std::vector<std::string> options = {"--size", sizeOption(shape), "--platform", "Android"};
    // The phone-shaped area the window shows: nothing of the game may lie outside it.
    const float scale = std::min(shape.width / 640.0f, shape.height / 1136.0f);
    const float areaW = 640 * scale;
    const float areaH = 1136 * scale;
    const float left = (shape.width - areaW) / 2;
    const float top = (shape.height - areaH) / 2;

    // First run: where each control is drawn, by taps on their names.
    Scenario scenario;
    std::string script = "net off\n";
    for (std::size_t i = 0; i < std::size(kPath); ++i) {
        script += kSteps[i] + "get " + kPath[i] + "\nshot " +
                  (scenario.folder() / ("step" + std::to_string(i) + ".png")).string() + "\ntap " +
                  kPath[i] + "\n";
    }
    script += "wait 400\n";
    const Trace drawnRun = scenario.run(script, options);
    ASSERT_EQ(count(drawnRun, {{"ev", "error"}}), 0u) << describe(drawnRun);
    std::map<std::string, TraceEvent> drawn;
    for (const auto& event : select(drawnRun, {{"ev", "get"}}))
        drawn[event["name"]] = event["drawn"];
    for (const char* name : kPath) {
        const auto& rect = drawn.at(name);
        const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
        EXPECT_GE(x, left - 1) << name;
        EXPECT_GE(y, top - 1) << name;
        EXPECT_LE(x + w, left + areaW + 1) << name;
        EXPECT_LE(y + h, top + areaH + 1) << name;
    }

    // Second run, afresh: the same path by clicks at the drawn centres, in pixels.
    Scenario clicking;
    script = "net off\n";
    for (std::size_t i = 0; i < std::size(kPath); ++i) {
        const auto& rect = drawn.at(kPath[i]);
        const float x = rect[0].get<float>() + rect[2].get<float>() / 2;
        const float y = rect[1].get<float>() + rect[3].get<float>() / 2;
        script += kSteps[i] + "click " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    script += "wait 400\n";
    const Trace clickRun = clicking.run(script, options);
    ASSERT_EQ(count(clickRun, {{"ev", "error"}}), 0u) << describe(clickRun);
    // The advert in front took the first click, or the subject could not be reached.
    EXPECT_EQ(count(clickRun, {{"ev", "screen"}, {"name", "MathView"}, {"action", "built"}}), 1u)
        << describe(clickRun);
    // The subject screen's back arrow brings the home screen back.
    const Trace afterMaths =
        eventsFrom(clickRun, {{"ev", "screen"}, {"name", "MathView"}, {"action", "built"}});
    EXPECT_EQ(count(afterMaths, {{"ev", "screen"}, {"name", "HomeScreen"}, {"action", "shown"}}),
              1u)
        << describe(clickRun);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowShapes,
                         ::testing::Values(WindowShape{1280, 720}, WindowShape{720, 1280},
                                           WindowShape{1920, 1080}, WindowShape{500, 500}),
                         [](const auto& info) { return sizeOption(info.param); });

}  // namespace
}  // namespace brainlure::testing
