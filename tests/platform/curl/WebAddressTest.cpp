// The settings' check of web addresses: the parts of a whole http or https address, and nothing
// for anything else.
#include "platform/api/WebAddress.h"

#include <gtest/gtest.h>

namespace brainlure {
namespace {

struct Parsed {
    const char* text;
    const char* scheme;
    const char* host;
    const char* path;
};

TEST(WebAddress, AWholeAddressGivesItsParts) {
    const Parsed cases[] = {
        {"http://127.0.0.1:8470/banks/math_questions.json", "http", "127.0.0.1",
         "/banks/math_questions.json"},
        {"HTTPS://Play.Google.com/store/apps/details?id=mt.brainlure", "https", "Play.Google.com",
         "/store/apps/details"},
        {"https://example.org", "https", "example.org", "/"},
        {"https://example.org?q=/a", "https", "example.org", "/"},
        {"http://[::1]:8470/more-games#top", "http", "[::1]", "/more-games"},
        {"http://player:pa%20ss@example.org/x%41", "http", "example.org", "/x%41"},
    };
    for (const auto& expected : cases) {
        const auto address = parseWebAddress(expected.text);
        ASSERT_TRUE(address) << expected.text;
        EXPECT_EQ(address->scheme, expected.scheme) << expected.text;
        EXPECT_EQ(address->host, expected.host) << expected.text;
        EXPECT_EQ(address->path, expected.path) << expected.text;
    }
}

TEST(WebAddress, AnythingElseIsNoAddress) {
    const char* const cases[] = {
        "",
        "example.org/leaderboard",       // no scheme
        "//example.org/leaderboard",     // relative to a scheme
        "ftp://example.org/file",        // another scheme
        "javascript://example.org/%0a",  // another scheme, whatever follows
        "http://",                       // no host
        "http:///path",                  // no host
        "http://:8470/path",             // a port without a host
        "https://exa mple.org/",         // a space
        "https://example.org/a b",       // a space in the path
        "https://example.org/\xc4\xa7",  // a letter beyond ASCII, not encoded
        "https://example.org/%zz",       // a broken escape
        "https://example.org/%4",        // a cut-off escape
        "http://[::1/more-games",        // an IPv6 address never closed
        "http://[example]/",             // brackets around a name
        "http://127.0.0.1:99999/",       // a port too high
        "http://127.0.0.1:84a0/",        // a port that is no number
        "http://127.0.0.1:/",            // an empty port
        "http://exa<mple.org/",          // a character a host cannot hold
    };
    for (const char* text : cases) EXPECT_FALSE(parseWebAddress(text)) << text;
}

}  // namespace
}  // namespace brainlure
