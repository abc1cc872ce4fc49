#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/display/Node.h"

namespace brainlure {

enum class TextAlign { Left, Centre, Right };

// A text in one font and colour, on one line or wrapped inside a width. UTF-8 throughout;
// explicit line breaks ("\n") are kept.
class Text : public Node {
public:
    Text(std::string text, FontSpec font, Color color = colors::white);

    const std::string& text() const { return text_; }
    void setText(std::string text);

    const FontSpec& font() const { return font_; }
    void setFont(FontSpec font);

    Color color;
    void setAlign(TextAlign align) { align_ = align; }
    TextAlign align() const { return align_; }

    // Wraps lines at word boundaries to fit `width` (0: no wrapping). A word too long for a
    // line is broken between characters.
    void setWrapWidth(float width);
    float wrapWidth() const { return wrapWidth_; }

    // Keeps the text inside `box` whatever it says: wrapped to the box's width, and drawn in
    // the largest font size, from the font's own down to `smallest`, at which its lines fit the
    // box's height. With a small enough `smallest` it is never drawn outside the box; above
    // that, a text too long even at `smallest` runs on below it (for a box that scrolls).
    // Laid out afresh whenever the text changes; a box of width 0 turns fitting off.
    void fitInto(Size box, float smallest);
    // The font the text is drawn in: its own, or the smaller one fitting chose.
    const FontSpec& drawnFont() const;
    // The width of its widest line, in the drawn font.
    float widestLine() const;

    const std::vector<std::string>& lines() const;
    Size size() const override;

    std::string controlText() const override { return text_; }

protected:
    void drawSelf(Painter& painter, const Rect& box, float opacity) const override;

private:
    void layOut() const;

    std::string text_;
    FontSpec font_;
    TextAlign align_ = TextAlign::Centre;
    float wrapWidth_ = 0;
    Size fitBox_;
    float smallestSize_ = 0;

    mutable bool laidOut_ = false;
    mutable FontSpec drawnFont_;
    mutable float widestLine_ = 0;
    mutable std::vector<std::string> lines_;
    mutable std::vector<float> lineWidths_;
    mutable Size size_;
};

// Scales a text down as a whole, never up, so that it is at most `width` wide (for a line too
// short to be worth wrapping, such as a number).
void scaleToWidth(Text& text, float width);

// Breaks `text` into lines no wider than `width` by the given measure (exposed for widgets
// that draw text of their own).
std::vector<std::string> wrapText(std::string_view text, float width,
                                  const std::function<float(std::string_view)>& measure);

}  // namespace brainlure
