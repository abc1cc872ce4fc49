// The subject screens' tablet layout: only the models "iPad" and "iPad Simulator" take it, the
// challenge button moving down from 60 % to 63 % of the height; the Maths screen would need a
// visible height above 1140 as well, which no screen gives, so it keeps the phone layout.

#include <gtest/gtest.h>

#include "tests/support/InProcessGame.h"

namespace brainlure::testing {
namespace {

const char* const kSubjectScreens[] = {"MathView",    "EnglishView", "ReligionView", "PhysicsView",
                                       "MalteseView", "BiologyView", "AccountsView", "HistoryView"};

struct Device {
    const char* name;
    const char* model;
    int width;
    int height;
    bool tablet;
};

void PrintTo(const Device& c, std::ostream* out) {
    *out << c.name;
}

class SubjectLayout : public ::testing::TestWithParam<Device> {};

TEST_P(SubjectLayout, OnlyTabletsMoveTheChallengeButtonAndMathsNever) {
    const Device& device = GetParam();
    InProcessGame game({.width = device.width, .height = device.height, .model = device.model});
    game.start();
    const Layout& layout = game.layout();
    ASSERT_LE(layout.visibleHeight(), 1136.0f);
    for (const std::string screen : kSubjectScreens) {
        SCOPED_TRACE(screen);
        game.stage().goTo(screen);
        game.wait(16);
        while (game.answerAlert("OK")) {
        }
        const bool tabletLayout = device.tablet && screen != "MathView";
        const Node& challenge = game.control(screen + ".challenge");
        EXPECT_FLOAT_EQ(challenge.position.y, layout.y(tabletLayout ? 0.63f : 0.60f));
        // The score circle stays where it is on every device.
        EXPECT_FLOAT_EQ(game.control(screen + ".score").position.y, layout.y(0.9f));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, SubjectLayout,
    ::testing::Values(Device{"iPad", "iPad", 768, 1024, true},
                      Device{"iPadRetina", "iPad", 1536, 2048, true},
                      Device{"iPadSimulator", "iPad Simulator", 768, 1024, true},
                      Device{"iPadFullHeight", "iPad", 640, 1136, true},
                      // Taller than wide: the visible height stops at the content's 1136.
                      Device{"iPadVeryTall", "iPad", 640, 2400, true},
                      Device{"Phone", "", 640, 1136, false},
                      Device{"iPhone", "iPhone", 640, 1136, false},
                      Device{"iPadPro", "iPad Pro", 768, 1024, false},
                      Device{"LowerCaseIpad", "ipad", 768, 1024, false},
                      Device{"AndroidTablet", "SM-T510", 1200, 1920, false}),
    [](const ::testing::TestParamInfo<Device>& info) { return info.param.name; });

}  // namespace
}  // namespace brainlure::testing
