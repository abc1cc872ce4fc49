#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brainlure::utf8 {

// Lengths of texts the player sees are counted in Unicode code points, never in bytes:
// "Ħażna" is 5 characters long.
std::size_t length(std::string_view text);

// The byte offset of the code point that starts before `offset` (0 at the start).
std::size_t previousBoundary(std::string_view text, std::size_t offset);

// The byte offset just after the code point that starts at `offset` (text.size() at the end).
std::size_t nextBoundary(std::string_view text, std::size_t offset);

// The byte offset of code point number `index` (text.size() when past the end).
std::size_t offsetOf(std::string_view text, std::size_t index);

// Replaces invalid byte sequences by U+FFFD, so that text from outside draws safely.
std::string sanitize(std::string_view text);

// The code points of well-formed UTF-8; nothing when any byte sequence is malformed.
std::optional<std::u32string> decode(std::string_view text);

// Encodes one code point.
std::string encode(char32_t codePoint);

}  // namespace brainlure::utf8
