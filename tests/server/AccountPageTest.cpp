// The account page: the browser signed in by a cookie, the account's name, picture, posted
// pictures (shown to their owner only) and friend requests, and the page in a real browser.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "tests/server/ServerHarness.h"

namespace brainlure::server_testing {
namespace {

using AccountPageTest = ServerTest;

// The cookie a sign-in set, as a browser sends it back ("brainlure_page=..."); empty when none.
std::string cookieOf(const httplib::Result& answer) {
    // A request that got no answer gives the empty string, so the caller's check of the cookie
    // fails instead of a missing answer being read.
    if (!answer) return {};
    const std::string header = answer->get_header_value("Set-Cookie");
    // Cuts off the attributes, which a browser keeps to itself: "brainlure_page=ab12; HttpOnly"
    // gives "brainlure_page=ab12". Without the header the text is empty, find() gives npos and the
    // result stays empty.
    return header.substr(0, header.find(';'));
}

httplib::Result page(httplib::Client& client, const std::string& path, const std::string& cookie) {
    httplib::Headers headers;
    // The unrelated cookie in front makes the server pick its own out of several. An empty cookie
    // sends no Cookie header at all, which is how a stranger is played.
    if (!cookie.empty()) headers.emplace("Cookie", "theme=dark; " + cookie);
    return client.Get(path, headers);
}

TEST_F(AccountPageTest, ShowsTheSignedInAccountAndItsPicturesOnlyToItsOwner) {
    httplib::Client client = server_.client();
    // Signing in on the dialog also signs the browser in to the account page.
    const auto signedIn = answerDialog(client, "signin", kPlayerName, kPlayerPassword);
    const std::string header = signedIn->get_header_value("Set-Cookie");
    EXPECT_NE(header.find("HttpOnly"), std::string::npos) << header;
    EXPECT_NE(header.find("SameSite=Strict"), std::string::npos) << header;
    const std::string alexCookie = cookieOf(signedIn);
    // 15 characters of name and "=" and 64 of value, 79 in all. The made-up cookie further down
    // has the same length.
    ASSERT_EQ(alexCookie.size(), std::string("brainlure_page=").size() + 64) << alexCookie;
    // The second account's name holds both markup and letters outside ASCII: the page must escape
    // the first and leave the second as they are.
    const auto gorgSignUp = answerDialog(client, "signup", "Ġorġ <Żammit>", "a fine password");
    const std::string gorgCookie = cookieOf(gorgSignUp);
    ASSERT_FALSE(gorgCookie.empty());
    EXPECT_NE(gorgCookie, alexCookie);

    // The same sign-in answer also carries a code in its redirect. Exchanged, it gives the token
    // that the /social/graph and dialog calls below take, while the page itself is asked for with
    // the cookie.
    const std::string alex =
        exchangeCode(client, redirectFields(signedIn).at("code")).body.value("access_token", "");
    const std::string gorg =
        exchangeCode(client, redirectFields(gorgSignUp).at("code")).body.value("access_token", "");
    const std::string picture = playerPicture(client);
    // The caption holds markup on purpose. The id in the reply is what the page's link and the
    // picture's own address are built from.
    const std::string photoId = replyOf(client.Post("/social/graph/me/photos", bearer(alex),
                                                    photoForm(picture, "My <b>score</b>!")))
                                    .body.value("id", "");
    // An empty id must stop the test here: find("") matches at position 0 of any text, so the
    // later searches for the id would mean nothing.
    ASSERT_FALSE(photoId.empty());
    // Neither request names a receiver. The first account's page is expected to list both, its own
    // as sent "To" the other account and the other's as received "From" it.
    client.Post("/social/dialog/apprequests", bearer(alex),
                R"({"message": "Download this game and challenge me!"})", "application/json");
    client.Post("/social/dialog/apprequests", bearer(gorg), R"({"message": "<i>Beat</i> me"})",
                "application/json");

    const auto mine = page(client, "/social/me", alexCookie);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->status, 200);
    // With this default a browser loads nothing that the policy does not allow by another
    // directive.
    EXPECT_NE(mine->get_header_value("Content-Security-Policy").find("default-src 'none'"),
              std::string::npos);
    const std::string& html = mine->body;
    // Texts that people typed are looked for in their escaped form, so "<b>" has to arrive as
    // "&lt;b&gt;".
    for (const std::string& shown :
         std::vector<std::string>{kPlayerName, "/" + kPlayerId + "/picture",
                                  "/social/me/photos/" + photoId, "My &lt;b&gt;score&lt;/b&gt;!",
                                  "To Ġorġ &lt;Żammit&gt;", "Download this game and challenge me!",
                                  "From Ġorġ &lt;Żammit&gt;", "&lt;i&gt;Beat&lt;/i&gt; me"}) {
        EXPECT_NE(html.find(shown), std::string::npos) << shown << " is not on\n" << html;
    }
    // The searches above would pass even if a raw copy stood elsewhere on the page, so the
    // unescaped forms must be absent as well.
    EXPECT_EQ(html.find("<b>score"), std::string::npos);
    EXPECT_EQ(html.find("<Żammit>"), std::string::npos);

    // The posted picture: to its owner, and to nobody else.
    const std::string photoPath = "/social/me/photos/" + photoId;
    const auto own = page(client, photoPath, alexCookie);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
    // The bytes must be those that were posted, not a picture encoded anew.
    EXPECT_EQ(own->body, picture);
    EXPECT_EQ(own->get_header_value("Content-Type"), "image/jpeg");
    // The answer is 404 and not 403, so it does not tell another account that a picture with this
    // id exists.
    EXPECT_EQ(page(client, photoPath, gorgCookie)->status, 404);
    EXPECT_EQ(page(client, photoPath, "")->status, 404);
    // A well-formed value that no sign-in gave out: its length is right, so it has to be refused
    // for being unknown.
    EXPECT_EQ(page(client, photoPath, "brainlure_page=" + std::string(64, 'a'))->status, 404);
    const auto theirs = page(client, "/social/me", gorgCookie);
    EXPECT_EQ(theirs->body.find(photoId), std::string::npos);
    EXPECT_NE(theirs->body.find("Nothing posted yet"), std::string::npos);

    // Without a cookie, the page asks for a sign-in.
    const auto stranger = page(client, "/social/me", "");
    // The status is 200 here as well, so only the text tells the sign-in page from an account's
    // page.
    EXPECT_EQ(stranger->status, 200);
    EXPECT_NE(stranger->body.find("Sign in to see your account"), std::string::npos);
    EXPECT_EQ(stranger->body.find(kPlayerName), std::string::npos);
}

TEST_F(AccountPageTest, SignsInAndOutWithItsOwnForm) {
    httplib::Client client = server_.client();
    const auto wrong = client.Post("/social/me", httplib::Params{{"action", "signin"},
                                                                 {"name", kPlayerName},
                                                                 {"password", "not it at all"}});
    // A failed sign-in shows the form's page again with a message, and must not set any cookie.
    EXPECT_EQ(wrong->status, 200);
    EXPECT_NE(wrong->body.find("do not match"), std::string::npos);
    EXPECT_FALSE(wrong->has_header("Set-Cookie"));

    const auto right = client.Post("/social/me", httplib::Params{{"action", "signin"},
                                                                 {"name", kPlayerName},
                                                                 {"password", kPlayerPassword}});
    // After a 303 the browser fetches the page with GET, so reloading it does not post the
    // password again.
    EXPECT_EQ(right->status, 303);
    EXPECT_EQ(right->get_header_value("Location"), "/social/me");
    const std::string cookie = cookieOf(right);
    EXPECT_NE(page(client, "/social/me", cookie)->body.find(kPlayerName), std::string::npos);

    // The cookie is handed over explicitly with each request, and sign-out needs it to know which
    // sign-in to end.
    httplib::Headers headers{{"Cookie", cookie}};
    const auto out =
        client.Post("/social/me", headers, "action=signout", "application/x-www-form-urlencoded");
    EXPECT_EQ(out->status, 303);
    // The old cookie is sent once more: signing out must end it on the server, not just make the
    // browser forget it.
    EXPECT_EQ(page(client, "/social/me", cookie)->body.find(kPlayerName), std::string::npos);
}

// What a browser makes of the log-in dialog: Debian's chromium, headless, reads the page and
// its forms are there with their fields.
TEST_F(AccountPageTest, ABrowserFindsTheDialogsForms) {
    const fs::path chromium = "/usr/bin/chromium";
    if (!fs::exists(chromium))
        GTEST_SKIP() << "chromium is not installed (Debian's package chromium)";
    testing::TempFolder profile("brainlure-browser");
    const std::string address =
        "http://127.0.0.1:" + std::to_string(server_.port()) + dialogAddress({});
    // The command goes through a shell, so the quotes keep an "&" in the address from splitting
    // it. The time limit ends a browser that hangs, and --dump-dom prints the page as the browser
    // parsed it.
    const std::string command = "timeout 120 " + chromium.string() +
                                " --headless --no-sandbox --disable-gpu --no-first-run"
                                " --user-data-dir='" +
                                profile.path().string() + "' --dump-dom '" + address +
                                "' 2>/dev/null";
    // Declared after the profile folder and so destroyed before it: pclose waits for the command
    // to end while the folder's object still exists.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    std::string dom;
    char buffer[4096];
    // The buffer has no terminating zero, so just the bytes read are appended; a read of 0 ends
    // the loop.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
        dom.append(buffer, got);
    }
    // The first entry is a whole tag, so the order of its attributes counts too. The others are
    // fragments that may stand anywhere in the page.
    for (const char* form :
         {"<form class=\"card\" method=\"post\" action=\"/social/oauth/authorize\" id=\"signin\">",
          "id=\"signup\"", "id=\"cancel\"", "name=\"password\"", "name=\"code_challenge\"",
          "Make my account"}) {
        EXPECT_NE(dom.find(form), std::string::npos) << form << " is not in\n" << dom;
    }
}

}  // namespace
}  // namespace brainlure::server_testing
