#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/stage/Stage.h"

namespace brainlure {

// What the two text widgets share: the text being edited with its caret and the input
// method's composition, the keys that edit it, and the events it reports.
//
// Editing works on whole code points: the caret sits between characters, Backspace and Delete
// remove one character, and lengths are counted in characters ("Ħażna" is 5 long). Text comes
// in through the stage's text input; the Character keys themselves only tell that a key went
// down and are taken so that the screen does not act on them. Return submits on its release
// (an alert that the submission opens is not closed by the same key). While a composition is
// under way the input method owns the editing keys.
//
// Gaining the focus puts the caret at the end of the text, so typing adds to it.
//
// Events: onBegan when the field gains the focus, onEdited after every change of its text by
// the player (with the new text), onEnded when it loses the focus, onSubmitted on Return or
// submit(). Setting the text from code reports nothing.
class EditableText : public KeyboardTarget {
public:
    using Handler = std::function<void(const std::string& text)>;
    Handler onBegan;
    Handler onEdited;
    Handler onEnded;
    Handler onSubmitted;

    const std::string& text() const { return text_; }
    void setText(std::string_view text);
    // In characters (code points).
    std::size_t length() const;

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string text);

    bool isFocused() const { return focused_; }
    // The caret, in characters from the start.
    std::size_t caretIndex() const;
    // Text being composed by the input method, not yet part of the text.
    const std::string& composition() const { return composition_; }
    // As the Return key: reports onSubmitted.
    void submit();

    void focusChanged(bool focused) override;
    bool onKey(const KeyEvent& event) override;
    void onTextInput(std::string_view utf8) override;
    void onComposition(std::string_view utf8) override;

protected:
    // Called after every change of the text, the caret, the composition or the focus.
    virtual void editingChanged() {}
    // Whether line breaks are kept in the text (multi-line boxes) or become spaces.
    virtual bool keepsLineBreaks() const { return false; }
    // The clock's time, for the caret's blink.
    virtual TimeMs editingTime() const = 0;

    // The text as shown: the composition stands at the caret.
    std::string shownText() const;
    // The caret in the shown text (after the composition), in bytes.
    std::size_t shownCaret() const { return caret_ + composition_.size(); }
    // Where the composition lies in the shown text, in bytes.
    std::pair<std::size_t, std::size_t> compositionRange() const {
        return {caret_, caret_ + composition_.size()};
    }
    // The caret in the text, in bytes; setCaret snaps to a character boundary.
    std::size_t caret() const { return caret_; }
    void setCaret(std::size_t byteOffset);
    // Whether the blinking caret is lit at `now`; it stays lit for a moment after every change.
    bool caretLit(TimeMs now) const;

    void requestFocus(Stage* stage);
    void releaseFocus(Stage* stage);

private:
    std::string clean(std::string_view utf8) const;
    void changed();
    void edited();

    std::string text_;
    std::string placeholder_;
    std::string composition_;
    std::size_t caret_ = 0;
    bool focused_ = false;
    TimeMs changedAt_ = 0;
};

}  // namespace brainlure
