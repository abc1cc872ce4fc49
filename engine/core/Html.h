#pragma once

#include <string>
#include <string_view>

namespace brainlure {

// Text made safe to stand in an HTML page, also inside an attribute's quotes: the server's pages
// and the game's own small page after a log-in.
std::string escapeHtml(std::string_view text);

}  // namespace brainlure
