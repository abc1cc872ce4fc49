#pragma once

#include "engine/display/Node.h"
#include "engine/widgets/EditableText.h"
#include "engine/widgets/Style.h"

namespace brainlure {

// A single-line text field. A tap gives it the keyboard focus (with the caret at the end of
// the text); a tap on a field that has the focus moves the caret there. The text scrolls
// sideways to keep the caret in view. The focused field has an accent ring, a blinking caret,
// and shows the input method's composition underlined at the caret.
class TextField final : public Node, public EditableText {
public:
    explicit TextField(Size size, std::string placeholder = {});

    FontSpec font = style::kFieldFont;
    Color textColor = style::kInk;
    Color placeholderColor = style::kInkSoft;
    Color background = style::kSurface;  // transparent to lie on a frame image
    Color accent = style::kAccent;
    float cornerRadius = 16;
    float padding = 20;

    void focus() { requestFocus(context().stage); }
    void blur() { releaseFocus(context().stage); }

    Size size() const override { return size_; }
    void setSize(Size size);
    bool acceptsTouches() const override { return true; }
    bool onTouch(const TouchEvent& event) override;
    std::string controlText() const override { return text(); }
    Rect inputArea() const override { return contentBounds(); }

protected:
    void drawSelf(Painter& painter, const Rect& box, float opacity) const override;
    void editingChanged() override;
    TimeMs editingTime() const override;

private:
    float widthOf(std::string_view text) const;
    std::size_t caretNearest(float localX) const;

    Size size_;
    float scrollX_ = 0;  // how far the text is moved left to keep the caret in view
    bool tracking_ = false;
};

}  // namespace brainlure
