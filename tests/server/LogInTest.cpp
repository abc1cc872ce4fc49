// The social network's log-in as a native app does it: the dialog at the authorization
// address, sign-up and sign-in with a password, the redirect to a loopback address with a
// single-use code, and the exchange of that code for a token, checked by PKCE.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/server/ServerHarness.h"

namespace brainlure::server_testing {
namespace {

using LogInTest = ServerTest;

// Empty text has to be ruled out by itself: find_first_not_of returns npos for it too, so an empty
// code would otherwise count as hexadecimal.
bool isLowerHexText(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A request the dialog refuses is answered with a page of its own, never a redirect: the
// address to redirect to cannot be trusted.
TEST_F(LogInTest, RefusesABadRequestWithAPageAndNoRedirect) {
    // Each row is a default LogInRequest with a single field changed, so a 400 can be put down to
    // that field. `what` names the row in the failure output.
    struct Case {
        const char* what;
        LogInRequest request;
    };
    // `field` is a pointer to a member of LogInRequest. A value of std::nullopt takes the field
    // away, which is a different case from an empty one: the state is tried both ways.
    const auto with = [](auto field, std::optional<std::string> value) {
        LogInRequest request;
        request.*field = std::move(value);
        return request;
    };
    using R = LogInRequest;
    // The near misses are built to fail for one reason only. The host 127.0.0.1.example.com would
    // pass a comparison by prefix and carries a port, so a missing port cannot be what refuses it;
    // 70000 lies above the highest port, 65535; and the bad permission follows a good one, so
    // checking the first name of the list is not enough.
    const std::vector<Case> cases = {
        {"another application", with(&R::clientId, kShippedAppId)},
        {"no application", with(&R::clientId, std::nullopt)},
        {"a redirect to another host", with(&R::redirectUri, "http://example.com:4242/done")},
        {"a host that only starts as loopback",
         with(&R::redirectUri, "http://127.0.0.1.example.com:80/done")},
        {"a redirect with a user name", with(&R::redirectUri, "http://me@127.0.0.1:4242/done")},
        {"https to a web site", with(&R::redirectUri, "https://127.0.0.1:4242/done")},
        {"a loopback redirect without a port", with(&R::redirectUri, "http://127.0.0.1/done")},
        {"a port out of range", with(&R::redirectUri, "http://127.0.0.1:70000/done")},
        {"a redirect with a fragment", with(&R::redirectUri, "http://127.0.0.1:4242/done#x")},
        {"no redirect", with(&R::redirectUri, std::nullopt)},
        {"no state", with(&R::state, std::nullopt)},
        {"an empty state", with(&R::state, "")},
        {"no challenge", with(&R::codeChallenge, std::nullopt)},
        {"a plain challenge", with(&R::challengeMethod, "plain")},
        {"no challenge method", with(&R::challengeMethod, std::nullopt)},
        {"a token asked for", with(&R::responseType, "token")},
        {"a permission that is no name", with(&R::scope, "publish_actions,<b>")},
    };
    httplib::Client client = server_.client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto page = client.Get(dialogAddress(c.request));
        // The result is empty when the connection itself fails, and the lines below dereference
        // it, so this has to be an ASSERT.
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 400);
        EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_FALSE(page->has_header("Location"));
        EXPECT_NE(page->body.find("cannot go on"), std::string::npos);
        // The form posts the request's fields back, so they have to be checked again there and not
        // only when the dialog is opened. The name and password are the right ones, which leaves
        // the request as the reason for the 400. Cancel is tried as well because it, too, normally
        // ends in a redirect.
        for (const char* action : {"signin", "cancel"}) {
            const auto answer =
                answerDialog(client, action, kPlayerName, kPlayerPassword, c.request);
            EXPECT_EQ(answer->status, 400) << action;
            EXPECT_FALSE(answer->has_header("Location")) << action;
        }
    }
}

TEST_F(LogInTest, TheDialogOffersSignInSignUpAndCancelOnASafePage) {
    httplib::Client client = server_.client();
    LogInRequest request;
    // Put into an attribute as it stands, this state would end the value and the tag with its
    // first two characters and then open a script element.
    request.state = "\"><script>alert(1)</script>";
    const auto page = client.Get(dialogAddress(request));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
    // Browsers can apply form-action to the redirect that follows a form post as well, so the
    // loopback origin has to be listed beside 'self'. The semicolon in the searched text shows
    // that the list ends there and that the port is exactly 4242, not the start of a longer
    // number.
    EXPECT_NE(policy.find("form-action 'self' http://127.0.0.1:4242;"), std::string::npos)
        << policy;
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
    // A browser refuses an IPv6 address in a policy (and would then block the redirect to it):
    // [::1] is let through as any host on its port.
    LogInRequest ipv6;
    // Only the redirect differs from the default request, and its port, 5000, has to turn up in
    // the policy in place of 4242.
    ipv6.redirectUri = "http://[::1]:5000/callback";
    const std::string ipv6Policy =
        client.Get(dialogAddress(ipv6))->get_header_value("Content-Security-Policy");
    EXPECT_NE(ipv6Policy.find("form-action 'self' http://*:5000;"), std::string::npos)
        << ipv6Policy;
    const std::string& html = page->body;
    for (const char* form : {"id=\"signin\"", "id=\"signup\"", "id=\"cancel\"", "name=\"password\"",
                             "value=\"signup\"", "post pictures"}) {
        EXPECT_NE(html.find(form), std::string::npos) << form;
    }
    // The page may hold no plain script tag at all, so this would also fail if the page gained one
    // of its own. The next check makes sure the state is there in its escaped form and was not
    // just dropped.
    EXPECT_EQ(html.find("<script>"), std::string::npos) << "the state is not escaped";
    EXPECT_NE(html.find("&quot;&gt;&lt;script&gt;"), std::string::npos);
    const auto sheet = client.Get("/social/pages.css");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->status, 200);
    EXPECT_NE(sheet->body.find("DejaVu Sans"), std::string::npos);
}

// Success and cancel go back to the redirect, its own query kept, the fields encoded.
TEST_F(LogInTest, SignUpSignInAndCancelRedirectToTheLoopbackAddress) {
    httplib::Client client = server_.client();
    LogInRequest request;
    // The redirect already has a query, so the server has to add its fields with "&" and not with
    // a second "?".
    request.redirectUri = "http://[::1]:5000/done?from=game";
    // The space, "&", "=", "/" and the two UTF-8 bytes of "é" all need encoding; left raw, the "&"
    // would cut the state short at "a b".
    request.state = "a b&c=d/é";

    struct Case {
        const char* action;
        std::string name;
        std::string password;
    };
    // The order matters: the first row makes the account that the second signs in to, with upper
    // and lower case swapped, the non-ASCII "Ħ" included. The last two rows do the same for the
    // account that is there from the start.
    const std::vector<Case> cases = {
        {"signup", "  Ħanna Xuereb  ", "Ħanna's own password"},
        {"signin", "ħANNA xUEREB", "Ħanna's own password"},
        {"signin", kPlayerName, kPlayerPassword},
        {"signin", "alex camilleri", kPlayerPassword},
    };
    // The raw answer: the client library would decode the Location header.
    const auto answer = [&](const std::string& action, const std::string& name,
                            const std::string& password) {
        httplib::Params form = fieldsOf(request);
        form.emplace("action", action);
        form.emplace("name", name);
        form.emplace("password", password);
        return rawPostForm(server_.port(), "/social/oauth/authorize", form);
    };
    const std::string start = "http://[::1]:5000/done?from=game&";
    // A space becomes %20 and not "+", and "é" becomes its two bytes, %C3%A9.
    const std::string state = "state=a%20b%26c%3Dd%2F%C3%A9";
    std::set<std::string> codes;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.name);
        const RawResponse answered = answer(c.action, c.name, c.password);
        ASSERT_EQ(answered.status, 303) << answered.body;
        const std::string location = answered.header("Location");
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for a prefix. Both ends are asserted, not just expected, because the cut below computes
        // its length from them.
        ASSERT_EQ(location.rfind(start + "code=", 0), 0u) << location;
        ASSERT_TRUE(location.ends_with("&" + state)) << location;
        // What remains between "code=" (5 characters) and the "&" before the state is the code.
        // Here start has 33 characters and state 28, so a Location of 131 would leave 131 - 33 - 5
        // - 28 - 1 = 64 for it.
        const std::string code = location.substr(
            start.size() + 5, location.size() - start.size() - 5 - state.size() - 1);
        EXPECT_TRUE(isLowerHexText(code)) << code;
        codes.insert(code);
    }
    // A set drops duplicates, so equal sizes mean that no code was given out twice, not even to
    // the two rows that sign in to the same account.
    EXPECT_EQ(codes.size(), cases.size());
    // Cancel needs no name or password. The state comes back with the error just as it does with a
    // code.
    EXPECT_EQ(answer("cancel", "", "").header("Location"), start + "error=access_denied&" + state);

    // The name is kept as typed but trimmed; its case does not make another account.
    const std::string token = tokenFor(client, "Ħanna Xuereb", "Ħanna's own password", "");
    EXPECT_EQ(meOf(client, token)["name"], "Ħanna Xuereb");
}

// A refusal shows the dialog again with a message and status 200, while an accepted answer is a
// 303 redirect. The table covers both sides of the two length limits.
TEST_F(LogInTest, TheDialogSaysWhatIsWrongWithANameOrAPassword) {
    httplib::Client client = server_.client();
    std::string fiftyLetters;
    // "ħ" takes two bytes in UTF-8, so these 50 letters are 100 bytes. A limit counted in bytes
    // would refuse the name that has to be accepted below.
    for (int i = 0; i < 50; ++i) fiftyLetters += "ħ";
    struct Case {
        const char* what;
        const char* action;
        std::string name;
        std::string password;
        std::string says;  // empty: accepted
    };
    // A wrong password and an unknown name have to give the same message, so the dialog does not
    // tell which names exist. Seven "ħ" are 14 bytes but still too short, and eight are enough, so
    // passwords are counted in letters too. In "Bad\xC3(Name" the byte C3 opens a two-byte
    // character that "(" cannot complete. The rows share one server, so failed sign-ins for a
    // single name have to stay below the five at which it is held back.
    const std::vector<Case> cases = {
        {"a wrong password", "signin", kPlayerName, "not-the-password", "do not match"},
        {"an unknown name", "signin", "Nobody Here", kPlayerPassword, "do not match"},
        {"an empty password", "signin", kPlayerName, "", "do not match"},
        {"a taken name", "signup", kPlayerName, "a long password", "is taken"},
        {"a taken name in other letters", "signup", "  ALEX camilleri ", "a long password",
         "is taken"},
        {"an empty name", "signup", "", "a long password", "Please type a name"},
        {"a name of spaces", "signup", " \t ", "a long password", "Please type a name"},
        {"51 letters", "signup", fiftyLetters + "x", "a long password", "at most 50 characters"},
        {"a control character", "signup", "Bad\x07Name", "a long password", "control characters"},
        {"broken UTF-8", "signup", "Bad\xC3(Name", "a long password", "not valid text"},
        {"a short password", "signup", "Short Password", "seven!!", "at least 8 characters"},
        {"a short password in letters", "signup", "Short Password", "ħħħħħħħ",
         "at least 8 characters"},
        {"50 letters", "signup", fiftyLetters, "a long password", ""},
        {"8 letters of password", "signup", "Eight Letters", "ħħħħħħħħ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = answerDialog(client, c.action, c.name, c.password);
        ASSERT_TRUE(answer);
        // An accepted answer has no dialog page to look at, so the row ends with its status.
        if (c.says.empty()) {
            EXPECT_EQ(answer->status, 303);
            continue;
        }
        EXPECT_EQ(answer->status, 200);
        EXPECT_FALSE(answer->has_header("Location"));
        EXPECT_NE(answer->body.find(c.says), std::string::npos) << answer->body;
        // The sign-in form has to be in the page again, so that the user can try once more from
        // there.
        EXPECT_NE(answer->body.find("id=\"signin\""), std::string::npos);
    }
}

TEST_F(LogInTest, TheTokenExchangeRefusesAnythingButTheLogInsOwnCode) {
    httplib::Client client = server_.client();
    // Each call signs in anew and takes the code out of the redirect, because a code that has been
    // handed in cannot serve another row.
    const auto freshCode = [&client] {
        return redirectFields(answerDialog(client, "signin", kPlayerName, kPlayerPassword))
            .at("code");
    };
    struct Case {
        const char* what;
        // The lambdas all have different types, and std::function lets them share one table. Each
        // gets a fresh code and spoils one thing about its exchange.
        std::function<Reply(const std::string& code)> exchange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a wrong verifier",
         [&](const std::string& code) {
             // This verifier has 46 characters, within the 43 to 128 that PKCE allows, so its
             // length is no reason to refuse it and only the comparison with the challenge can.
             // The next row covers the length.
             return exchangeCode(client, code, "wrong-verifier-wrong-verifier-wrong-verifier-1");
         },
         "invalid_grant"},
        {"a verifier too short",
         [&](const std::string& code) { return exchangeCode(client, code, "short"); },
         "invalid_grant"},
        {"another redirect",
         [&](const std::string& code) {
             // Only the port tells this from the address the code was issued for, 4243 instead of
             // 4242, so the whole redirect has to match and not just its host.
             return exchangeCode(client, code, kVerifier, "http://127.0.0.1:4243/done");
         },
         "invalid_grant"},
        {"another application",
         [&](const std::string& code) {
             return exchangeCode(client, code, kVerifier, kRedirect, kShippedAppId);
         },
         "invalid_client"},
        {"an unknown code",
         [&](const std::string&) { return exchangeCode(client, std::string(64, 'a')); },
         "invalid_grant"},
        {"another grant type",
         [&](const std::string& code) {
             // Params is a multimap: emplace alone would add a second grant_type beside the first,
             // so the old one is erased beforehand.
             httplib::Params form = exchangeForm(code);
             form.erase("grant_type");
             form.emplace("grant_type", "password");
             return replyOf(client.Post("/social/oauth/token", form));
         },
         "unsupported_grant_type"},
        {"no verifier",
         [&](const std::string& code) {
             httplib::Params form = exchangeForm(code);
             form.erase("code_verifier");
             return replyOf(client.Post("/social/oauth/token", form));
         },
         "invalid_request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string code = freshCode();
        Reply refused = c.exchange(code);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.body["error"], c.error);
        EXPECT_TRUE(refused.body["error_description"].is_string());
        EXPECT_FALSE(refused.body.contains("access_token"));
        // A code handed in once is used up, however the exchange went.
        if (c.error != "unsupported_grant_type" && c.error != "invalid_request" &&
            std::string(c.what) != "an unknown code") {
            // This second exchange has everything right, so only the code's being used up can
            // refuse it. The row with the unknown code is left out because its fresh code was
            // never handed in and would still be good; for the other two nothing is claimed either
            // way.
            EXPECT_EQ(exchangeCode(client, code).body["error"], "invalid_grant");
        }
    }

    // The same exchange with nothing spoiled has to succeed; otherwise the refusals above would
    // prove little.
    const std::string code = freshCode();
    Reply granted = exchangeCode(client, code);
    EXPECT_EQ(granted.status, 200);
    EXPECT_EQ(granted.body["token_type"], "Bearer");
    // A missing expires_in reads as 0 and so fails this check as well.
    EXPECT_GT(granted.body.value("expires_in", 0), 3600);
    EXPECT_EQ(granted.body["scope"], "publish_actions");
    // The token has to lead to the account that signed in, not merely be accepted.
    EXPECT_EQ(meOf(client, granted.body.value("access_token", ""))["id"], kPlayerId);
    Reply second = exchangeCode(client, code);
    EXPECT_EQ(second.status, 400);
    EXPECT_EQ(second.body["error"], "invalid_grant");
}

// Failed sign-ins are counted by name and by the address they come from; once too many fail,
// even the right password waits until the window ends. Hermetic: the counts are reached, no
// clock is waited for.
TEST_F(LogInTest, TooManyFailedSignInsAreHeldBack) {
    httplib::Client client = server_.client();
    const auto signIn = [&client](const std::string& name, const std::string& password) {
        return answerDialog(client, "signin", name, password);
    };
    // This second account is made up front, since the later steps need a name with no failures of
    // its own.
    ASSERT_EQ(answerDialog(client, "signup", "Ġużeppi Borg", "Ġużeppi's password")->status, 303);

    // The first five wrong guesses still get the ordinary dialog; it is the sixth try that is held
    // back, although its password is right.
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_EQ(signIn(kPlayerName, "guess number " + std::to_string(attempt))->status, 200);
    }
    // The name is written in capitals on purpose: the count has to follow the account, or each new
    // spelling would bring five more guesses.
    const auto held = signIn("ALEX CAMILLERI", kPlayerPassword);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 429);
    EXPECT_NE(held->body.find("try again at"), std::string::npos) << held->body;
    EXPECT_NE(held->body.find("in 15 minutes"), std::string::npos) << held->body;
    // Retry-After is in seconds, and 15 minutes are 900. The lower bound leaves a slow run some
    // 100 seconds between the failures and this answer.
    const int retryAfter = std::stoi(held->get_header_value("Retry-After"));
    EXPECT_GT(retryAfter, 800);
    EXPECT_LE(retryAfter, 900);
    EXPECT_FALSE(held->has_header("Location"));
    // The account page's sign-in counts against the same name.
    EXPECT_EQ(client
                  .Post("/social/me", httplib::Params{{"action", "signin"},
                                                      {"name", kPlayerName},
                                                      {"password", kPlayerPassword}})
                  ->status,
              429);

    // Another name still signs in; a success forgets its own failures.
    for (int attempt = 0; attempt < 4; ++attempt) signIn("Ġużeppi Borg", "wrong password");
    // Four failures are one short of the limit of five, so the right password still gets in.
    EXPECT_EQ(signIn("Ġużeppi Borg", "Ġużeppi's password")->status, 303);

    // Twenty failures from one address hold back every name from it.
    for (int attempt = 0; attempt < 11; ++attempt) {
        // With these eleven the address reaches 5 + 4 + 11 = 20. The sum only works out because
        // tries that were held back are not counted and because the successful sign-in above did
        // not take its name's four failures off the address. Each stranger has a new name, so no
        // count by name comes into play.
        EXPECT_EQ(signIn("Stranger " + std::to_string(attempt), "any password")->status, 200);
    }
    // This name and password worked a moment ago, so only the count for the address can refuse
    // them now.
    EXPECT_EQ(signIn("Ġużeppi Borg", "Ġużeppi's password")->status, 429);
    // Making an account is still open.
    EXPECT_EQ(answerDialog(client, "signup", "Newcomer", "a fine password")->status, 303);
}

}  // namespace
}  // namespace brainlure::server_testing
