/*
 * Turns a three-column date wheel by code, drag, flick, scroll wheel and tap, and checks which
 * value each column rests on and which changes are reported. The fixture builds the wheel and
 * writes every report as "column=value" into one list, so a test can check both the values and
 * that a turn reports once, however many rows it passes. Most gestures act on the day column,
 * which starts at 18. Turning takes time, so tests wait for it to settle before they read the
 * value.
 */
#include "engine/widgets/PickerWheel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/widgets/WidgetFixture.h"

namespace brainlure {
namespace {

using testing::WidgetFixture;

// Both ends are included: numbers(1, 31) gives 31 values with "1" at index 0, so a value's index
// is one less than the day it shows.
std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> values;
    for (int n = from; n <= to; ++n) values.push_back(std::to_string(n));
    return values;
}

const std::vector<std::string> kMonths = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};

// The reminder's date wheel: 600 wide and 400 high, so each row is 80 high; the columns are
// 300, 150 and 150 wide, from x = 20 and y = 300 on the screen.
struct PickerWheelTest : WidgetFixture {
    PickerWheelTest() {
        // Each column gives its name, values, starting index and share of the width. Index 4 is
        // May and index 17 is day 18; the shares 2, 1 and 1 split 600 into 300, 150 and 150.
        picker = &root().add<PickerWheel>(
            Size{600, 400}, std::vector<PickerColumnSpec>{{"month", kMonths, 4, 2},
                                                          {"day", numbers(1, 31), 17, 1},
                                                          {"year", numbers(2014, 2057), 0, 1}});
        // With the anchor at the top left, moveTo sets the corner rather than the centre, and the
        // column positions in the tests count from there.
        picker->anchor = {0, 0};
        picker->moveTo(20, 300);
        picker->onChanged = [this](PickerColumn& column, const std::string& value) {
            changes.push_back(column.name() + "=" + value);
        };
    }
    PickerColumn& day() { return *picker->column("day"); }
    // The day column spans x 320..470 and y 300..700, so this is (395, 500), the middle of the
    // selected row.
    Vec2 dayCentre() { return day().contentBounds().centre(); }

    PickerWheel* picker = nullptr;
    std::vector<std::string> changes;
};

TEST_F(PickerWheelTest, ColumnsAreNamedAndStartAtTheirSelection) {
    EXPECT_EQ(picker->findByName("month")->controlText(), "May");
    EXPECT_EQ(picker->findByName("day")->controlText(), "18");
    EXPECT_EQ(picker->findByName("year")->controlText(), "2014");
    EXPECT_EQ(picker->controlText(), "May 18 2014");
    EXPECT_EQ(day().contentBounds(), (Rect{320, 300, 150, 400}));
    EXPECT_TRUE(drawn().drewText("May"));
    EXPECT_TRUE(drawn().drewText("April"));  // the row above shows through, fainter
}

TEST_F(PickerWheelTest, PickTurnsToTheValueAtOnce) {
    auto& month = *picker->column("month");
    EXPECT_TRUE(month.pick("April"));
    EXPECT_EQ(month.selectedValue(), "April");
    // A value the column lacks is refused: the selection stays and no change is reported.
    EXPECT_FALSE(month.pick("Smarch"));
    EXPECT_EQ(month.selectedValue(), "April");

    // On the wheel itself, the first column that has the value turns.
    auto* pickable = dynamic_cast<Pickable*>(static_cast<Node*>(picker));
    ASSERT_NE(pickable, nullptr);
    EXPECT_TRUE(pickable->pick("2020"));
    EXPECT_EQ(picker->column("year")->selectedValue(), "2020");
    EXPECT_EQ(changes, (std::vector<std::string>{"month=April", "year=2020"}));

    // Selecting from code reports nothing.
    day().select(0);
    EXPECT_EQ(day().selectedValue(), "1");
    EXPECT_EQ(changes.size(), 2u);
}

struct DragCase {
    const char* name;
    float rows;  // how far the finger moves up, in rows
    std::string expected;
};

TEST_F(PickerWheelTest, DragTurnsTheColumnAndItSettlesOnARow) {
    const std::vector<DragCase> cases = {
        {"three rows up", 3, "21"},
        {"two rows down", -2, "16"},
        {"a little over one row", 1.3f, "19"},
        {"a little under half a row", 0.4f, "18"},
        {"far past the last value", 40, "31"},
        {"far past the first value", -40, "1"},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from day 18. Selecting reports nothing, but the case before may
        // have left a report, so the list is emptied too.
        day().select(17);
        changes.clear();
        // A drag starts after the finger has gone past the threshold, so it begins there.
        const Vec2 start = dayCentre();
        // y grows downwards, so a drag up needs a negative threshold. The sign has to match the
        // drag, or the first move would go the wrong way.
        const float threshold = style::kDragThreshold * (c.rows > 0 ? -1.0f : 1.0f);
        touch(TouchEvent::Phase::Began, start);
        wait(16);
        touch(TouchEvent::Phase::Moved, start + Vec2{0, threshold});
        for (int i = 1; i <= 10; ++i) {
            wait(16);
            // Ten even moves beyond the threshold. For three rows that is 240 in steps of 24,
            // taking 18 to 21; 1.3 rows is 104 and settles on the nearest row, 19.
            touch(TouchEvent::Phase::Moved,
                  start + Vec2{0, threshold - c.rows * 80 * static_cast<float>(i) / 10});
        }
        EXPECT_TRUE(day().isTurning());
        wait(200);  // the finger rests, so nothing flings on
        touch(TouchEvent::Phase::Ended, start + Vec2{0, threshold - c.rows * 80});
        wait(600);
        EXPECT_FALSE(day().isTurning());
        EXPECT_EQ(day().selectedValue(), c.expected);
        // The drag of 0.4 rows falls back to 18, where it began, so it must report nothing.
        EXPECT_EQ(changes, c.expected == "18" ? std::vector<std::string>{}
                                              : std::vector<std::string>{"day=" + c.expected});
    }
}

TEST_F(PickerWheelTest, FlickCarriesTheColumnOnAndItStillSettlesOnARow) {
    const Vec2 start = dayCentre();
    touch(TouchEvent::Phase::Began, start);
    for (int i = 1; i <= 4; ++i) {
        wait(16);
        // Four moves of 40 cover 160, two rows of 80. The finger lifts without resting, so its
        // speed carries the column further.
        touch(TouchEvent::Phase::Moved, start - Vec2{0, 40.0f * static_cast<float>(i)});
    }
    touch(TouchEvent::Phase::Ended, start - Vec2{0, 160});
    wait(1000);
    const int settled = std::stoi(day().selectedValue());
    EXPECT_GT(settled, 18 + 2);  // further than the finger's two rows
    EXPECT_EQ(changes, (std::vector<std::string>{"day=" + day().selectedValue()}));
}

TEST_F(PickerWheelTest, WheelAndTapTurnRowByRow) {
    // Each wheel step of 40 is half a row high yet turns a whole row, so two steps go from 18 to
    // 20. They come without a wait between them and give a single report.
    wheel(dayCentre(), {0, 40});
    wheel(dayCentre(), {0, 40});
    wait(600);
    EXPECT_EQ(day().selectedValue(), "20");

    // A tap on the value two rows above the band turns to it.
    tapAt(dayCentre() - Vec2{0, 160});
    wait(600);
    EXPECT_EQ(day().selectedValue(), "18");
    EXPECT_EQ(changes, (std::vector<std::string>{"day=20", "day=18"}));
}

}  // namespace
}  // namespace brainlure
