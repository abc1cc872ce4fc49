#pragma once

#include <string>
#include <string_view>

namespace brainlure::bankio {

// The text with GIFT's special characters escaped and line breaks written as "\n", so that a
// GIFT reader gives back exactly the text.
std::string escapeGift(std::string_view text);

}  // namespace brainlure::bankio
