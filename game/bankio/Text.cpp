/*
 * Plain byte-level work without shared state. The two functions that return a view point into the
 * caller's text, so that text must outlive the result.
 */
#include "game/bankio/Text.h"

#include <algorithm>
#include <cctype>

namespace brainlure::bankio {

std::string_view withoutByteOrderMark(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    // For " ab " first is 1 and the last kept byte is at 2, giving length 2.
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string withUnixLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            // A CR before an LF is dropped, because the LF is copied on the next turn.
            out += '\n';
        }
    }
    return out;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::size_t lineAt(std::string_view text, std::size_t offset) {
    // An offset past the end is cut back, as counting beyond the text would be undefined.
    offset = std::min(offset, text.size());
    return 1 + static_cast<std::size_t>(std::count(
                   text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

}  // namespace brainlure::bankio
