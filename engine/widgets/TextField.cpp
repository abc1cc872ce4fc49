/*
 * Turns taps and edits into a caret position and a sideways scroll, and draws the result.
 * editingChanged() measures the shown text and settles scrollX_, which both the drawing and the
 * mapping of a tap to a caret then read, so it has to run after a change of size or text. Widths
 * are measured in the field's own unscaled units, and drawSelf() multiplies them by the ratio of
 * the drawn box to size_.
 */
#include "engine/widgets/TextField.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Utf8.h"
#include "engine/display/Box.h"

namespace brainlure {
namespace {

constexpr float kCaretWidth = 3;
constexpr float kRingWidth = 3;
constexpr float kUnderline = 2;
constexpr float kCaretMargin = 6;  // room kept right of the caret

}  // namespace

TextField::TextField(Size size, std::string placeholder) : size_(size) {
    setPlaceholder(std::move(placeholder));
}

void TextField::setSize(Size size) {
    size_ = size;
    editingChanged();
}

TimeMs TextField::editingTime() const {
    return context().scheduler ? context().scheduler->now() : 0;
}

// Without resources every width is 0, and caretNearest() then stays at offset 0.
float TextField::widthOf(std::string_view text) const {
    return resources() ? resources()->textWidth(text, font) : 0;
}

// Adds scrollX_ back to the tap, then measures the prefix up to each UTF-8 boundary, so the caret
// cannot land inside a character. With prefix widths 0, 10 and 22 and x = 17 the distances are 17,
// 7 and 5, so the last boundary wins; a tie keeps the earlier one.
std::size_t TextField::caretNearest(float localX) const {
    const float x = localX - (localBox().x + padding) + scrollX_;
    const std::string& value = text();
    std::size_t best = 0;
    float bestDistance = std::fabs(x);
    for (std::size_t offset = utf8::nextBoundary(value, 0); offset <= value.size();) {
        const float distance = std::fabs(widthOf(std::string_view(value).substr(0, offset)) - x);
        if (distance < bestDistance) best = offset, bestDistance = distance;
        if (offset == value.size()) break;
        offset = utf8::nextBoundary(value, offset);
    }
    return best;
}

bool TextField::onTouch(const TouchEvent& event) {
    switch (event.phase) {
        case TouchEvent::Phase::Began:
            tracking_ = true;
            return true;
        case TouchEvent::Phase::Moved:
            return true;
        case TouchEvent::Phase::Ended:
            if (tracking_ && contentBounds().contains(event.position)) {
                if (isFocused()) {
                    setCaret(caretNearest(toLocal(event.position).x));
                } else {
                    focus();
                }
            }
            tracking_ = false;
            return true;
        case TouchEvent::Phase::Cancelled:
            tracking_ = false;
            return true;
    }
    return true;
}

// With inner = 200, scrollX_ = 0 and the caret at 300, the caret passes 194 and the scroll becomes
// 106. Moving the caret back to 90 puts it left of the view, and the scroll drops to about 23,
// leaving a third of the width visible before it.
void TextField::editingChanged() {
    if (!resources()) return;
    const std::string shown = shownText();
    const float inner = std::max(0.0f, size_.width - 2 * padding);
    const float caretX = widthOf(std::string_view(shown).substr(0, shownCaret()));
    const float full = widthOf(shown);
    if (full + kCaretWidth <= inner) {
        scrollX_ = 0;
    } else if (caretX - scrollX_ > inner - kCaretMargin) {
        scrollX_ = caretX - inner + kCaretMargin;
    } else if (caretX < scrollX_) {
        scrollX_ = std::max(0.0f, caretX - inner / 3);
    }
    // After a deletion the old scroll may exceed what the shorter text needs; the clamp closes the
    // gap on the right.
    scrollX_ = std::clamp(scrollX_, 0.0f, std::max(0.0f, full + kCaretMargin - inner));
}

void TextField::drawSelf(Painter& painter, const Rect& box, float opacity) const {
    Resources* res = resources();
    if (!res || size_.width <= 0) return;
    const float scale = box.width / size_.width;
    const float radius = std::min(cornerRadius, size_.height / 2) * scale;
    if (background.a > 0) {
        painter.fillRect(box, withOpacity(background, opacity), radius);
    }
    if (isFocused()) {
        painter.strokeRect(box, withOpacity(accent, opacity), radius, kRingWidth * scale);
    }

    const Rect inner{box.x + padding * scale, box.y, box.width - 2 * padding * scale, box.height};
    FontSpec drawn = font;
    drawn.size *= scale;
    const float lineHeight = res->lineHeight(font) * scale;
    const float top = box.centre().y - lineHeight / 2;
    const float left = inner.x - scrollX_ * scale;
    auto xAt = [&](std::string_view shown, std::size_t offset) {
        return left + res->textWidth(shown.substr(0, offset), font) * scale;
    };

    // The background and ring are drawn before the clip, which would cut them at the padding.
    painter.pushClip(inner);
    const std::string shown = shownText();
    if (shown.empty()) {
        painter.drawText(placeholder(), drawn, placeholderColor, {inner.x, top}, opacity);
    } else {
        painter.drawText(shown, drawn, textColor, {left, top}, opacity);
    }
    if (!composition().empty()) {
        const auto [from, to] = compositionRange();
        const float x0 = xAt(shown, from);
        const float x1 = xAt(shown, to);
        painter.fillRect({x0, top + lineHeight * 0.92f, x1 - x0, kUnderline * scale},
                         withOpacity(textColor, opacity), 0);
    }
    if (caretLit(editingTime())) {
        painter.fillRect({xAt(shown, shownCaret()), top + lineHeight * 0.1f, kCaretWidth * scale,
                          lineHeight * 0.8f},
                         withOpacity(accent, opacity), kCaretWidth * scale / 2);
    }
    painter.popClip();
}

}  // namespace brainlure
