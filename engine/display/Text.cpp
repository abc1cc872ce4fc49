/*
 * Breaks text into lines, measures them and draws each line separately. Setters that affect the
 * layout only mark it stale; the next request for lines, size or drawn font runs layOut, which
 * caches its results in the mutable members. Measuring needs the resources from the node's
 * context, so until the node has them the layout stays stale and each request tries again.
 */
#include "engine/display/Text.h"

#include <algorithm>
#include <functional>

#include "engine/core/Utf8.h"
#include "engine/display/Box.h"

namespace brainlure {
namespace {

// Splits a paragraph at spaces, keeping each space with the word before it.
std::vector<std::string_view> splitWords(std::string_view paragraph) {
    // "a bc" gives "a " and "bc". The pieces are views into the paragraph, so its characters must
    // outlive them.
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start < paragraph.size()) {
        std::size_t end = paragraph.find(' ', start);
        end = end == std::string_view::npos ? paragraph.size() : end + 1;
        words.push_back(paragraph.substr(start, end - start));
        start = end;
    }
    return words;
}

std::string_view trimTrailingSpaces(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

void wrapParagraph(std::string_view paragraph, float width,
                   const std::function<float(std::string_view)>& measure,
                   std::vector<std::string>& out) {
    std::string line;
    for (std::string_view word : splitWords(paragraph)) {
        std::string candidate = line + std::string(word);
        // An empty line takes any word, even one too wide, and leaves it to the loop below to
        // break. Trailing spaces are not measured, so a space after the last word never forces a
        // wrap.
        if (line.empty() || measure(trimTrailingSpaces(candidate)) <= width) {
            line = std::move(candidate);
        } else {
            out.emplace_back(trimTrailingSpaces(line));
            line = std::string(word);
        }
        // A single word wider than the line is broken between characters.
        while (measure(trimTrailingSpaces(line)) > width && utf8::length(line) > 1) {
            std::size_t cut = line.size();
            while (cut > 0 && measure(std::string_view(line).substr(0, cut)) > width) {
                // Steps back by whole characters, so that a multi-byte one is not split.
                cut = utf8::previousBoundary(line, cut);
            }
            // When not even one character fits, one is taken anyway; otherwise nothing would be
            // erased and the loop would not end.
            if (cut == 0) cut = utf8::nextBoundary(line, 0);
            out.push_back(line.substr(0, cut));
            line.erase(0, cut);
        }
    }
    // Also runs for a paragraph without words, so a blank line in the text stays as an empty line.
    out.emplace_back(trimTrailingSpaces(line));
}

}  // namespace

std::vector<std::string> wrapText(std::string_view text, float width,
                                  const std::function<float(std::string_view)>& measure) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Runs once even for an empty text, so the result has at least one line. A line break at the
    // very end adds an empty last line.
    for (;;) {
        const std::size_t end = text.find('\n', start);
        const std::string_view paragraph =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (width > 0) {
            wrapParagraph(paragraph, width, measure, lines);
        } else {
            lines.emplace_back(paragraph);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

Text::Text(std::string text, FontSpec font, Color color)
    : color(color), text_(utf8::sanitize(text)), font_(font) {}

void Text::setText(std::string text) {
    // Cleaned before the comparison, because text_ holds the cleaned form; setting the same text
    // again then keeps the layout.
    text = utf8::sanitize(text);
    if (text == text_) return;
    text_ = std::move(text);
    laidOut_ = false;
}

void Text::setFont(FontSpec font) {
    if (font == font_) return;
    font_ = font;
    laidOut_ = false;
}

void Text::setWrapWidth(float width) {
    if (width == wrapWidth_) return;
    wrapWidth_ = width;
    laidOut_ = false;
}

void Text::fitInto(Size box, float smallest) {
    if (box == fitBox_ && smallest == smallestSize_) return;
    fitBox_ = box;
    smallestSize_ = smallest;
    laidOut_ = false;
}

void Text::layOut() const {
    if (laidOut_) return;
    Resources* res = resources();
    if (!res) return;  // not in a scene yet: nothing to measure with
    const bool fitting = fitBox_.width > 0;
    const float width = fitting ? fitBox_.width : wrapWidth_;
    drawnFont_ = font_;
    // Reads drawnFont_ at each call, so the shrinking loop below measures with the new size
    // without a new lambda.
    auto measure = [&](std::string_view s) { return res->textWidth(s, drawnFont_); };
    auto heightOf = [&](std::size_t lineCount) {
        const auto shown = static_cast<float>(std::max<std::size_t>(lineCount, 1));
        return res->lineHeight(drawnFont_) * shown;
    };
    lines_ = wrapText(text_, width, measure);
    // A pixel smaller at a time: sizes are whole pixels where fonts are drawn.
    while (fitting && heightOf(lines_.size()) > fitBox_.height && drawnFont_.size > smallestSize_ &&
           drawnFont_.size > 1) {
        // The last step stops at the limit: from 12.5 with a smallest of 12 it goes to 12, not
        // 11.5. Lines are wrapped again because a smaller font may fit more words on each.
        drawnFont_.size = std::max({smallestSize_, drawnFont_.size - 1, 1.0f});
        lines_ = wrapText(text_, width, measure);
    }
    lineWidths_.clear();
    widestLine_ = 0;
    for (const auto& line : lines_) {
        lineWidths_.push_back(measure(line));
        widestLine_ = std::max(widestLine_, lineWidths_.back());
    }
    // With a width set, the size reports that full width even if every line is shorter, which
    // leaves room for alignment.
    size_ = {width > 0 ? width : widestLine_, heightOf(lines_.size())};
    laidOut_ = true;
}

const FontSpec& Text::drawnFont() const {
    layOut();
    // Without resources no layout has been made, so the text's own font is the answer.
    return laidOut_ ? drawnFont_ : font_;
}

float Text::widestLine() const {
    layOut();
    return widestLine_;
}

const std::vector<std::string>& Text::lines() const {
    layOut();
    return lines_;
}

Size Text::size() const {
    layOut();
    return size_;
}

void Text::drawSelf(Painter& painter, const Rect& box, float opacity) const {
    layOut();
    if (!laidOut_ || lines_.empty()) return;
    // The box includes the scales of the node and its ancestors, while the cached sizes do not;
    // the ratio brings the line widths and font size to the drawn scale.
    const float scaleX = size_.width > 0 ? box.width / size_.width : 1;
    const float scaleY = size_.height > 0 ? box.height / size_.height : 1;
    FontSpec drawn = drawnFont_;
    drawn.size *= scaleY;
    const float lineHeight = box.height / static_cast<float>(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const float width = lineWidths_[i] * scaleX;
        float x = box.x;
        if (align_ == TextAlign::Centre) x += (box.width - width) / 2;
        if (align_ == TextAlign::Right) x += box.width - width;
        painter.drawText(lines_[i], drawn, color, {x, box.y + lineHeight * static_cast<float>(i)},
                         opacity);
    }
}

void scaleToWidth(Text& text, float width) {
    // The size leaves out the node's own scale, so repeated calls do not compound: 300 into 150
    // gives 0.5 each time.
    const float natural = text.size().width;
    text.setScale(natural > width && natural > 0 ? width / natural : 1.0f);
}

}  // namespace brainlure
