// Where the about text sits: 34 % of the visible height on a full phone screen, 38 % on a short
// one (at most 960 units high), 46.5 % on a tablet, and the tablet placement wins when a
// tablet's screen is short as well.

#include <gtest/gtest.h>

#include <ostream>

#include "engine/stage/Layout.h"
#include "game/options/aboutView.h"

namespace brainlure {
namespace {

struct Device {
    const char* name;
    int width;
    int height;
    const char* model;
    float centre;
};

// Failure messages name the case.
void PrintTo(const Device& c, std::ostream* out) {
    *out << c.name;
}

class AboutTextPlacement : public ::testing::TestWithParam<Device> {};

TEST_P(AboutTextPlacement, FollowsTheDevice) {
    const Device& d = GetParam();
    EXPECT_FLOAT_EQ(aboutView::textCentre(Layout(d.width, d.height, d.model)), d.centre);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, AboutTextPlacement,
    ::testing::Values(Device{"Phone", 640, 1136, "", 0.34f},
                      // 961 units high is not short yet; 960 is.
                      Device{"PhoneJustTallerThanShort", 640, 961, "", 0.34f},
                      Device{"ShortPhone", 640, 960, "", 0.38f},
                      Device{"ShortPhoneScaled", 320, 480, "iPhone", 0.38f},
                      // 768 x 1024 shows 640 x 853: short and a tablet at once.
                      Device{"ShortTablet", 768, 1024, "iPad", 0.465f},
                      Device{"ShortTabletSimulator", 1536, 2048, "iPad Simulator", 0.465f},
                      Device{"FullHeightTablet", 640, 1136, "iPad", 0.465f},
                      // Only the two model names make a tablet.
                      Device{"AndroidTablet", 1200, 1920, "SM-T510", 0.34f},
                      Device{"ShortAndroidTablet", 768, 1024, "SM-T510", 0.38f}),
    [](const ::testing::TestParamInfo<Device>& info) { return info.param.name; });

}  // namespace
}  // namespace brainlure
