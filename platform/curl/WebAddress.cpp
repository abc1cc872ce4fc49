#include "platform/api/WebAddress.h"

#include <curl/curl.h>

#include <memory>

namespace brainlure {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string copy(text);
    curl_free(text);
    return copy;
}

}  // namespace

std::optional<WebAddress> parseWebAddress(std::string_view text) {
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return std::nullopt;
    const std::string whole(text);
    // No guessing of a scheme, and nothing a browser would have to encode first.
    if (curl_url_set(url.get(), CURLUPART_URL, whole.c_str(), 0) != CURLUE_OK) return std::nullopt;
    WebAddress address;
    address.scheme = part(url.get(), CURLUPART_SCHEME).value_or("");
    address.host = part(url.get(), CURLUPART_HOST).value_or("");
    address.path = part(url.get(), CURLUPART_PATH).value_or("/");
    if (address.scheme != "http" && address.scheme != "https") return std::nullopt;
    if (address.host.empty()) return std::nullopt;
    return address;
}

}  // namespace brainlure
