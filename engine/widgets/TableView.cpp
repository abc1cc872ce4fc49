/*
 * Builds a column of equally high rows and turns the touches on them into row events. Each row
 * follows its own touch from Began until tracking_ is cleared, with tick adding the Press that
 * only time can bring. Events go through TableRow::report and TableView::rowEvent to onRowEvent.
 */
#include "engine/widgets/TableView.h"

#include <cmath>
#include <string>

namespace brainlure {

TableRow::TableRow(TableView& table, int position, Size size) : table_(table), position_(position) {
    groupSize = size;
    anchor = {0, 0};
    setName("row_" + std::to_string(position));
    highlight_ = &add<Box>(size, table.highlightColor);
    highlight_->anchor = {0, 0};
    highlight_->visible = false;
}

bool TableRow::isHighlighted() const {
    return highlight_->visible;
}

void TableRow::setHighlighted(bool on) {
    // The colour is read anew each time, so a changed highlightColor shows at the next press. With
    // alpha 0 the box stays hidden, and isHighlighted() is false even for a pressed row.
    highlight_->fill = table_.highlightColor;
    highlight_->visible = on && table_.highlightColor.a > 0;
    // The highlight lies over whatever the builder drew.
    if (on) bringToFront(*highlight_);
}

void TableRow::report(RowPhase phase) {
    table_.rowEvent(*this, phase);
}

bool TableRow::onTouch(const TouchEvent& event) {
    switch (event.phase) {
        case TouchEvent::Phase::Began:
            tracking_ = true;
            pressed_ = false;
            beganAt_ = now();
            startPoint_ = event.position;
            return true;
        case TouchEvent::Phase::Moved: {
            if (!tracking_) return true;
            const Vec2 travel = event.position - startPoint_;
            // Travel counts from where the touch began and must be mostly sideways: (60, 25) is a
            // swipe because 60 > 50, (60, 30) is not. This is tested before the bounds, so a swipe
            // may end outside the row.
            if (std::fabs(travel.x) >= TableView::kSwipeDistance &&
                std::fabs(travel.x) > 2 * std::fabs(travel.y)) {
                // Ends the gesture here: later moves and the Ended of this touch find tracking_
                // false and report nothing.
                tracking_ = false;
                const bool wasPressed = pressed_;
                pressed_ = false;
                setHighlighted(false);
                if (wasPressed) report(RowPhase::Cancelled);
                report(travel.x < 0 ? RowPhase::SwipeLeft : RowPhase::SwipeRight);
            } else if (!contentBounds().contains(event.position)) {
                tracking_ = false;
                setHighlighted(false);
                if (pressed_) report(RowPhase::Cancelled);
                pressed_ = false;
            }
            return true;
        }
        case TouchEvent::Phase::Ended: {
            if (!tracking_) return true;
            tracking_ = false;
            setHighlighted(false);
            const bool wasPressed = pressed_;
            pressed_ = false;
            report(wasPressed ? RowPhase::Release : RowPhase::Tap);
            return true;
        }
        case TouchEvent::Phase::Cancelled:
            if (!tracking_) return true;
            tracking_ = false;
            setHighlighted(false);
            if (pressed_) report(RowPhase::Cancelled);
            pressed_ = false;
            return true;
    }
    return true;
}

void TableRow::tick(TimeMs now) {
    // The press comes with the first tick at least 90 ms after the touch began. A finger lifted
    // before that tick gives Tap, a later one Release.
    if (tracking_ && !pressed_ && now - beganAt_ >= TableView::kPressDelayMs) {
        pressed_ = true;
        setHighlighted(true);
        report(RowPhase::Press);
    }
    Widget::tick(now);
}

TableView::TableView(Size viewport, float rowHeight)
    : ScrollView(viewport, ScrollAxes::Vertical), rowHeight_(rowHeight) {}

void TableView::setRows(int count, const RowBuilder& build) {
    // rows_ holds plain pointers to the rows in content(), so both are emptied together. Pointers
    // got from row() earlier must not be used after this.
    content().removeAll();
    rows_.clear();
    const Size size{viewport().width, rowHeight_};
    for (int position = 1; position <= count; ++position) {
        auto& row = add<TableRow>(*this, position, size);
        row.moveTo(0, rowHeight_ * static_cast<float>(position - 1));
        // The row is not in rows_ yet, so row(position) still gives nullptr for it inside the
        // builder.
        if (build) build(row, position);
        rows_.push_back(&row);
    }
    // A fixed size keeps anything a builder places beyond its row from lengthening the scroll
    // range.
    setContentSize(Size{size.width, rowHeight_ * static_cast<float>(count)});
}

TableRow* TableView::row(int position) const {
    if (position < 1 || position > rowCount()) return nullptr;
    return rows_[static_cast<std::size_t>(position - 1)];
}

void TableView::rowEvent(TableRow& row, RowPhase phase) {
    if (onRowEvent) onRowEvent(RowEvent{phase, row.position(), row});
}

}  // namespace brainlure
