/*
 * Parses the parts of an HTTP request that handlers ask for, and picks the handler for it. Router
 * tries its routes in the order they were added and calls the first whose method and path match,
 * leaving the matched pieces in request.matches. Handlers can then read headers, query parameters
 * and multipart fields through HttpRequest, which works them out from the stored text at each
 * call.
 */
#include "server/Http.h"

#include <algorithm>
#include <cctype>

namespace brainlure::server {
namespace {

bool sameLetters(std::string_view a, std::string_view b) {
    // The sizes are compared first, so std::equal cannot read past the end of b. tolower needs the
    // cast, as a negative char is outside its range.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The value of `name=value` or `name="value"` among the `;`-separated parameters of a header.
std::string headerParameter(std::string_view header, std::string_view name) {
    // Starting at the first semicolon skips the header's main value. In form-data; name="photo";
    // filename="me.jpg" the name filename gives me.jpg without its quotes.
    std::size_t start = header.find(';');
    while (start != std::string_view::npos) {
        const std::size_t end = header.find(';', start + 1);
        const std::string_view part = trimmed(
            header.substr(start + 1, end == std::string_view::npos ? end : end - start - 1));
        const std::size_t equals = part.find('=');
        if (equals != std::string_view::npos &&
            sameLetters(trimmed(part.substr(0, equals)), name)) {
            std::string_view value = trimmed(part.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return std::string(value);
        }
        start = end;
    }
    return {};
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A single dot is enough to make a pattern a regular expression for Router::add.
bool isPlainText(const std::string& pattern) {
    return pattern.find_first_of("()[]{}.*+?^$|\\") == std::string::npos;
}

}  // namespace

std::string percentDecode(std::string_view text, bool plusIsSpace) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must be there and be hex; otherwise the % is kept and the loop goes on with
        // the next character. What was decoded is not looked at again: %2B stays a plus, and %2541
        // becomes %41.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += plusIsSpace && c == '+' ? ' ' : c;
    }
    return decoded;
}

std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // The first of several alike wins. A missing header and an empty one look the same here;
        // hasHeader tells them apart.
        if (sameLetters(key, name)) return value;
    }
    return {};
}

bool HttpRequest::hasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [name](const auto& header) { return sameLetters(header.first, name); });
}

std::string HttpRequest::param(std::string_view name) const {
    std::string_view rest = query;
    while (!rest.empty()) {
        const std::size_t end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        const std::size_t equals = pair.find('=');
        // The first field of that name wins. The pair is split before decoding, so %26 in a value
        // does not end it.
        if (percentDecode(pair.substr(0, equals), true) == name) {
            return equals == std::string_view::npos ? std::string()
                                                    : percentDecode(pair.substr(equals + 1), true);
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

std::optional<std::vector<FormField>> HttpRequest::formFields() const {
    const std::string type = header("Content-Type");
    constexpr std::string_view kFormType = "multipart/form-data";
    if (type.size() < kFormType.size() ||
        !sameLetters(type.substr(0, kFormType.size()), kFormType)) {
        return std::nullopt;
    }
    const std::string boundary = headerParameter(type, "boundary");
    if (boundary.empty() || boundary.size() > 70) return std::nullopt;
    const std::string delimiter = "--" + boundary;
    const std::string_view text = body;

    std::vector<FormField> fields;
    std::size_t at = text.find(delimiter);
    if (at == std::string_view::npos) return std::nullopt;
    // At the top of each round `at` stands on a delimiter. After it comes either -- for the end,
    // or a line break and a part; anything else, or a part with no end, gives up the whole form.
    while (true) {
        at += delimiter.size();
        if (text.substr(at, 2) == "--") return fields;  // the closing delimiter
        if (text.substr(at, 2) != "\r\n") return std::nullopt;
        at += 2;
        const std::size_t headEnd = text.find("\r\n\r\n", at);
        if (headEnd == std::string_view::npos) return std::nullopt;
        FormField field;
        for (std::size_t line = at; line < headEnd;) {
            // For the last header line the search stops at headEnd itself, so `line` then passes
            // headEnd and the loop ends.
            const std::size_t lineEnd = std::min(text.find("\r\n", line), headEnd);
            const std::string_view header = text.substr(line, lineEnd - line);
            const std::size_t colon = header.find(':');
            if (colon != std::string_view::npos) {
                const std::string_view key = trimmed(header.substr(0, colon));
                const std::string_view value = trimmed(header.substr(colon + 1));
                if (sameLetters(key, "Content-Disposition")) {
                    field.name = headerParameter(value, "name");
                    field.fileName = headerParameter(value, "filename");
                } else if (sameLetters(key, "Content-Type")) {
                    field.contentType = std::string(value);
                }
            }
            line = lineEnd + 2;
        }
        const std::size_t contentStart = headEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the content; next + 2
        // steps over it, back onto the dashes.
        const std::size_t next = text.find("\r\n" + delimiter, contentStart);
        if (next == std::string_view::npos) return std::nullopt;
        field.content = std::string(text.substr(contentStart, next - contentStart));
        fields.push_back(std::move(field));
        at = next + 2;
    }
}

// dispatch reads the routes without a lock, so they must all be added before serving. A malformed
// pattern throws std::regex_error here, not at a request.
void Router::add(std::string method, const std::string& pattern, HttpHandler handler) {
    Route route{std::move(method), {}, std::nullopt, std::move(handler)};
    if (isPlainText(pattern)) {
        route.literal = pattern;
    } else {
        route.pattern.emplace(pattern, std::regex::ECMAScript | std::regex::optimize);
    }
    routes_.push_back(std::move(route));
}

bool Router::dispatch(HttpRequest& request, HttpResponse& response) const {
    // Both sides views: a conditional between a literal and a std::string would make a
    // temporary string that dies before the loop reads it.
    const std::string_view method =
        request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
    for (const Route& route : routes_) {
        // A path known only under another method also ends in false, which GameServer answers with
        // 404.
        if (route.method != method) continue;
        if (!route.pattern) {
            if (route.literal != request.path) continue;
            request.matches = {request.path};
        } else {
            std::smatch found;
            // The whole path must match. matches[0] is then the path and matches[1] the first
            // group; a literal route gives only matches[0].
            if (!std::regex_match(request.path, found, *route.pattern)) continue;
            request.matches.assign(found.begin(), found.end());
        }
        route.handler(request, response);
        return true;
    }
    return false;
}

}  // namespace brainlure::server
