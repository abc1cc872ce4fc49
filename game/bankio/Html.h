#pragma once

#include <string>
#include <string_view>

namespace brainlure::bankio {

// Turns the HTML of a quiz file's text into the plain text the game shows: tags are dropped
// (a line break or the end of a paragraph, list item or table row becomes a line break),
// whitespace runs as a browser shows them, and entities are decoded afterwards, so "&lt;b&gt;"
// stays the text "<b>".
std::string htmlToText(std::string_view html);

// Decodes the named, decimal and hexadecimal character references of HTML in a text that has
// no markup; an unknown or malformed reference is kept as it stands.
std::string decodeEntities(std::string_view text);

}  // namespace brainlure::bankio
