#include "platform/api/WebAddress.h"

#include <algorithm>
#include <cctype>

namespace brainlure {
namespace {

bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The characters an address may hold as they are (RFC 3986's unreserved and reserved ones);
// anything else (a space, a quote, a letter beyond ASCII) a browser would have to encode first.
bool isUrlCharacter(char c) {
    static constexpr std::string_view kMarks = "-._~:/?#[]@!$&'()*+,;=";
    return std::isalnum(static_cast<unsigned char>(c)) || kMarks.find(c) != std::string_view::npos;
}

// Every character is one an address may hold, and every '%' starts an escape of two hex digits.
bool isWellFormed(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!isUrlCharacter(text[i])) {
            return false;
        }
    }
    return true;
}

// A registered name or an IPv4 address: letters, digits, escapes and the sub-delimiters.
bool isHostName(std::string_view host) {
    static constexpr std::string_view kAllowed = "-._~!$&'()*+,;=%";
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               kAllowed.find(c) != std::string_view::npos;
    });
}

// An IPv6 address in brackets: hex digits, colons, and dots for an IPv4 tail.
bool isIpLiteral(std::string_view host) {
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    const std::string_view inside = host.substr(1, host.size() - 2);
    return inside.find(':') != std::string_view::npos &&
           std::all_of(inside.begin(), inside.end(),
                       [](char c) { return isHex(c) || c == ':' || c == '.'; });
}

bool isPort(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return std::stoi(std::string(port)) <= 65535;
}

}  // namespace

std::optional<WebAddress> parseWebAddress(std::string_view text) {
    if (!isWellFormed(text)) return std::nullopt;
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    WebAddress address;
    for (const char c : text.substr(0, schemeEnd)) {
        address.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (address.scheme != "http" && address.scheme != "https") return std::nullopt;

    const std::string_view rest = text.substr(schemeEnd + 3);
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);  // the user's name and password
    }
    std::string_view host = authority;
    // The port follows the last colon, unless that colon is inside an IPv6 address's brackets.
    if (const std::size_t colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        if (!isPort(authority.substr(colon + 1))) return std::nullopt;
        host = authority.substr(0, colon);
    }
    if (!isHostName(host) && !isIpLiteral(host)) return std::nullopt;
    address.host = host;

    const std::string_view afterHost = rest.substr(authorityEnd);
    const std::string_view path =
        afterHost.substr(0, std::min(afterHost.find_first_of("?#"), afterHost.size()));
    address.path = path.empty() ? "/" : std::string(path);
    return address;
}

}  // namespace brainlure
