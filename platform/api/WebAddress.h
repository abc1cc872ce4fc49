#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brainlure {

// An absolute http:// or https:// address, in the parts the settings check.
struct WebAddress {
    std::string scheme;  // "http" or "https", lower-case
    std::string host;
    std::string path;  // from the first '/', "/" when the address has none
};

// The parts of `text` when it is a whole http or https address with a host; nothing otherwise
// (another scheme, a relative address, spaces or other characters a URL cannot hold).
std::optional<WebAddress> parseWebAddress(std::string_view text);

}  // namespace brainlure
