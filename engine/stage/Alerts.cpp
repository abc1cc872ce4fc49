/*
 * Shows modal message boxes one at a time from a queue: the alert at the front is the one on
 * display, and the layer holds its veil and card. show() builds the card only when nothing was
 * waiting before it. A touch, a label or the Return key all end in pressIndex(), which drops the
 * front alert, empties the layer and builds the next. Nodes are made afresh from the queue and the
 * layout on each build, so a change of layout just repeats it.
 */
#include "engine/stage/Alerts.h"

#include <algorithm>

#include "engine/display/Box.h"
#include "engine/display/Text.h"
#include "engine/stage/Layout.h"

namespace brainlure {
namespace {

constexpr Color kVeil = Color::rgb(0x000000, 110);
constexpr Color kCard = Color::rgb(0xF8F8FA);
constexpr Color kTitle = Color::rgb(0x16161A);
constexpr Color kMessage = Color::rgb(0x3A3A44);
constexpr Color kHairline = Color::rgb(0xD5D5DC);
constexpr Color kButtonText = Color::rgb(0x1A73E8);
constexpr Color kPressed = Color::rgb(0xE4E4EA);

constexpr float kPadding = 34;
constexpr float kButtonHeight = 92;
constexpr float kLabelMargin = 16;
constexpr float kLabelLineHeight = 44;

// Swallows every touch that reaches it: nothing beneath an alert can be touched.
class Veil final : public Box {
public:
    using Box::Box;
    bool acceptsTouches() const override { return true; }
    bool onTouch(const TouchEvent&) override { return true; }
};

// One button of an alert box: acts on a release inside it.
class AlertButton final : public Group {
public:
    AlertButton(Size size, const std::string& label, std::size_t position, bool emphasised,
                std::function<void()> action)
        : action_(std::move(action)) {
        groupSize = size;
        anchor = {0, 0};
        // Added before the label so that it lies beneath it, and hidden until a touch begins.
        highlight_ = &add<Box>(size, kPressed);
        highlight_->anchor = {0, 0};
        highlight_->visible = false;
        auto& text = add<Text>(label, FontSpec{30, emphasised}, kButtonText);
        // A long label ("ADD QUESTIONS" beside "OK") is drawn smaller, on one line, rather than
        // run over the card's edge or the button beside it.
        text.fitInto({size.width - 2 * kLabelMargin, kLabelLineHeight}, 16);
        text.moveTo(size.width / 2, size.height / 2);
        // Positions count from 1, so the first label is "label_1". The button itself is named by
        // its text, which controlText() returns.
        text.setName("label_" + std::to_string(position));
        setName(label);
    }

    bool acceptsTouches() const override { return true; }

    bool onTouch(const TouchEvent& event) override {
        const bool inside = contentBounds().contains(event.position);
        switch (event.phase) {
            case TouchEvent::Phase::Began:
                highlight_->visible = true;
                // Taking the touch here makes the stage send this button the rest of it, even once
                // the finger has left its bounds.
                return true;
            case TouchEvent::Phase::Moved:
                highlight_->visible = inside;
                return true;
            case TouchEvent::Phase::Ended:
                highlight_->visible = false;
                // The highlight is already off, because the action empties the layer that holds
                // this button. A release outside does nothing.
                if (inside) action_();
                return true;
            case TouchEvent::Phase::Cancelled:
                highlight_->visible = false;
                return true;
        }
        return true;
    }

    std::string controlText() const override { return name(); }

private:
    Box* highlight_ = nullptr;
    std::function<void()> action_;
};

}  // namespace

Alerts::Alerts(Group& layer, const Layout& layout) : layer_(layer), layout_(layout) {}

void Alerts::show(Alert alert) {
    // An alert closes only through one of its buttons, so it needs at least one; present() also
    // divides the card's width by their number.
    if (alert.buttons.empty()) alert.buttons.push_back("OK");
    queue_.push_back(std::move(alert));
    if (queue_.size() == 1) present();
}

bool Alerts::press(std::string_view label) {
    if (queue_.empty()) return false;
    const auto& buttons = queue_.front().buttons;
    // The label must match exactly; of two equal labels the first is pressed.
    const auto it = std::find(buttons.begin(), buttons.end(), label);
    if (it == buttons.end()) return false;
    return pressIndex(static_cast<std::size_t>(it - buttons.begin()));
}

bool Alerts::pressIndex(std::size_t index) {
    if (queue_.empty() || index >= queue_.front().buttons.size()) return false;
    // Moved out before the pop, so that its labels and callback are still there for the calls
    // below.
    Alert closed = std::move(queue_.front());
    queue_.pop_front();
    layer_.removeAll();
    if (listener_) listener_->alertClosed(closed, closed.buttons[index]);
    // The next alert comes to the front before the callback runs, so an alert that the callback
    // shows waits behind those already queued.
    if (!queue_.empty()) present();
    if (closed.onClose) closed.onClose(index);
    return true;
}

bool Alerts::onKey(const KeyEvent& event) {
    if (queue_.empty()) return false;
    if (event.key == Key::Return && !event.down && queue_.front().buttons.size() == 1) {
        pressIndex(0);
    }
    // Reported as handled even when nothing closed, which keeps the key from the screen beneath.
    return true;
}

void Alerts::clear() {
    queue_.clear();
    layer_.removeAll();
}

void Alerts::relayout() {
    if (queue_.empty()) return;
    // The queue is untouched, so the same alert is built again and the listener gets another
    // alertShown for it.
    layer_.removeAll();
    present();
}

void Alerts::present() {
    const Alert& alert = queue_.front();
    const float width = layout_.visibleWidth();
    const float height = layout_.visibleHeight();

    auto& veil = layer_.add<Veil>(Size{width, height}, kVeil);
    veil.anchor = {0, 0};

    // A visible width of 640 gives a card 512 wide and, with 34 on either side, 444 for the text.
    const float cardWidth = std::min(width * 0.8f, 520.0f);
    const float textWidth = cardWidth - 2 * kPadding;

    auto& card = layer_.add<Group>();
    // The background has to go in first to lie beneath the text, but its height is known only
    // after the text has wrapped, so it starts at 0 and is set at the end.
    auto& background = card.add<Box>(Size{cardWidth, 0}, kCard, 26);
    background.anchor = {0, 0};
    background.setName("card");

    float y = kPadding;
    auto& title = card.add<Text>(alert.title, FontSpec{32, true}, kTitle);
    title.setWrapWidth(textWidth);
    title.anchor = {0.5f, 0};
    title.moveTo(cardWidth / 2, y);
    y += title.size().height + 14;

    auto& message = card.add<Text>(alert.message, FontSpec{27, false}, kMessage);
    message.setWrapWidth(textWidth);
    message.anchor = {0.5f, 0};
    message.moveTo(cardWidth / 2, y);
    y += message.size().height + kPadding;

    auto& rule = card.add<Box>(Size{cardWidth, 2}, kHairline);
    rule.anchor = {0, 0};
    rule.moveTo(0, y);
    y += 2;

    const std::size_t count = alert.buttons.size();
    // Two buttons on a card of 512 get 256 each, which leaves 224 for a label. The last button is
    // the emphasised one.
    const float buttonWidth = cardWidth / static_cast<float>(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto& button = card.add<AlertButton>(Size{buttonWidth, kButtonHeight}, alert.buttons[i],
                                             i + 1, i + 1 == count, [this, i] { pressIndex(i); });
        button.moveTo(buttonWidth * static_cast<float>(i), y);
        if (i > 0) {
            auto& divider = card.add<Box>(Size{2, kButtonHeight}, kHairline);
            divider.anchor = {0, 0};
            // Centred on the boundary: between two buttons that meet at 256 the line covers 255 to
            // 257.
            divider.moveTo(buttonWidth * static_cast<float>(i) - 1, y);
        }
    }
    y += kButtonHeight;

    background.boxSize.height = y;
    card.clip = Rect{0, 0, cardWidth, y};
    card.moveTo((width - cardWidth) / 2, (height - y) / 2);

    if (listener_) listener_->alertShown(alert);
}

}  // namespace brainlure
