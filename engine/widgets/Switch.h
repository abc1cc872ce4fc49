#pragma once

#include <functional>

#include "engine/display/Node.h"
#include "engine/widgets/Style.h"

namespace brainlure {

// An on/off switch: a rounded track with a round knob that slides to the right when on. The
// player flips it by a tap or by dragging the knob across; the handler hears only those flips.
// Setting the state from code moves the knob without calling the handler.
class Switch : public Node {
public:
    static constexpr Size kSize{102, 62};
    static constexpr TimeMs kFlipMs = 160;

    explicit Switch(bool on = false) : on_(on), knob_(on ? 1.0f : 0.0f) {}

    // Called with the new state after the player flipped it.
    std::function<void(bool on)> onChanged;
    Color accent = style::kAccent;

    bool isOn() const { return on_; }
    // Sets the state without calling the handler; animated, the knob slides over kFlipMs.
    void setOn(bool on, bool animated = false);

    Size size() const override { return kSize; }
    bool acceptsTouches() const override { return true; }
    bool onTouch(const TouchEvent& event) override;
    void tick(TimeMs now) override;
    std::string controlText() const override { return on_ ? "on" : "off"; }

    // How far the knob is across, 0 (off) to 1 (on); for drawing and tests.
    float knobPosition() const { return knob_; }

protected:
    void drawSelf(Painter& painter, const Rect& box, float opacity) const override;

private:
    void flipTo(bool on);
    float knobTravel() const;

    bool on_;
    float knob_;
    bool dragging_ = false;
    bool tracking_ = false;
    float touchStartX_ = 0;
    float knobAtStart_ = 0;
    TimeMs lastTick_ = -1;
};

}  // namespace brainlure
