/*
 * Checks how a table builds its rows, turns touches into row events and scrolls. The fixture fills
 * one table with twenty rows and logs the built positions and the row events as text, which the
 * tests compare with expected lists. Touch points are screen coordinates that assume the list
 * rests at the top, so tests that scroll must bring it back before touching a row by point.
 * Whether a touch becomes a press depends on the time between its steps.
 */
#include "engine/widgets/TableView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/Text.h"
#include "tests/engine/widgets/WidgetFixture.h"

namespace brainlure {
namespace {

using Phase = TouchEvent::Phase;
using testing::Step;
using testing::WidgetFixture;

// The phase's number is the index into names, so the names must stay in the order of RowPhase.
// Index 2 with position 3 gives "tap 3".
std::string describe(RowPhase phase, int position) {
    static const char* names[] = {"press",     "release",    "tap",
                                  "cancelled", "swipe-left", "swipe-right"};
    return std::string(names[static_cast<int>(phase)]) + " " + std::to_string(position);
}

// Twenty rows of 100 in a list 500 high, from y = 100 on the screen: row k spans
// 100 * k .. 100 * (k + 1) on screen while the list rests at the top.
struct TableViewTest : WidgetFixture {
    TableViewTest() {
        table = &root().add<TableView>(Size{640, 500}, 100.0f);
        table->anchor = {0, 0};
        table->moveTo(0, 100);
        table->setRows(20, [this](TableRow& row, int position) {
            built.push_back(position);
            auto& label = row.add<Text>("Question " + std::to_string(position), FontSpec{28});
            label.anchor = {0, 0.5f};
            label.moveTo(24, 50);
        });
        table->onRowEvent = [this](const TableView::RowEvent& event) {
            events.push_back(describe(event.phase, event.position));
        };
    }
    // Points at the table that root().add made; the fixture keeps the address and does not delete
    // it.
    TableView* table = nullptr;
    std::vector<int> built;
    std::vector<std::string> events;
};

TEST_F(TableViewTest, RowsAreBuiltByPositionAndNamedForTheDriver) {
    EXPECT_EQ(table->rowCount(), 20);
    // Positions count from 1, not 0, in the builder, in row() and in the row names.
    EXPECT_EQ(built.front(), 1);
    EXPECT_EQ(built.back(), 20);
    Node* third = table->findByName("row_3");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third, table->row(3));
    EXPECT_EQ(third->contentBounds(), (Rect{0, 300, 640, 100}));
    // Twenty rows of 100 make 2000, less the 500 in view.
    EXPECT_EQ(table->maxScrollOffset().y, 1500);

    tap(*third);
    EXPECT_EQ(events, (std::vector<std::string>{"tap 3"}));

    // Rows scrolled out of the list cannot be touched.
    tap(*table->row(9));
    EXPECT_EQ(events.size(), 1u);
}

// The time between steps decides the outcome: with 16 ms the finger is gone or moving before the
// press is reported, with 200 ms the press comes first. The same two touches thus give "tap 2" or
// "press 2", "release 2".
struct RowCase {
    const char* name;
    std::vector<Step> steps;
    TimeMs between;
    std::vector<std::string> events;
};

TEST_F(TableViewTest, RowTouchesReportTheirPhases) {
    // The middle of row 2, which spans y 200 to 300 while the list is at the top. Moving up by 50
    // scrolls the list; moving sideways by 100 or more swipes the row, even with a drift of 2
    // downwards.
    const Vec2 row2{320, 250};
    const std::vector<RowCase> cases = {
        {"quick tap", {{Phase::Began, row2}, {Phase::Ended, row2}}, 16, {"tap 2"}},
        {"held, then released",
         {{Phase::Began, row2}, {Phase::Ended, row2}},
         200,
         {"press 2", "release 2"}},
        {"held, then the list scrolls",
         {{Phase::Began, row2},
          {Phase::Moved, {320, 200}},
          {Phase::Moved, {320, 150}},
          {Phase::Ended, {320, 150}}},
         200,
         {"press 2", "cancelled 2"}},
        {"scrolled before the press came",
         {{Phase::Began, row2}, {Phase::Moved, {320, 200}}, {Phase::Ended, {320, 200}}},
         16,
         {}},
        {"swipe to the left",
         {{Phase::Began, row2}, {Phase::Moved, {200, 252}}, {Phase::Ended, {200, 252}}},
         16,
         {"swipe-left 2"}},
        {"held, then swiped to the right",
         {{Phase::Began, row2}, {Phase::Moved, {420, 250}}, {Phase::Ended, {420, 250}}},
         200,
         {"press 2", "cancelled 2", "swipe-right 2"}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases leave the list scrolled, and then y = 250 would no longer hit row 2. Events
        // are cleared after the frame, just before the new touches.
        table->scrollTo({0, 0});
        wait(16);
        events.clear();
        play(c.steps, c.between);
        EXPECT_EQ(events, c.events);
        EXPECT_FALSE(table->row(2)->isHighlighted());
    }
}

TEST_F(TableViewTest, PressHighlightsTheRowAndScrollingTakesTheHighlightAway) {
    TableRow& row = *table->row(2);
    touch(Phase::Began, {320, 250});
    // The press comes somewhere between 50 and 150 ms after the finger lands.
    wait(50);
    EXPECT_FALSE(row.isHighlighted());
    wait(100);
    EXPECT_TRUE(row.isHighlighted());
    EXPECT_EQ(events, (std::vector<std::string>{"press 2"}));

    // The finger travels 30 and then 70 in all. By then the row has lost its press with the finger
    // still down, and the later release must not add a second ending.
    touch(Phase::Moved, {320, 220});
    wait(16);
    touch(Phase::Moved, {320, 180});
    EXPECT_FALSE(row.isHighlighted());
    EXPECT_GT(table->scrollOffset().y, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"press 2", "cancelled 2"}));
    touch(Phase::Ended, {320, 180});
    wait(16);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(TableViewTest, RowsCanBeReplaced) {
    table->scrollTo({0, 1000});
    // An empty builder is accepted and gives bare rows. Three rows make 300, less than the 500 in
    // view, so nothing is left to scroll and the old offset of 1000 lies beyond the end.
    table->setRows(3, {});
    wait(16);
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->findByName("row_4"), nullptr);
    EXPECT_EQ(table->maxScrollOffset().y, 0);
    wait(1000);
    EXPECT_EQ(table->scrollOffset().y, 0);  // it sprang back into the shorter list
}

}  // namespace
}  // namespace brainlure
