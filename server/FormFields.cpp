/*
 * Splits URL-encoded fields and Cookie headers into names and values. parseFields and cookieValue
 * both cut one piece after another off the front of a view until it is empty.
 */
#include "server/FormFields.h"

#include "server/Http.h"

namespace brainlure::server {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<Fields> parseFields(std::string_view encoded) {
    Fields fields;
    while (!encoded.empty()) {
        const std::size_t end = encoded.find('&');
        const std::string_view pair = encoded.substr(0, end);
        encoded = end == std::string_view::npos ? std::string_view() : encoded.substr(end + 1);
        // Doubled or leading & signs leave an empty piece, which is no field.
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        // Splitting comes before decoding, so %26 and %3D inside a value stay part of it. A piece
        // without = becomes a name with an empty value.
        const std::string name = percentDecode(pair.substr(0, equals), true);
        const std::string value = percentDecode(
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
        if (!fields.emplace(name, value).second) return std::nullopt;
    }
    return fields;
}

std::string fieldOr(const Fields& fields, const std::string& name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

std::optional<std::string> cookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        const std::string_view pair = trimmed(header.substr(0, end));
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        const std::size_t equals = pair.find('=');
        // Cookie names are compared exactly, and the first of two alike wins; a piece without = is
        // passed over.
        if (equals != std::string_view::npos && trimmed(pair.substr(0, equals)) == name) {
            return std::string(trimmed(pair.substr(equals + 1)));
        }
    }
    return std::nullopt;
}

}  // namespace brainlure::server
