/*
 * Turns columns of values by one number per column, the fractional row in the band, from which
 * both the selection and the drawing follow. Touches and wheel notches set that row or choose a
 * target; tick() then eases towards the target and reports a change on arrival. Selecting or
 * picking from code jumps there without easing. The wheel shares its width among the columns by
 * weight and draws the band they have in common.
 */
#include "engine/widgets/PickerWheel.h"

#include <algorithm>
#include <cmath>

#include "engine/display/Box.h"

namespace brainlure {
namespace {

constexpr float kOverTurn = 0.45f;    // rows a drag may pull past the first or last value
constexpr float kSettleMs = 60;       // the gap to the row settled on shrinks this fast
constexpr float kProjectionMs = 160;  // how far a flick carries on: its speed times this
constexpr float kSettled = 0.01f;
constexpr float kBandRadius = 14;

}  // namespace

PickerColumn::PickerColumn(PickerColumnSpec spec, Size size, int visibleRows)
    : values_(std::move(spec.values)), size_(size), visibleRows_(std::max(visibleRows, 1)) {
    setName(std::move(spec.name));
    anchor = {0, 0};
    // One empty value stands in for an empty list, so lastRow() is at least 0 and selectedValue()
    // has an element to return.
    if (values_.empty()) values_.emplace_back();
    select(std::min(spec.selected, values_.size() - 1));
}

TimeMs PickerColumn::now() const {
    return context().scheduler ? context().scheduler->now() : 0;
}

std::size_t PickerColumn::selectedIndex() const {
    // The clamp matters while a drag pulls past an end, where the position lies outside the rows.
    const float row = std::clamp(std::round(position_), 0.0f, lastRow());
    return static_cast<std::size_t>(row);
}

const std::string& PickerColumn::selectedValue() const {
    return values_[selectedIndex()];
}

void PickerColumn::select(std::size_t index) {
    index = std::min(index, values_.size() - 1);
    position_ = target_ = static_cast<float>(index);
    settling_ = dragging_ = tracking_ = false;
    // Counting the index as already reported is what keeps a selection from code silent.
    reported_ = index;
}

bool PickerColumn::pick(std::string_view value) {
    const auto it = std::find(values_.begin(), values_.end(), value);
    if (it == values_.end()) return false;
    const auto index = static_cast<std::size_t>(it - values_.begin());
    position_ = target_ = static_cast<float>(index);
    settling_ = dragging_ = tracking_ = false;
    // Unlike select(), this leaves `reported_` to the comparison, so the handlers run at once if
    // the row is a new one.
    reportIfChanged();
    return true;
}

bool PickerColumn::isTurning() const {
    return dragging_ || settling_;
}

void PickerColumn::settleOn(float row) {
    // Sets the goal only; tick() does the moving. A row already reached still goes through tick(),
    // which ends the turn and reports.
    target_ = std::clamp(std::round(row), 0.0f, lastRow());
    settling_ = true;
}

void PickerColumn::reportIfChanged() {
    const std::size_t index = selectedIndex();
    if (index == reported_) return;
    // Stored before the handlers run, so a handler that selects or picks again is compared with
    // this row, not the old one. The column's own handler comes before the wheel's.
    reported_ = index;
    if (onChanged) onChanged(index, values_[index]);
    if (wheel_ && wheel_->onChanged) wheel_->onChanged(*this, values_[index]);
}

bool PickerColumn::onTouch(const TouchEvent& event) {
    const Vec2 local = toLocal(event.position);
    switch (event.phase) {
        case TouchEvent::Phase::Began:
            tracking_ = true;
            dragging_ = false;
            // A finger put on a settling column stops it where it is.
            settling_ = false;
            startY_ = local.y;
            positionAtStart_ = position_;
            velocity_.reset(now(), local);
            return true;
        case TouchEvent::Phase::Moved:
            if (!tracking_) return true;
            velocity_.add(now(), local);
            if (!dragging_ && std::fabs(local.y - startY_) >= style::kDragThreshold) {
                dragging_ = true;
                // The drag is measured from here, so the rows do not jump by the threshold.
                startY_ = local.y;
            }
            if (dragging_) {
                // Moving the finger down brings earlier rows: with rows 40 high, 60 units down
                // from row 3 gives 1.5.
                position_ = std::clamp(positionAtStart_ - (local.y - startY_) / rowHeight(),
                                       -kOverTurn, lastRow() + kOverTurn);
            }
            return true;
        case TouchEvent::Phase::Ended:
            if (!tracking_) return true;
            tracking_ = false;
            if (dragging_) {
                dragging_ = false;
                velocity_.add(now(), local);
                const float rowsPerMs = -velocity_.velocity().y / rowHeight();
                // A flick is settled by where it would carry: at rows 40 high, 0.5 units per ms
                // upwards is 0.0125 rows per ms, which over 160 ms adds 2 rows.
                settleOn(position_ + rowsPerMs * kProjectionMs);
            } else {
                // A tap on a value above or below the band turns to it.
                const float rows = (local.y - localBox().centre().y) / rowHeight();
                // In a column 200 high with 5 rows, a tap at y 150 lies 1.25 rows below the middle
                // and turns it by 1.
                settleOn(position_ + std::round(rows));
            }
            return true;
        case TouchEvent::Phase::Cancelled:
            tracking_ = false;
            dragging_ = false;
            // Without this a cancelled drag would leave the column between two rows.
            settleOn(position_);
            return true;
    }
    return true;
}

bool PickerColumn::onWheel(const WheelEvent& event) {
    if (event.delta.y == 0) return false;
    // Counting from the target lets quick notches add up: while settling on row 4 the next notch
    // aims at 5, even if row 3 is still passing.
    const float from = settling_ ? target_ : std::round(position_);
    const float to = std::clamp(from + (event.delta.y > 0 ? 1.0f : -1.0f), 0.0f, lastRow());
    // At an end and at rest the notch is declined.
    if (to == from && !settling_) return false;
    settleOn(to);
    return true;
}

void PickerColumn::tick(TimeMs now) {
    // The first tick counts as 0 ms and a long gap as 100 ms. The time is noted at rest too, so a
    // new turn does not start with the whole idle time.
    const TimeMs elapsed = lastTick_ < 0 ? 0 : std::clamp<TimeMs>(now - lastTick_, 0, 100);
    lastTick_ = now;
    if (!settling_) return;
    // The gap shrinks by a share that depends on the time passed, not on the frame rate: 16 ms
    // closes about 23%, so 2 rows become 1.53.
    position_ += (target_ - position_) * (1 - std::exp(-static_cast<float>(elapsed) / kSettleMs));
    if (std::fabs(target_ - position_) < kSettled) {
        // The curve alone would not quite arrive, so the last hundredth of a row is skipped; only
        // then is the selection reported.
        position_ = target_;
        settling_ = false;
        reportIfChanged();
    }
}

void PickerColumn::drawSelf(Painter& painter, const Rect& box, float opacity) const {
    Resources* res = resources();
    if (!res || size_.height <= 0) return;
    const float scale = box.height / size_.height;
    const float rowH = rowHeight() * scale;
    FontSpec drawn = font;
    drawn.size *= scale;
    const float lineHeight = res->lineHeight(font) * scale;
    const float half = static_cast<float>(visibleRows_) / 2;

    painter.pushClip(box);
    // One row more than fits on each side, so rows sliding in are drawn in part and cut by the
    // clip. At position 4 with 5 visible rows this is 0 to 8, as far as values exist.
    const int first = std::max(0, static_cast<int>(std::floor(position_ - half - 1)));
    const int last =
        std::min(static_cast<int>(lastRow()), static_cast<int>(std::ceil(position_ + half + 1)));
    for (int i = first; i <= last; ++i) {
        const float distance = static_cast<float>(i) - position_;
        const float centreY = box.centre().y + distance * rowH;
        // Rows 1 and 2 away from the band are drawn at 0.68 and 0.36 of the opacity, and those
        // farther off at no less than 0.15.
        const float fade = std::max(0.15f, 1 - std::fabs(distance) * 0.32f);
        const std::string& value = values_[static_cast<std::size_t>(i)];
        const float width = res->textWidth(value, font) * scale;
        painter.drawText(value, drawn, textColor,
                         {box.centre().x - width / 2, centreY - lineHeight / 2}, opacity * fade);
    }
    painter.popClip();
}

PickerWheel::PickerWheel(Size size, std::vector<PickerColumnSpec> columns) {
    groupSize = size;
    float total = 0;
    for (const auto& spec : columns) total += std::max(spec.weight, 0.0f);
    // Keeps the division below defined when no column has a positive weight.
    if (total <= 0) total = 1;
    for (auto& spec : columns) {
        const float width = size.width * std::max(spec.weight, 0.0f) / total;
        // Stored as widths in units, not as shares, and layOut() adds them up as such: weights 1,
        // 1 and 2 in 320 units give 80, 80 and 160.
        weights_.push_back(width);
        auto& column = add<PickerColumn>(std::move(spec), Size{width, size.height}, kVisibleRows);
        column.wheel_ = this;
        columns_.push_back(&column);
    }
    layOut();
}

void PickerWheel::layOut() {
    float x = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        columns_[i]->moveTo(x, 0);
        x += weights_[i];
    }
}

PickerColumn* PickerWheel::column(std::string_view name) const {
    for (PickerColumn* column : columns_) {
        if (column->name() == name) return column;
    }
    return nullptr;
}

bool PickerWheel::pick(std::string_view value) {
    for (PickerColumn* column : columns_) {
        // A value found in several columns turns the first of them and leaves the others alone.
        if (column->pick(value)) return true;
    }
    return false;
}

std::string PickerWheel::controlText() const {
    std::string text;
    for (const PickerColumn* column : columns_) {
        if (!text.empty()) text += ' ';
        text += column->selectedValue();
    }
    return text;
}

void PickerWheel::drawSelf(Painter& painter, const Rect& box, float opacity) const {
    if (groupSize.height <= 0) return;
    const float scale = box.height / groupSize.height;
    // Equals a column's row height, since the columns have the wheel's full height and the same
    // number of rows.
    const float rowH = box.height / static_cast<float>(kVisibleRows);
    const Rect band{box.x, box.centre().y - rowH / 2, box.width, rowH};
    painter.fillRect(band, withOpacity(bandColor, opacity), kBandRadius * scale);
}

}  // namespace brainlure
