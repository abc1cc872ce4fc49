#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brainlure::server {

// The fields of a query or of a form body (application/x-www-form-urlencoded), decoded.
using Fields = std::map<std::string, std::string>;

// Nothing when a field is named twice: such a request is refused rather than read one way here
// and another way elsewhere. Broken percent escapes are kept as they are.
std::optional<Fields> parseFields(std::string_view encoded);

// The field's value, or empty when it is not there.
std::string fieldOr(const Fields& fields, const std::string& name);

// The value of the cookie `name` in a Cookie header; nothing when it is not there.
std::optional<std::string> cookieValue(std::string_view header, std::string_view name);

}  // namespace brainlure::server
