#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/display/Box.h"
#include "engine/display/Image.h"
#include "engine/display/Text.h"
#include "engine/widgets/Style.h"
#include "engine/widgets/Widget.h"

namespace brainlure {

// The pictures of an image button. The pressed picture may be left empty: the normal one is
// then dimmed while the button is held. A size stretches both pictures to it.
struct ButtonImages {
    std::string normal;
    std::string pressed;
    std::optional<Size> size;
};

// The look of a text button: the label alone (a header's "Done"), or on a rounded plate with
// a soft shadow when `plate` is given. A zero size fits the label with room around it.
struct ButtonLabel {
    std::string text;
    FontSpec font = style::kLabelFont;
    Color color = colors::white;
    std::optional<Color> plate;
    Size size;
    float cornerRadius = 18;
};

// A button that acts when a touch that began on it is released on it. While the touch is down
// and inside, the button shows its pressed look; a touch that leaves it shows the normal look
// again and does nothing when released outside; a cancelled touch does nothing. A disabled
// button (`enabled` false) takes no touch at all, so the touch reaches what lies beneath it.
// Scale and opacity are the plain node fields and apply to the whole button.
class Button : public Widget {
public:
    explicit Button(ButtonImages images);
    explicit Button(ButtonLabel label);

    // Runs on a release inside the button.
    std::function<void()> onRelease;
    // Runs when a touch begins on the button (optional); inside a scroll view also for a touch
    // that then turns into a scroll.
    std::function<void()> onPress;

    // Draws the button at half its opacity while it is disabled.
    bool dimsWhenDisabled = false;

    void setLabel(std::string text);
    const std::string& label() const;
    void setImages(ButtonImages images);

    bool isPressed() const { return pressed_; }

    bool acceptsTouches() const override { return true; }
    bool onTouch(const TouchEvent& event) override;
    // The label, or the normal picture's file name.
    std::string controlText() const override;

protected:
    void layOut() override;
    void renderChildren(Painter& painter, const Transform& transform, float opacity) const override;

private:
    void showPressed(bool pressed);

    ButtonImages images_;
    ButtonLabel label_;
    bool isText_ = false;
    bool pressed_ = false;
    Box* shadow_ = nullptr;
    Box* plate_ = nullptr;
    Image* normal_ = nullptr;
    Image* pressedImage_ = nullptr;
    Text* text_ = nullptr;
};

}  // namespace brainlure
