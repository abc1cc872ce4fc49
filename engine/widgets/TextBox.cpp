/*
 * Shows wrapped text in a scrolling area and, when editable, places a caret in it by tap.
 * editingChanged is the centre: it wraps the shown text into lines_, sizes the body and the scroll
 * range from them, and brings the caret's line into view. Drawing and taps both read shown_ and
 * lines_, whose byte offsets belong together, so they rely on the last wrap being current.
 */
#include "engine/widgets/TextBox.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Utf8.h"
#include "engine/display/Text.h"

namespace brainlure {
namespace {

// These sizes are in the box's own units; the drawing code multiplies them by the current scale.
constexpr float kCaretWidth = 3;
constexpr float kRingWidth = 3;
constexpr float kUnderline = 2;
constexpr float kCornerRadius = 16;

}  // namespace

// The text itself, inside the scrolling content; drawn by the box.
class TextBox::Body final : public Node {
public:
    explicit Body(TextBox& box) : box_(box) { anchor = {0, 0}; }
    // Set by editingChanged. drawBody divides by its width to find the drawing scale.
    Size bodySize;
    Size size() const override { return bodySize; }

protected:
    void drawSelf(Painter& painter, const Rect& box, float opacity) const override {
        box_.drawBody(painter, box, opacity);
    }

private:
    TextBox& box_;
};

TextBox::TextBox(Size size, bool editable) : ScrollView(size), editable_(editable) {
    body_ = &add<Body>(*this);
    setBackground(style::kSurface, kCornerRadius);
    setScrollBarColor(Color::rgb(0x000000, 90));
}

void TextBox::layOut() {
    ScrollView::layOut();
    editingChanged();  // the sizes of the text are known from here on
}

void TextBox::setEditable(bool editable) {
    editable_ = editable;
    // Focus is given up too, since a box that is not editable refuses keys and taps.
    if (!editable) blur();
}

void TextBox::focus() {
    if (editable_) requestFocus(context().stage);
}

float TextBox::lineHeight() const {
    // Zero without resources, as is measure(); callers that divide by the line height must check
    // for it.
    return resources() ? resources()->lineHeight(font) : 0;
}

float TextBox::measure(std::string_view text) const {
    return resources() ? resources()->textWidth(text, font) : 0;
}

std::vector<std::string> TextBox::lines() const {
    std::vector<std::string> out;
    for (const Line& line : lines_) out.push_back(shown_.substr(line.start, line.end - line.start));
    return out;
}

// Each line is a piece of the shown text; finding the pieces in order gives their offsets,
// which the caret and the taps need.
void TextBox::wrap() {
    shown_ = shownText();
    lines_.clear();
    // Stays positive even when the padding takes up the whole viewport.
    const float width = std::max(1.0f, viewport().width - 2 * padding);
    auto measureText = [this](std::string_view text) { return measure(text); };
    std::size_t paragraphStart = 0;
    for (;;) {
        // find gives npos when no line break is left; min turns that into the end of the text.
        const std::size_t paragraphEnd = std::min(shown_.find('\n', paragraphStart), shown_.size());
        const std::string_view paragraph =
            std::string_view(shown_).substr(paragraphStart, paragraphEnd - paragraphStart);
        std::size_t cursor = 0;
        for (const std::string& piece : wrapText(paragraph, width, measureText)) {
            const std::size_t at = paragraph.find(piece, cursor);
            const std::size_t start = at == std::string_view::npos ? cursor : at;
            lines_.push_back({paragraphStart + start, paragraphStart + start + piece.size()});
            cursor = start + piece.size();
        }
        // Text that ends in a line break goes round once more with an empty last paragraph,
        // because the break itself lies before the end.
        if (paragraphEnd >= shown_.size()) break;
        paragraphStart = paragraphEnd + 1;
    }
    // Empty text still gets one line, so that the caret has a place to be drawn.
    if (lines_.empty()) lines_.push_back({0, 0});
}

std::size_t TextBox::lineOf(std::size_t offset) const {
    std::size_t index = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].start <= offset) index = i;
    }
    return index;
}

void TextBox::editingChanged() {
    // Nothing can be measured yet; layOut calls this again.
    if (!resources()) return;
    wrap();
    const float lh = lineHeight();
    body_->bodySize = {viewport().width, static_cast<float>(lines_.size()) * lh + 2 * padding};
    // Must come before the scrolling below: scrollTo holds the offset inside the range, so a caret
    // on a newly added last line would be out of reach with the old size.
    setContentSize(body_->bodySize);
    if (!isFocused()) return;
    // Keep the caret's line in view.
    const float caretTop = padding + static_cast<float>(lineOf(shownCaret())) * lh;
    const Vec2 offset = scrollOffset();
    // Scrolls just far enough to show the line and its padding. With line height 40, padding 10
    // and a viewport 100 high, line index 3 has its top at 130 and needs 180, so the offset
    // becomes 80.
    if (caretTop - padding < offset.y) {
        scrollTo({offset.x, caretTop - padding});
    } else if (caretTop + lh + padding > offset.y + viewport().height) {
        scrollTo({offset.x, caretTop + lh + padding - viewport().height});
    }
}

void TextBox::tapped(Vec2 contentPoint) {
    if (!editable_) return;
    // The first tap only takes focus; the caret moves with taps after that.
    if (!isFocused()) {
        focus();
        return;
    }
    // Offsets found below count in shown_ and go to setCaret as they are, so taps are ignored
    // while a composition is open.
    if (!composition().empty() || lines_.empty()) return;
    const float lh = lineHeight();
    if (lh <= 0) return;
    // Taps above or below the text go to the first or last line. The clamp comes before the cast
    // because a negative float cannot be converted to an unsigned index.
    const auto row = static_cast<std::size_t>(std::clamp(
        std::floor((contentPoint.y - padding) / lh), 0.0f, static_cast<float>(lines_.size() - 1)));
    const Line& line = lines_[row];
    const std::string_view piece =
        std::string_view(shown_).substr(line.start, line.end - line.start);
    const float lineWidth = measure(piece);
    const float width = viewport().width - 2 * padding;
    // Must match lineLeft in drawBody, or taps would land beside the letters they aim at.
    float left = padding;
    if (align == TextAlign::Centre) left += (width - lineWidth) / 2;
    if (align == TextAlign::Right) left += width - lineWidth;
    const float x = contentPoint.x - left;
    std::size_t best = 0;
    float bestDistance = std::fabs(x);
    for (std::size_t offset = 0; offset < piece.size();) {
        // Steps by whole UTF-8 characters, so the caret cannot land inside one. With boundaries at
        // 0, 12 and 20, a tap at x = 15 is 3 away from the second and picks it; a tie keeps the
        // earlier one.
        offset = utf8::nextBoundary(piece, offset);
        const float distance = std::fabs(measure(piece.substr(0, offset)) - x);
        if (distance < bestDistance) best = offset, bestDistance = distance;
    }
    setCaret(line.start + best);
}

bool TextBox::onKey(const KeyEvent& event) {
    if (!editable_) return false;
    return EditableText::onKey(event);
}

void TextBox::drawBody(Painter& painter, const Rect& box, float opacity) const {
    Resources* res = resources();
    if (!res || body_->bodySize.width <= 0) return;
    // Text is measured in layout units and the result scaled, so the line breaks stay as wrap()
    // made them at whatever size the box is drawn.
    const float scale = box.width / body_->bodySize.width;
    FontSpec drawn = font;
    drawn.size *= scale;
    const float lh = lineHeight() * scale;
    const float pad = padding * scale;
    const float width = box.width - 2 * pad;
    auto lineLeft = [&](float lineWidth) {
        float x = box.x + pad;
        if (align == TextAlign::Centre) x += (width - lineWidth) / 2;
        if (align == TextAlign::Right) x += width - lineWidth;
        return x;
    };

    if (shown_.empty()) {
        // Dividing by the scale brings the width back to layout units, which is what measure()
        // works in.
        const std::vector<std::string> hint = wrapText(
            placeholder(), width / scale, [this](std::string_view s) { return measure(s); });
        for (std::size_t i = 0; i < hint.size(); ++i) {
            const float w = measure(hint[i]) * scale;
            painter.drawText(hint[i], drawn, placeholderColor,
                             {lineLeft(w), box.y + pad + lh * static_cast<float>(i)}, opacity);
        }
    }
    const auto [compositionFrom, compositionTo] = compositionRange();
    const std::size_t caretAt = shownCaret();
    const bool caretShown = caretLit(editingTime());
    const std::size_t caretLine = lineOf(caretAt);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        const std::string_view piece =
            std::string_view(shown_).substr(line.start, line.end - line.start);
        const float top = box.y + pad + lh * static_cast<float>(i);
        const float left = lineLeft(measure(piece) * scale);
        auto xAt = [&](std::size_t offset) {
            // Offsets outside the line are held at its ends. This cuts a composition that spans
            // several lines into one underline for each, and puts a caret standing on a dropped
            // space at the line's end.
            const std::size_t within = std::clamp(offset, line.start, line.end) - line.start;
            return left + measure(piece.substr(0, within)) * scale;
        };
        if (!piece.empty()) painter.drawText(piece, drawn, textColor, {left, top}, opacity);
        // Both ranges exclude their end, so a composition that stops just where this line starts
        // draws nothing here.
        if (compositionTo > compositionFrom && compositionFrom < line.end &&
            compositionTo > line.start) {
            const float x0 = xAt(compositionFrom);
            const float x1 = xAt(compositionTo);
            painter.fillRect({x0, top + lh * 0.92f, x1 - x0, kUnderline * scale},
                             withOpacity(textColor, opacity), 0);
        }
        if (caretShown && i == caretLine) {
            painter.fillRect({xAt(caretAt), top + lh * 0.1f, kCaretWidth * scale, lh * 0.8f},
                             withOpacity(accent, opacity), kCaretWidth * scale / 2);
        }
    }
}

void TextBox::renderChildren(Painter& painter, const Transform& transform, float opacity) const {
    // The ring is drawn after the children so that it lies over them, and around the box's own
    // bounds, so it does not scroll with the text.
    ScrollView::renderChildren(painter, transform, opacity);
    if (isFocused()) {
        const float scale = transform.scaleY;
        painter.strokeRect(transform.apply(localBox()), withOpacity(accent, opacity),
                           kCornerRadius * scale, kRingWidth * scale);
    }
}

}  // namespace brainlure
