/*
 * Holds the widget gallery to its promises, part by part. The fixture builds the screen into its
 * root before every test, so each one starts from untouched widgets and finds them by name. The
 * first test looks at geometry and starting texts; the second draws the screen, then touches it
 * and reads the new state back.
 */
#include "tests/engine/widgets/WidgetGallery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/widgets/Widgets.h"
#include "tests/engine/widgets/WidgetFixture.h"

namespace brainlure {
namespace {

using testing::WidgetFixture;

struct WidgetGalleryTest : WidgetFixture {
    WidgetGalleryTest() { testing::buildWidgetGallery(root()); }
    Node& control(const std::string& name) {
        Node* node = root().findByName(name);
        EXPECT_NE(node, nullptr) << name;
        // The failure is already recorded; returning the root keeps the caller from using a null
        // reference.
        return node ? *node : root();
    }
};

TEST_F(WidgetGalleryTest, EveryWidgetIsOnTheContentAreaWithoutOverlapping) {
    const std::vector<std::string> sections = {
        "back",          "done",         "start",        "challenge",  "next",
        "home",          "switch_sound", "switch_music", "name_field", "question_box",
        "reminder_date", "questions",    "pages"};
    const Rect area{0, 0, 640, 1136};
    std::vector<Rect> boxes;
    for (const std::string& name : sections) {
        SCOPED_TRACE(name);
        const Rect box = control(name).contentBounds();
        EXPECT_FALSE(box.empty());
        // A box that equals its own overlap with the area lies wholly inside it.
        EXPECT_EQ(box.intersect(area), box);
        // Only the boxes before this one are compared, so each pair is tested once.
        for (const Rect& other : boxes) EXPECT_TRUE(box.intersect(other).empty());
        boxes.push_back(box);
    }
    EXPECT_NE(dynamic_cast<ActivityIndicator*>(&control("spinner")), nullptr);
    EXPECT_EQ(control("month").controlText(), "May");
    EXPECT_EQ(control("row_5").controlText(), "");
}

TEST_F(WidgetGalleryTest, ItsControlsAnswerTouchesAndDrawsTheirText) {
    wait(100);
    const auto painter = drawn();
    for (const char* text : {"Widgets", "Start", "Challenge", "Ħażna Borg", "May", "2014",
                             "What is 7 x 8?", "Loading scores"}) {
        EXPECT_TRUE(painter.drewText(text)) << text;
    }
    EXPECT_EQ(painter.clipDepth, 0);

    auto& sound = static_cast<Switch&>(control("switch_sound"));
    tap(sound);
    EXPECT_FALSE(sound.isOn());
    tap(control("name_field"));
    EXPECT_EQ(stage().focus(), dynamic_cast<KeyboardTarget*>(&control("name_field")));
    EXPECT_TRUE(static_cast<Pickable&>(static_cast<PickerColumn&>(control("day"))).pick("5"));
    // The pick in the day column alone must show in the whole date.
    EXPECT_EQ(control("reminder_date").controlText(), "May 5 2014");
}

}  // namespace
}  // namespace brainlure
