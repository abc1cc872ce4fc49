#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

namespace brainlure {

// Percent-encodes everything but the unreserved characters of an address (letters, digits,
// "-._~") and those named in `keep` ("/" for a path), so that no text can end a path segment,
// start a query or add a parameter of its own.
inline std::string percentEncode(std::string_view text, std::string_view keep = {}) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved || keep.find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

// Parameters as a query or an application/x-www-form-urlencoded body, in the map's order.
inline std::string formEncoded(const std::map<std::string, std::string>& params) {
    std::string text;
    for (const auto& [name, value] : params) {
        if (!text.empty()) text += '&';
        text += percentEncode(name) + '=' + percentEncode(value);
    }
    return text;
}

// The text of a query or form value: "%XX" and "+" decoded; a broken escape stays as it is.
inline std::string percentDecode(std::string_view text) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The parameters of a query ("a=1&b=2", without the "?"); of a name given twice, the first.
inline std::map<std::string, std::string> parseQuery(std::string_view query) {
    std::map<std::string, std::string> params;
    while (!query.empty()) {
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (!pair.empty()) {
            params.emplace(percentDecode(pair.substr(0, equals)),
                           equals == std::string_view::npos
                               ? std::string()
                               : percentDecode(pair.substr(equals + 1)));
        }
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    return params;
}

}  // namespace brainlure
