/*
 * Walks UTF-8 in two ways. Counting and cursor movement look just at whether a byte continues a
 * character, so they are quick but check nothing. Decoding and sanitizing go through one strict
 * check of each sequence, and differ in what they do on failure: the first gives up on the whole
 * text, the second substitutes and carries on.
 */
#include "engine/core/Utf8.h"

namespace brainlure::utf8 {
namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed sequence that starts at `i`, or 0 when it is malformed.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80 decodes
    // to 0, below 0x80, and is refused.
    char32_t min = 0;
    char32_t cp = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, cp = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed; checking first keeps the loop below
    // within bounds.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (!isContinuation(byte)) return 0;
        cp = (cp << 6) | (byte & 0x3F);
    }
    // Surrogates (D800 to DFFF) are halves of UTF-16 pairs and not characters, so they are refused
    // along with values past the end of Unicode.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::size_t length(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        // Each character has one byte that isn't a continuation: "Ħażna" is 7 bytes, 2 of them
        // continuations, which gives 5.
        if (!isContinuation(static_cast<unsigned char>(c))) ++count;
    }
    return count;
}

std::size_t previousBoundary(std::string_view text, std::size_t offset) {
    if (offset == 0) return 0;
    std::size_t i = std::min(offset, text.size()) - 1;
    while (i > 0 && isContinuation(static_cast<unsigned char>(text[i]))) --i;
    return i;
}

std::size_t nextBoundary(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return text.size();
    // Steps at least one byte, so a caller looping until the end always gets there, even through
    // malformed text.
    std::size_t i = offset + 1;
    while (i < text.size() && isContinuation(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

std::size_t offsetOf(std::string_view text, std::size_t index) {
    std::size_t offset = 0;
    for (std::size_t k = 0; k < index && offset < text.size(); ++k) {
        offset = nextBoundary(text, offset);
    }
    return offset;
}

std::string encode(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // For Ħ (0x126) the upper bits give 4 and the lower six 0x26, so the bytes are C4 A6.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::optional<std::u32string> decode(std::string_view text) {
    std::u32string codePoints;
    // A code point takes at least one byte, so this is enough room for any text.
    codePoints.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = sequenceLength(text, i);
        if (n == 0) return std::nullopt;
        const auto lead = static_cast<unsigned char>(text[i]);
        // The mask drops the length marker from the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        codePoints += cp;
        i += n;
    }
    return codePoints;
}

std::string sanitize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = sequenceLength(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Moving on by a single byte keeps a good character that follows a broken lead. A
            // three-byte sequence cut to E2 82 therefore becomes two replacement characters.
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace brainlure::utf8
