/*
 * Turns HTML from question files into plain text. htmlToText first removes comments and tags,
 * leaving a line break where a block ends, then tidies the whitespace, decodes the character
 * references, turns no-break spaces into plain ones and tidies again. That order matters: markup
 * has to be gone before decoding can produce new "<" characters. decodeEntities can also be called
 * alone and then leaves tags and whitespace as they are.
 */
#include "game/bankio/Html.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

#include "engine/core/Utf8.h"

namespace brainlure::bankio {
namespace {

// The named references that quiz sites and Moodle write: the markup characters, the spaces and
// dashes, the quotation marks, and the letters of the languages students meet.
constexpr std::array<std::pair<std::string_view, char32_t>, 122> kNamedEntities{{
    {"amp", U'&'},         {"lt", U'<'},          {"gt", U'>'},          {"quot", U'"'},
    {"apos", U'\''},       {"nbsp", U'\u00A0'},   {"shy", U'\u00AD'},    {"ndash", U'\u2013'},
    {"mdash", U'\u2014'},  {"lsquo", U'\u2018'},  {"rsquo", U'\u2019'},  {"sbquo", U'\u201A'},
    {"ldquo", U'\u201C'},  {"rdquo", U'\u201D'},  {"bdquo", U'\u201E'},  {"laquo", U'\u00AB'},
    {"raquo", U'\u00BB'},  {"hellip", U'\u2026'}, {"bull", U'\u2022'},   {"middot", U'\u00B7'},
    {"deg", U'\u00B0'},    {"plusmn", U'\u00B1'}, {"times", U'\u00D7'},  {"divide", U'\u00F7'},
    {"minus", U'\u2212'},  {"frac12", U'\u00BD'}, {"frac14", U'\u00BC'}, {"frac34", U'\u00BE'},
    {"sup2", U'\u00B2'},   {"sup3", U'\u00B3'},   {"micro", U'\u00B5'},  {"pi", U'\u03C0'},
    {"Pi", U'\u03A0'},     {"alpha", U'\u03B1'},  {"beta", U'\u03B2'},   {"gamma", U'\u03B3'},
    {"delta", U'\u03B4'},  {"Delta", U'\u0394'},  {"lambda", U'\u03BB'}, {"mu", U'\u03BC'},
    {"sigma", U'\u03C3'},  {"Sigma", U'\u03A3'},  {"theta", U'\u03B8'},  {"omega", U'\u03C9'},
    {"Omega", U'\u03A9'},  {"le", U'\u2264'},     {"ge", U'\u2265'},     {"ne", U'\u2260'},
    {"asymp", U'\u2248'},  {"infin", U'\u221E'},  {"radic", U'\u221A'},  {"larr", U'\u2190'},
    {"rarr", U'\u2192'},   {"harr", U'\u2194'},   {"euro", U'\u20AC'},   {"pound", U'\u00A3'},
    {"cent", U'\u00A2'},   {"yen", U'\u00A5'},    {"copy", U'\u00A9'},   {"reg", U'\u00AE'},
    {"trade", U'\u2122'},  {"sect", U'\u00A7'},   {"para", U'\u00B6'},   {"iexcl", U'\u00A1'},
    {"iquest", U'\u00BF'}, {"Agrave", U'\u00C0'}, {"Aacute", U'\u00C1'}, {"Acirc", U'\u00C2'},
    {"Atilde", U'\u00C3'}, {"Auml", U'\u00C4'},   {"Aring", U'\u00C5'},  {"AElig", U'\u00C6'},
    {"Ccedil", U'\u00C7'}, {"Egrave", U'\u00C8'}, {"Eacute", U'\u00C9'}, {"Ecirc", U'\u00CA'},
    {"Euml", U'\u00CB'},   {"Igrave", U'\u00CC'}, {"Iacute", U'\u00CD'}, {"Icirc", U'\u00CE'},
    {"Iuml", U'\u00CF'},   {"Ntilde", U'\u00D1'}, {"Ograve", U'\u00D2'}, {"Oacute", U'\u00D3'},
    {"Ocirc", U'\u00D4'},  {"Otilde", U'\u00D5'}, {"Ouml", U'\u00D6'},   {"Oslash", U'\u00D8'},
    {"Ugrave", U'\u00D9'}, {"Uacute", U'\u00DA'}, {"Ucirc", U'\u00DB'},  {"Uuml", U'\u00DC'},
    {"szlig", U'\u00DF'},  {"agrave", U'\u00E0'}, {"aacute", U'\u00E1'}, {"acirc", U'\u00E2'},
    {"atilde", U'\u00E3'}, {"auml", U'\u00E4'},   {"aring", U'\u00E5'},  {"aelig", U'\u00E6'},
    {"ccedil", U'\u00E7'}, {"egrave", U'\u00E8'}, {"eacute", U'\u00E9'}, {"ecirc", U'\u00EA'},
    {"euml", U'\u00EB'},   {"igrave", U'\u00EC'}, {"iacute", U'\u00ED'}, {"icirc", U'\u00EE'},
    {"iuml", U'\u00EF'},   {"ntilde", U'\u00F1'}, {"ograve", U'\u00F2'}, {"oacute", U'\u00F3'},
    {"ocirc", U'\u00F4'},  {"otilde", U'\u00F5'}, {"ouml", U'\u00F6'},   {"oslash", U'\u00F8'},
    {"ugrave", U'\u00F9'}, {"uacute", U'\u00FA'}, {"ucirc", U'\u00FB'},  {"uuml", U'\u00FC'},
    {"yacute", U'\u00FD'}, {"yuml", U'\u00FF'},
}};

// Tags after which the text goes on on a new line.
constexpr std::array<std::string_view, 12> kLineBreakingTags{
    "br", "/p", "/div", "/li", "/tr", "/h1", "/h2", "/h3", "/h4", "/h5", "/h6", "hr"};

// A fixed ASCII set that does not depend on the locale. The no-break space is not in it, so it
// passes the first tidying untouched.
bool isHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The tag's name, lower-case, with a leading "/" for a closing tag.
std::string tagName(std::string_view tag) {
    // Reading stops at the first character that is no letter or digit, so "br/" gives "br" and "/P
    // class=x" gives "/p". A tag text that starts with a space gives an empty name, which
    // htmlToText takes as a sign of plain text.
    std::string name;
    std::size_t i = 0;
    if (i < tag.size() && tag[i] == '/') name += tag[i++];
    // The cast is needed because isalnum and tolower are undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    while (i < tag.size() && std::isalnum(static_cast<unsigned char>(tag[i]))) {
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(tag[i++])));
    }
    return name;
}

// Collapses each run of spaces to one, drops spaces around line breaks and at both ends, and
// keeps no empty line.
std::string tidyWhitespace(std::string_view text) {
    // Whitespace is only remembered here and written when the next visible character comes, which
    // is why none is left at the end. "a", two spaces, two line breaks, a space and "b" come out
    // as "a", one line break and "b".
    std::string out;
    bool pendingSpace = false;
    bool pendingBreak = false;
    for (char c : text) {
        if (c == '\n') {
            pendingBreak = true;
            pendingSpace = false;
        } else if (isHtmlSpace(c)) {
            // A space after a pending break is dropped, because the break already separates the
            // words.
            pendingSpace = !pendingBreak;
        } else {
            // With nothing written yet, pending whitespace is leading whitespace and is lost.
            if (!out.empty()) {
                if (pendingBreak) {
                    out += '\n';
                } else if (pendingSpace) {
                    out += ' ';
                }
            }
            pendingBreak = pendingSpace = false;
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // References are short: an "&" with no ";" soon after is just an ampersand.
        constexpr std::size_t kLongestReference = 12;
        // The view is cut 12 characters after the "&", which leaves room for a name of up to 11
        // before the ";". It starts at 0 rather than at i so that the result is an offset into the
        // whole text.
        const std::size_t semicolon =
            text[i] == '&' ? text.substr(0, i + kLongestReference + 1).find(';', i + 1)
                           : std::string_view::npos;
        // Ordinary characters take this path as well, byte by byte, so UTF-8 sequences pass
        // through unchanged.
        if (semicolon == std::string_view::npos) {
            out += text[i++];
            continue;
        }
        const std::string_view name = text.substr(i + 1, semicolon - i - 1);
        char32_t code = 0;
        bool known = false;
        // Numeric references are decimal or, after an x, hexadecimal: &#65; and &#x41; both give
        // "A".
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t value = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
            // The whole of the digits must be used, so &#12a; is refused, and a number too large
            // for 32 bits fails through `error`. Zero, the surrogates D800 to DFFF and values
            // above 10FFFF are refused too, since the latter two are no characters that UTF-8 can
            // encode.
            known = error == std::errc() && end == digits.data() + digits.size() &&
                    !digits.empty() && value > 0 && value <= 0x10FFFF &&
                    (value < 0xD800 || value > 0xDFFF);
            code = value;
        } else {
            // The comparison respects case, as it must: "Agrave" and "agrave" are different
            // letters.
            const auto it = std::find_if(kNamedEntities.begin(), kNamedEntities.end(),
                                         [&](const auto& entity) { return entity.first == name; });
            known = it != kNamedEntities.end();
            if (known) code = it->second;
        }
        // Only the "&" is copied and the scan resumes right after it, so a reference inside the
        // rejected stretch is still found: "&foo&lt;" becomes "&foo<".
        if (!known) {
            out += text[i++];
            continue;
        }
        // A soft hyphen only marks where a word may break; the game breaks lines itself.
        if (code != U'\u00AD') out += utf8::encode(code);
        // The scan goes on behind the ";" and never reads its own output, so "&amp;lt;" becomes
        // "&lt;" and not "<".
        i = semicolon + 1;
    }
    return out;
}

std::string htmlToText(std::string_view html) {
    std::string plain;
    plain.reserve(html.size());
    bool tagsAhead = true;  // false once no ">" is left, so that every "<" after is text
    std::size_t nextClose = 0;
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<' || !tagsAhead) {
            const char c = html[i++];
            // A line break in HTML source is mere whitespace. Turning it into a space leaves "\n"
            // in `plain` to mean a break that a tag asked for.
            plain += c == '\n' ? ' ' : c;
            continue;
        }
        if (html.substr(i, 4) == "<!--") {
            // A comment may contain ">" and whole tags, so it is skipped up to "-->" before the
            // tag handling sees it. One that is never closed swallows the rest of the text.
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        // The next ">" serves every "<" before it, so the text is walked once.
        if (nextClose <= i) nextClose = html.find('>', i + 1);
        const std::size_t end = nextClose;
        // Once a search finds no ">", later ones would fail too. Clearing the flag spares each
        // further "<" a walk to the end of the text.
        tagsAhead = end != std::string_view::npos;
        const std::string_view inside =
            html.substr(i + 1, end == std::string_view::npos ? end : end - i - 1);
        const std::string name = tagName(inside);
        // A "<" that opens no tag ("2 < 3") is text.
        if (end == std::string_view::npos || name.empty() || name == "/") {
            // Only the "<" is copied, and reading goes on right after it, so a real tag further on
            // is still recognised: "2 < 3 <b>x</b>" gives "2 < 3 x".
            plain += html[i++];
            continue;
        }
        if (std::find(kLineBreakingTags.begin(), kLineBreakingTags.end(), name) !=
            kLineBreakingTags.end()) {
            // "<p>One</p><p>Two</p>" gets a break after each paragraph; the tidying removes the
            // last one, leaving two lines.
            plain += '\n';
        }
        i = end + 1;
    }
    // Entities last, so that decoded text is never taken for markup; a no-break space shows as a
    // space.
    std::string decoded = decodeEntities(tidyWhitespace(plain));
    std::string out;
    out.reserve(decoded.size());
    for (std::size_t k = 0; k < decoded.size(); ++k) {
        // In UTF-8 the no-break space takes two bytes, so two are compared and the extra ++k skips
        // the second.
        if (decoded.compare(k, 2, "\u00A0") == 0) {
            out += ' ';
            ++k;
        } else {
            out += decoded[k];
        }
    }
    // Decoding can bring in new whitespace, so a second pass is needed: "a &nbsp; b" has three
    // spaces in a row by now and ends as "a b".
    return tidyWhitespace(out);
}

}  // namespace brainlure::bankio
