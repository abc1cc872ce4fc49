#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small text helpers the quiz file readers share.
namespace brainlure::bankio {

// The text without the UTF-8 byte-order mark that spreadsheets and Windows editors put first.
std::string_view withoutByteOrderMark(std::string_view text);

// The text with spaces, tabs and line breaks taken off both ends.
std::string_view trimmed(std::string_view text);

// The text with every CRLF (and lone CR) turned into LF.
std::string withUnixLineEnds(std::string_view text);

// ASCII letters made lower-case; other bytes (UTF-8 letters) kept.
std::string lowerAscii(std::string_view text);

// The line (from 1) on which the byte at `offset` stands.
std::size_t lineAt(std::string_view text, std::size_t offset);

}  // namespace brainlure::bankio
