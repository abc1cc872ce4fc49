/*
 * Draws and runs a button in one of two forms, chosen by the constructor: a pair of images, or a
 * text on an optional plate with a shadow. layOut sizes and places the parts and ends in
 * showPressed, which sets the pressed or normal look. Touches change the look through showPressed
 * too, and call onPress and onRelease.
 */
#include "engine/widgets/Button.h"

#include <algorithm>

namespace brainlure {
namespace {

constexpr float kLabelPaddingX = 28;
constexpr float kLabelPaddingY = 14;
constexpr float kMinimumHeight = 60;  // a comfortable target for a finger
constexpr float kPressedLabelOpacity = 0.45f;
constexpr float kPressedImageOpacity = 0.7f;
constexpr float kPressedPlateDarkening = 0.18f;
constexpr float kDisabledOpacity = 0.5f;

}  // namespace

Button::Button(ButtonImages images) : images_(std::move(images)) {
    normal_ = &add<Image>(images_.normal);
    pressedImage_ = &add<Image>(images_.pressed);
    pressedImage_->visible = false;
}

Button::Button(ButtonLabel label) : label_(std::move(label)), isText_(true) {
    shadow_ = &add<Box>();
    plate_ = &add<Box>();
    text_ = &add<Text>(label_.text, label_.font, label_.color);
}

void Button::setLabel(std::string text) {
    label_.text = std::move(text);
    if (text_) text_->setText(label_.text);
    layOut();
}

const std::string& Button::label() const {
    return label_.text;
}

void Button::setImages(ButtonImages images) {
    // A text button has no image nodes to change.
    if (isText_) return;
    images_ = std::move(images);
    normal_->setFile(images_.normal);
    pressedImage_->setFile(images_.pressed);
    layOut();
}

void Button::layOut() {
    if (isText_) {
        const Size textSize = text_->size();
        Size box = label_.size;
        // A width or height of zero or less is fitted to the text: a text of 100 by 20 gives 156
        // by 60, since 20 + 28 is below the minimum height. A height given by the label is not
        // raised to that minimum.
        if (box.width <= 0) box.width = textSize.width + 2 * kLabelPaddingX;
        if (box.height <= 0) {
            box.height = std::max(textSize.height + 2 * kLabelPaddingY, kMinimumHeight);
        }
        groupSize = box;
        text_->moveTo(box.width / 2, box.height / 2);
        // Capped at half the height, a radius of 40 on a box 60 high becomes 30.
        const float radius = std::min(label_.cornerRadius, box.height / 2);
        for (Box* shape : {shadow_, plate_}) {
            shape->anchor = {0, 0};
            shape->boxSize = box;
            shape->cornerRadius = radius;
            shape->visible = label_.plate.has_value();
        }
        shadow_->fill = style::kShadow;
        shadow_->moveTo(0, style::kShadowDrop);
        if (label_.plate) plate_->fill = *label_.plate;
    } else {
        for (Image* image : {normal_, pressedImage_}) {
            if (images_.size) image->stretchTo(*images_.size);
        }
        // Without a set size the normal image decides, and the pressed one is centred in the same
        // box.
        groupSize = images_.size ? *images_.size : normal_->size();
        for (Image* image : {normal_, pressedImage_}) {
            image->moveTo(groupSize.width / 2, groupSize.height / 2);
        }
    }
    // The plate's fill was just reset to its unpressed colour, so a button laid out while held
    // needs its pressed look put back.
    showPressed(pressed_);
}

void Button::showPressed(bool pressed) {
    pressed_ = pressed;
    if (isText_) {
        if (label_.plate) {
            plate_->fill =
                pressed ? style::darker(*label_.plate, kPressedPlateDarkening) : *label_.plate;
            text_->opacity = 1;
        } else {
            text_->opacity = pressed ? kPressedLabelOpacity : 1;
        }
        return;
    }
    // With no pressed image, the normal one stays visible and is dimmed instead.
    const bool hasPressedImage = !images_.pressed.empty();
    pressedImage_->visible = pressed && hasPressedImage;
    normal_->visible = !(pressed && hasPressedImage);
    normal_->opacity = pressed && !hasPressedImage ? kPressedImageOpacity : 1;
}

bool Button::onTouch(const TouchEvent& event) {
    const bool inside = contentBounds().contains(event.position);
    switch (event.phase) {
        case TouchEvent::Phase::Began:
            showPressed(true);
            if (onPress) onPress();
            break;
        case TouchEvent::Phase::Moved:
            // Sliding off the button lifts it and sliding back presses it again, without another
            // onPress.
            if (inside != pressed_) showPressed(inside);
            break;
        case TouchEvent::Phase::Ended:
            showPressed(false);
            // A button disabled while it was held does not act.
            if (inside && isEnabledInTree() && onRelease) onRelease();
            break;
        case TouchEvent::Phase::Cancelled:
            // A cancelled touch restores the look and does not call onRelease.
            showPressed(false);
            break;
    }
    return true;
}

std::string Button::controlText() const {
    return isText_ ? label_.text : images_.normal;
}

void Button::renderChildren(Painter& painter, const Transform& transform, float opacity) const {
    // Looks at the button's own flag alone; a disabled parent does not dim it here.
    const bool dimmed = dimsWhenDisabled && !enabled;
    Widget::renderChildren(painter, transform, dimmed ? opacity * kDisabledOpacity : opacity);
}

}  // namespace brainlure
