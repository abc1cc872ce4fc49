#pragma once

#include <vector>

#include "engine/display/Text.h"
#include "engine/widgets/EditableText.h"
#include "engine/widgets/ScrollView.h"

namespace brainlure {

// A multi-line text box: the text wraps at word boundaries to the box's width and scrolls
// vertically like a ScrollView when it is taller than the box. Editable, it works like a
// TextField (a tap focuses it, a tap in a focused box moves the caret, the caret is kept in
// view) and Return submits, as a question box does; line breaks arrive only in pasted text.
// Read-only, it takes no focus and only scrolls its text.
class TextBox final : public ScrollView, public EditableText {
public:
    explicit TextBox(Size size, bool editable = true);

    bool isEditable() const { return editable_; }
    // Making it read-only drops the focus it holds.
    void setEditable(bool editable);

    FontSpec font = style::kFieldFont;
    Color textColor = style::kInk;
    Color placeholderColor = style::kInkSoft;
    Color accent = style::kAccent;
    TextAlign align = TextAlign::Left;
    float padding = 20;

    void focus();
    void blur() { releaseFocus(context().stage); }
    // Applies changes of the font, colours, alignment or padding.
    void refresh() { editingChanged(); }

    // The wrapped lines as shown, for tests and the automation driver.
    std::vector<std::string> lines() const;

    std::string controlText() const override { return text(); }
    Rect inputArea() const override { return contentBounds(); }
    bool onKey(const KeyEvent& event) override;

protected:
    void layOut() override;
    void tapped(Vec2 contentPoint) override;
    void editingChanged() override;
    bool keepsLineBreaks() const override { return true; }
    TimeMs editingTime() const override { return now(); }
    void renderChildren(Painter& painter, const Transform& transform, float opacity) const override;

private:
    class Body;
    friend class Body;
    struct Line {
        std::size_t start = 0;  // in bytes, in the shown text
        std::size_t end = 0;
    };

    void wrap();
    std::size_t lineOf(std::size_t offset) const;
    void drawBody(Painter& painter, const Rect& box, float opacity) const;
    float lineHeight() const;
    float measure(std::string_view text) const;

    bool editable_;
    Body* body_ = nullptr;
    std::string shown_;
    std::vector<Line> lines_;
};

}  // namespace brainlure
