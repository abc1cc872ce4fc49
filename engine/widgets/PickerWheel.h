#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/widgets/Style.h"
#include "engine/widgets/Widget.h"

namespace brainlure {

class PickerWheel;

// A control that can be turned to a value by its text (the automation driver's `pick`).
class Pickable {
public:
    virtual ~Pickable() = default;
    // Turns to `value`, as the player would; false when there is no such value.
    virtual bool pick(std::string_view value) = 0;
};

// One column of a picker wheel.
struct PickerColumnSpec {
    std::string name;  // the control name, "month"
    std::vector<std::string> values;
    std::size_t selected = 0;
    float weight = 1;  // its share of the wheel's width
};

// One turning column: its values one under the other, the selected one in the band across the
// middle. The player turns it by dragging (it glides on and settles on a row) or with the
// wheel (a row per notch), or taps a value above or below the band to turn to it. The
// selection follows the row in the band at every moment; onChanged reports the new index once
// the column has settled on a different row than the one it rested on before.
class PickerColumn final : public Node, public Pickable {
public:
    PickerColumn(PickerColumnSpec spec, Size size, int visibleRows);

    std::function<void(std::size_t index, const std::string& value)> onChanged;

    const std::vector<std::string>& values() const { return values_; }
    std::size_t selectedIndex() const;
    const std::string& selectedValue() const;
    // Selects from code, without calling onChanged; the column turns there at once.
    void select(std::size_t index);
    bool pick(std::string_view value) override;
    bool isTurning() const;

    Color textColor = style::kInk;
    FontSpec font{34, false};

    Size size() const override { return size_; }
    bool acceptsTouches() const override { return true; }
    bool onTouch(const TouchEvent& event) override;
    bool onWheel(const WheelEvent& event) override;
    void tick(TimeMs now) override;
    std::string controlText() const override { return selectedValue(); }

protected:
    void drawSelf(Painter& painter, const Rect& box, float opacity) const override;

private:
    float rowHeight() const { return size_.height / static_cast<float>(visibleRows_); }
    float lastRow() const { return static_cast<float>(values_.size()) - 1; }
    void settleOn(float row);
    void reportIfChanged();
    TimeMs now() const;

    std::vector<std::string> values_;
    Size size_;
    int visibleRows_;
    float position_ = 0;  // the row (fractional while turning) in the band
    float target_ = 0;    // the row it settles on
    bool settling_ = false;
    bool dragging_ = false;
    bool tracking_ = false;
    float startY_ = 0;
    float positionAtStart_ = 0;
    VelocityTracker velocity_;
    std::size_t reported_ = 0;
    TimeMs lastTick_ = -1;
    PickerWheel* wheel_ = nullptr;
    friend class PickerWheel;
};

// Picker wheels side by side under one band, each column a named node ("month", "day",
// "year") that the automation driver can pick a value in. Picking on the wheel itself tries
// its columns in order.
class PickerWheel final : public Widget, public Pickable {
public:
    static constexpr int kVisibleRows = 5;

    PickerWheel(Size size, std::vector<PickerColumnSpec> columns);

    // Called when the player has turned a column to a new value.
    std::function<void(PickerColumn& column, const std::string& value)> onChanged;

    std::size_t columnCount() const { return columns_.size(); }
    PickerColumn& column(std::size_t index) const { return *columns_.at(index); }
    // The column with this control name; nullptr when there is none.
    PickerColumn* column(std::string_view name) const;

    bool pick(std::string_view value) override;
    // The selected values, separated by spaces.
    std::string controlText() const override;

    Color bandColor = Color::rgb(0x2F80ED, 36);

protected:
    void layOut() override;
    void drawSelf(Painter& painter, const Rect& box, float opacity) const override;

private:
    std::vector<PickerColumn*> columns_;
    std::vector<float> weights_;
};

}  // namespace brainlure
