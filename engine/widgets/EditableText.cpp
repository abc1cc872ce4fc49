/*
 * Holds a UTF-8 text, a caret counted in bytes and the input method's composition, and keeps the
 * caret on character boundaries. Text from code and from the player passes through clean() before
 * it is stored. The player's edits end in edited(), which goes through changed() and then calls
 * onEdited; caret moves and changes from code stop at changed(), so they report no edit.
 */
#include "engine/widgets/EditableText.h"

#include "engine/core/Utf8.h"

namespace brainlure {
namespace {

constexpr TimeMs kBlinkMs = 530;

}  // namespace

// Filtering byte by byte is enough, because the bytes of a multi-byte character are all 0x80 or
// above and pass. What drops out is ASCII control characters; a carriage return goes too, so
// "\r\n" leaves one break or one space.
std::string EditableText::clean(std::string_view utf8) const {
    const std::string sane = utf8::sanitize(utf8);
    std::string out;
    out.reserve(sane.size());
    for (char c : sane) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += keepsLineBreaks() ? '\n' : ' ';
        } else if (c == '\t') {
            out += ' ';
        } else if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        }
    }
    return out;
}

void EditableText::setText(std::string_view text) {
    text_ = clean(text);
    caret_ = text_.size();
    composition_.clear();
    changed();
}

std::size_t EditableText::length() const {
    return utf8::length(text_);
}

void EditableText::setPlaceholder(std::string text) {
    placeholder_ = clean(text);
    changed();
}

std::size_t EditableText::caretIndex() const {
    return utf8::length(std::string_view(text_).substr(0, caret_));
}

void EditableText::submit() {
    if (onSubmitted) onSubmitted(text_);
}

std::string EditableText::shownText() const {
    if (composition_.empty()) return text_;
    std::string shown = text_;
    shown.insert(caret_, composition_);
    return shown;
}

void EditableText::setCaret(std::size_t byteOffset) {
    // An offset past the end becomes the end. In "Ħa" (bytes C4 A6 61) offset 1 falls on A6, a
    // continuation byte, and goes back to 0.
    byteOffset = std::min(byteOffset, text_.size());
    // Step back to the start of the character the offset falls in.
    while (byteOffset > 0 && byteOffset < text_.size() &&
           (static_cast<unsigned char>(text_[byteOffset]) & 0xC0) == 0x80) {
        --byteOffset;
    }
    caret_ = byteOffset;
    changed();
}

bool EditableText::caretLit(TimeMs now) const {
    if (!focused_) return false;
    const TimeMs since = now - changedAt_;
    // Lit for 0 to 529 ms after a change, dark for 530 to 1059, and so on; a change time ahead of
    // `now` counts as lit.
    return since < 0 || (since / kBlinkMs) % 2 == 0;
}

void EditableText::changed() {
    // The time is taken first, so a widget that redraws in editingChanged() finds the caret lit.
    changedAt_ = editingTime();
    editingChanged();
}

void EditableText::edited() {
    changed();
    if (onEdited) onEdited(text_);
}

void EditableText::requestFocus(Stage* stage) {
    if (stage) stage->setFocus(this);
}

void EditableText::releaseFocus(Stage* stage) {
    if (stage && stage->focus() == this) stage->dropFocus();
}

void EditableText::focusChanged(bool focused) {
    // The state is complete before the handler runs, and an unfinished composition is dropped, not
    // inserted.
    focused_ = focused;
    composition_.clear();
    if (focused) caret_ = text_.size();
    changed();
    const Handler& handler = focused ? onBegan : onEnded;
    if (handler) handler(text_);
}

bool EditableText::onKey(const KeyEvent& event) {
    switch (event.key) {
        case Key::Return:
            if (!event.down) submit();
            return true;
        case Key::Character:
            return true;
        case Key::Backspace:
        case Key::Delete:
        case Key::Left:
        case Key::Right:
        case Key::Home:
        case Key::End:
            break;
        default:
            return false;  // Tab, Up, Down and the rest are the screen's
    }
    // Releases, and editing keys during a composition, are taken without effect.
    if (!event.down || !composition_.empty()) return true;
    switch (event.key) {
        case Key::Backspace:
            if (caret_ > 0) {
                const std::size_t start = utf8::previousBoundary(text_, caret_);
                text_.erase(start, caret_ - start);
                caret_ = start;
                edited();
            }
            break;
        case Key::Delete:
            if (caret_ < text_.size()) {
                text_.erase(caret_, utf8::nextBoundary(text_, caret_) - caret_);
                edited();
            }
            break;
        case Key::Left:
            setCaret(utf8::previousBoundary(text_, caret_));
            break;
        case Key::Right:
            setCaret(utf8::nextBoundary(text_, caret_));
            break;
        case Key::Home:
            setCaret(0);
            break;
        case Key::End:
            setCaret(text_.size());
            break;
        default:
            break;
    }
    return true;
}

void EditableText::onTextInput(std::string_view utf8) {
    const std::string typed = clean(utf8);
    composition_.clear();
    if (typed.empty()) {
        // The composition has just gone, so the widget must hear of it even when nothing was
        // typed.
        changed();
        return;
    }
    text_.insert(caret_, typed);
    caret_ += typed.size();
    edited();
}

void EditableText::onComposition(std::string_view utf8) {
    composition_ = clean(utf8);
    changed();
}

}  // namespace brainlure
