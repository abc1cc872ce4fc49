#pragma once

#include <functional>
#include <vector>

#include "engine/widgets/ScrollView.h"

namespace brainlure {

class TableView;

// What happened to a row. Press: the finger has rested on the row for a moment (the row is
// highlighted). Release: the finger let go on a pressed row. Tap: it let go on the row before
// the press came. Cancelled: a pressed row lost its touch, because the list began to scroll
// or the finger left the row. Swipes: the finger travelled sideways across the row; nothing
// else follows for that touch.
enum class RowPhase { Press, Release, Tap, Cancelled, SwipeLeft, SwipeRight };

// One row of a table: a group the width of the table and one row high, filled by the table's
// builder, in coordinates from the row's top-left corner.
class TableRow final : public Widget {
public:
    TableRow(TableView& table, int position, Size size);

    // Counted from 1, as in the row's name ("row_1").
    int position() const { return position_; }
    bool isHighlighted() const;

    bool acceptsTouches() const override { return true; }
    bool onTouch(const TouchEvent& event) override;
    void tick(TimeMs now) override;

private:
    friend class TableView;
    void setHighlighted(bool on);
    void report(RowPhase phase);

    TableView& table_;
    int position_;
    Box* highlight_ = nullptr;
    bool tracking_ = false;
    bool pressed_ = false;
    TimeMs beganAt_ = 0;
    Vec2 startPoint_;
};

// A vertically scrolling list of rows of one height, drawn by a callback that fills each row
// given its position, with touchable rows. Rows are named "row_1", "row_2", ... and scroll
// like the content of a ScrollView; when the list takes a touch over to scroll, the row under
// it reports Cancelled.
class TableView final : public ScrollView {
public:
    static constexpr TimeMs kPressDelayMs = 90;
    static constexpr float kSwipeDistance = 60;

    struct RowEvent {
        RowPhase phase;
        int position;  // counted from 1
        TableRow& row;
    };
    using RowBuilder = std::function<void(TableRow& row, int position)>;

    TableView(Size viewport, float rowHeight);

    std::function<void(const RowEvent&)> onRowEvent;
    // Drawn over a pressed row; transparent for none (a screen may draw its own on Press).
    Color highlightColor = Color::rgb(0x2F80ED, 70);

    // Replaces every row by `count` rows, each filled by `build`.
    void setRows(int count, const RowBuilder& build);
    int rowCount() const { return static_cast<int>(rows_.size()); }
    float rowHeight() const { return rowHeight_; }
    // The row at a position counted from 1; nullptr outside the rows.
    TableRow* row(int position) const;

private:
    friend class TableRow;
    void rowEvent(TableRow& row, RowPhase phase);

    float rowHeight_;
    std::vector<TableRow*> rows_;
};

}  // namespace brainlure
