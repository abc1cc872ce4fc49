/*
 * Builds the social network's HTML pages as strings, along with their style sheet and their
 * content security policy. Small helpers return finished pieces of markup, the page functions join
 * them into a body, and page() wraps that body in the shared head and banner. Text that comes from
 * people or requests is escaped where it joins the markup, so a finished piece must not be escaped
 * again. The forms carry a hidden `action` field that says which button was pressed, since several
 * of them post to the same address.
 */
#include "server/SocialPages.h"

#include <ctime>

#include "engine/core/Html.h"

namespace brainlure::server {
namespace {

// The game's night-blue screens with its pink and gold accents, in its font.
constexpr const char* kStyleSheet = R"css(:root {
  --night: #1b1452; --night-light: #2e2383; --night-dark: #0d0a2e;
  --brand: #ff5c8a; --brand-dark: #d6336c; --gold: #f5b82e; --sky: #38bdf8;
  --text: #ffffff; --soft: #d4c8ff; --wrong: #ff8a8a;
}
* { box-sizing: border-box; }
html { background: var(--night); }
body {
  margin: 0; min-height: 100vh; color: var(--text);
  font-family: "DejaVu Sans", "DejaVu Sans Condensed", Verdana, sans-serif;
  background: radial-gradient(circle at 50% 0%, var(--night-light) 0, var(--night) 55%,
                              var(--night-dark) 100%);
  font-size: 17px; line-height: 1.45;
}
main { max-width: 760px; margin: 0 auto; padding: 24px 16px 48px; }
header.brand { text-align: center; margin-bottom: 18px; }
header.brand .logo {
  font-size: 42px; font-weight: bold; letter-spacing: 1px; color: var(--brand);
  text-shadow: 0 3px 0 var(--brand-dark), 0 6px 14px rgba(0, 0, 0, .45);
}
header.brand .logo span { color: var(--gold); }
header.brand p { margin: 4px 0 0; color: var(--soft); }
h1 { font-size: 24px; margin: 0 0 8px; color: var(--gold); }
h2 { font-size: 19px; margin: 0 0 12px; color: var(--gold); }
.card {
  background: rgba(46, 35, 131, .85); border: 2px solid rgba(212, 200, 255, .25);
  border-radius: 18px; padding: 20px; margin-bottom: 18px;
  box-shadow: 0 8px 24px rgba(0, 0, 0, .35);
}
.forms { display: flex; flex-wrap: wrap; gap: 18px; }
.forms .card { flex: 1 1 300px; margin-bottom: 0; }
label { display: block; font-weight: bold; margin: 12px 0 4px; color: var(--soft); }
input[type=text], input[type=password] {
  width: 100%; padding: 12px 14px; border-radius: 12px; border: 2px solid var(--night-light);
  background: #ffffff; color: var(--night-dark); font: inherit;
}
input:focus { outline: 3px solid var(--gold); }
button {
  display: block; width: 100%; margin-top: 18px; padding: 13px; border: 0; border-radius: 14px;
  font: inherit; font-weight: bold; color: #ffffff; background: var(--brand); cursor: pointer;
  box-shadow: 0 4px 0 var(--brand-dark);
}
button:hover { filter: brightness(1.08); }
button.second { background: var(--sky); box-shadow: 0 4px 0 #0369a1; }
button.quiet {
  background: transparent; box-shadow: none; border: 2px solid var(--soft); color: var(--soft);
}
.notice {
  background: rgba(255, 92, 138, .18); border: 2px solid var(--brand); color: #ffffff;
  border-radius: 14px; padding: 12px 16px; margin-bottom: 18px; font-weight: bold;
}
.hint { color: var(--soft); font-size: 14px; margin: 6px 0 0; }
ul.permissions { margin: 8px 0 0; padding-left: 22px; }
.player { display: flex; align-items: center; gap: 18px; flex-wrap: wrap; }
.player img {
  width: 112px; height: 112px; border-radius: 50%; border: 4px solid var(--gold);
  background: var(--night-dark);
}
.player .name { font-size: 26px; font-weight: bold; overflow-wrap: anywhere; }
.player .id { color: var(--soft); font-size: 14px; }
.photos { display: grid; grid-template-columns: repeat(auto-fill, minmax(220px, 1fr)); gap: 14px; }
.photos figure { margin: 0; background: var(--night-dark); border-radius: 14px; overflow: hidden; }
.photos img { display: block; width: 100%; height: auto; }
.photos figcaption { padding: 8px 10px; font-size: 14px; color: var(--soft); }
ul.requests, ul.friends { list-style: none; margin: 0; padding: 0; }
ul.requests li, ul.friends li {
  padding: 10px 0; border-bottom: 1px solid rgba(212, 200, 255, .2); overflow-wrap: anywhere;
}
ul.requests li:last-child, ul.friends li:last-child { border-bottom: 0; }
.when { color: var(--soft); font-size: 14px; }
.empty { color: var(--soft); font-style: italic; margin: 0; }
form.inline button { width: auto; padding: 10px 22px; }
@media (max-width: 480px) {
  main { padding: 16px 10px 32px; }
  header.brand .logo { font-size: 34px; }
  .card { padding: 16px; }
}
)css";

// What a permission lets the application do, for the dialog.
struct PermissionWords {
    // The permission as the request spells it.
    const char* name;
    // Completes the dialog's "and to:", so it starts with a verb in small letters.
    const char* words;
};
constexpr PermissionWords kPermissionWords[] = {
    {"publish_actions", "post pictures to your page"},
    {"user_friends", "see your friends on this network"},
    {"email", "see your e-mail address"},
};

// An unknown permission is returned under its own name, so the dialog still shows that it was
// asked for. That name may come from the request, so the caller has to escape the result.
std::string permissionWords(const std::string& permission) {
    for (const PermissionWords& known : kPermissionWords) {
        if (permission == known.name) return known.words;
    }
    return permission;
}

constexpr const char* kSocialTagline = "The class's social network";

// Escapes the title but puts `body` and `tagline` in as they are: the body must be finished
// markup, and the tagline a text that needs no escaping.
std::string page(const std::string& title, const std::string& body,
                 const char* tagline = kSocialTagline) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           escapeHtml(title) + " - Brainlure</title>\n<link rel=\"stylesheet\" href=\"" +
           kStyleSheetPath +
           "\">\n</head>\n<body>\n<main>\n<header class=\"brand\"><div class=\"logo\">Brain<span>"
           "lure</span></div><p>" +
           tagline + "</p></header>\n" + body + "</main>\n</body>\n</html>\n";
}

// No notice gives no box at all, so callers can add the result without a test. The alert role
// makes screen readers announce the text.
std::string noticeBox(const std::string& notice) {
    if (notice.empty()) return {};
    return "<div class=\"notice\" role=\"alert\">" + escapeHtml(notice) + "</div>\n";
}

// Only the value is escaped, which also keeps a quote in it from ending the attribute. The name
// goes in as it stands and must be a plain literal.
std::string hidden(const char* name, const std::string& value) {
    return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" +
           escapeHtml(value) + "\">\n";
}

// Writes the authorization request back out as hidden fields, so that it comes along with
// whichever form of the dialog is sent and need not be remembered between the two requests. The
// response type and the challenge method are fixed texts here, not taken from the request.
std::string requestFields(const AuthorizationRequest& request) {
    std::string scope;
    for (const std::string& permission : request.permissions) {
        // Joins the permissions with single spaces: "email" and "user_friends" become "email
        // user_friends", and no permissions give an empty scope.
        scope += (scope.empty() ? "" : " ") + permission;
    }
    return hidden("response_type", "code") + hidden("client_id", request.clientId) +
           hidden("redirect_uri", request.redirectUri) + hidden("state", request.state) +
           hidden("code_challenge", request.codeChallenge) +
           hidden("code_challenge_method", "S256") + hidden("scope", scope);
}

// The prefix keeps the ids apart when two forms share a page: "signin-name" and "signup-name" each
// have their own label. The typed name is filled in again after a failed try, but the password
// field starts empty.
std::string nameAndPassword(const std::string& idPrefix, const std::string& typedName,
                            const char* passwordKind, bool withHints) {
    std::string html = "<label for=\"" + idPrefix +
                       "-name\">Name</label>\n<input type=\"text\" id=\"" + idPrefix +
                       "-name\" name=\"name\" maxlength=\"200\" autocomplete=\"username\" "
                       "value=\"" +
                       escapeHtml(typedName) + "\" required>\n";
    if (withHints)
        html +=
            "<p class=\"hint\">Your name as your classmates will see it: 1 to 50 letters.</p>\n";
    html += "<label for=\"" + idPrefix +
            "-password\">Password</label>\n<input type=\"password\" id=\"" + idPrefix +
            "-password\" name=\"password\" autocomplete=\"" + passwordKind + "\" required>\n";
    if (withHints) html += "<p class=\"hint\">At least 8 characters.</p>\n";
    return html;
}

// A form of a name and a password: signing in, or making an account.
struct NameForm {
    // Serves three times: as the form's id, as the value of its hidden `action` field and as the
    // prefix of its input ids. Two forms on one page therefore need different actions.
    const char* action;
    const char* heading;  // with its tag
    // The autocomplete value: "current-password" lets a password manager fill in a saved one,
    // "new-password" lets it offer a fresh one.
    const char* passwordKind;
    // Whether the rules for a name and a password are shown, which helps only someone choosing new
    // ones.
    bool withHints;
    const char* button;
    // May be empty, which leaves the button in the style sheet's plain look.
    const char* buttonClass;
};
constexpr NameForm kSignInForm{"signin", "<h2>Sign in</h2>", "current-password",
                               false,    "Sign in",          ""};
constexpr NameForm kSignUpForm{"signup",          "<h2>New here? Make an account</h2>",
                               "new-password",    true,
                               "Make my account", "second"};
// Sends the same action as kSignInForm but has an h1, because on its page no other heading stands
// above it. The two share their ids, so they must not appear on one page.
constexpr NameForm kAccountSignInForm{
    "signin", "<h1>Sign in to see your account</h1>", "current-password", false, "Sign in", ""};

// Only `typedName` is escaped on the way, by nameAndPassword. The target, the form's texts and
// `hiddenFields` go in as markup, the last as hidden() or requestFields() made it.
std::string nameForm(const NameForm& form, const std::string& target,
                     const std::string& hiddenFields, const std::string& typedName) {
    return std::string("<form class=\"card\" method=\"post\" action=\"") + target + "\" id=\"" +
           form.action + "\">\n" + form.heading + "\n" + hiddenFields +
           hidden("action", form.action) +
           nameAndPassword(form.action, typedName, form.passwordKind, form.withHints) +
           "<button type=\"submit\" class=\"" + form.buttonClass + "\">" + form.button +
           "</button>\n</form>\n";
}

// Takes seconds since the start of 1970 and shows them in UTC, whatever the server's time zone:
// 90061 gives "1970-01-02 01:01 UTC". The text needs no escaping.
std::string dateOf(std::int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // gmtime_r fills the caller's own struct; plain gmtime shares one buffer among all threads.
    gmtime_r(&when, &utc);
    char text[32];
    // A four-digit year makes 20 characters and the closing zero, well within the 32.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

// Returns markup with the names already escaped, so the result goes into a page as it is.
std::string namesOf(const std::vector<Account>& accounts) {
    std::string names;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        // The last name is joined with "and", those before it with commas: at three names, i = 1
        // adds ", " and i = 2 adds " and ", giving "A, B and C". Two names give "A and B".
        if (i > 0) names += i + 1 == accounts.size() ? " and " : ", ";
        names += escapeHtml(accounts[i].name);
    }
    return names.empty() ? std::string("no one") : names;
}

// Serves both directions: `received` picks the words for an empty list and whether an entry shows
// its one sender or its recipients. The entries keep the order they are given in.
std::string requestList(const std::vector<AppRequest>& requests, bool received) {
    if (requests.empty()) {
        return received ? "<p class=\"empty\">No friend requests yet.</p>\n"
                        : "<p class=\"empty\">You have sent no friend requests yet.</p>\n";
    }
    std::string html = "<ul class=\"requests\">\n";
    for (const AppRequest& request : requests) {
        // The sender's name is escaped here, while namesOf has done so for the recipients; a
        // second pass would show the reader "&amp;" in place of "&".
        html += "<li><strong>" +
                (received ? "From " + escapeHtml(request.sender.name)
                          : "To " + namesOf(request.recipients)) +
                "</strong>: " + escapeHtml(request.message) + "<br><span class=\"when\">" +
                dateOf(request.sentAt) + "</span></li>\n";
    }
    return html + "</ul>\n";
}

}  // namespace

// Everything not listed is refused, scripts included, and styles load only from the server itself,
// so a style attribute or an inline style block in these pages would have no effect. `formTarget`
// is one more place forms may lead to, or empty for none. It is copied as it is and must hold no
// semicolon, which would end the directive.
std::string contentSecurityPolicy(const std::string& formTarget) {
    return "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'" +
           (formTarget.empty() ? std::string() : " " + formTarget) +
           "; frame-ancestors 'none'; base-uri 'none'";
}

// Shows what the application asks for, then offers three forms that post to the same address: sign
// in, make an account and cancel. Each carries the whole request in its hidden fields, and
// `action` tells them apart. `notice` and `typedName` bring back the outcome of an earlier try.
std::string logInDialog(const AuthorizationRequest& request, const std::string& notice,
                        const std::string& typedName) {
    std::string asked;
    for (const std::string& permission : request.permissions) {
        asked += "<li>" + escapeHtml(permissionWords(permission)) + "</li>\n";
    }
    const std::string fields = requestFields(request);
    std::string body =
        "<div class=\"card\">\n<h1>Log in to play with your class</h1>\n"
        "<p>Brainlure asks to know your name and picture";
    // With no permissions the sentence ends after "picture"; otherwise it runs on into the list.
    body += asked.empty() ? ".</p>\n"
                          : ", and to:</p>\n<ul class=\"permissions\">\n" + asked + "</ul>\n";
    body += "</div>\n" + noticeBox(notice) + "<div class=\"forms\">\n";
    body += nameForm(kSignInForm, "/social/oauth/authorize", fields, typedName);
    body += nameForm(kSignUpForm, "/social/oauth/authorize", fields, typedName);
    // Cancel is a form of its own because the name and password inputs are required: inside one of
    // the other forms, the browser would not send it while they are empty.
    body += "</div>\n<form method=\"post\" action=\"/social/oauth/authorize\" id=\"cancel\">\n" +
            fields + hidden("action", "cancel") +
            "<button type=\"submit\" class=\"quiet\">Cancel</button>\n</form>\n";
    return page("Log in", body);
}

// The title is passed on unescaped because page() escapes it for the head; the heading in the body
// is escaped here.
std::string refusalPage(const std::string& title, const std::string& message) {
    return page(title, "<div class=\"card\">\n<h1>" + escapeHtml(title) + "</h1>\n<p>" +
                           escapeHtml(message) + "</p>\n</div>\n");
}

// Fixed text throughout, under a tagline of its own instead of the social network's.
std::string moreGamesPage() {
    return page("More games",
                "<div class=\"card\">\n<h1>More games</h1>\n"
                "<p>Thank you for playing Brainlure!</p>\n"
                "<p>Brainlure lets you practise Maths, English, Religion, Physics, Maltese, "
                "Biology, Accounts and History, and even write quiz questions of your own. New "
                "games for students are on their way: come back soon to see them here.</p>\n"
                "</div>\n",
                "Games for students");
}

// There is no authorization request to carry along here, so the form gets no extra hidden fields.
std::string accountSignInPage(const std::string& notice, const std::string& typedName) {
    return page("Your account",
                noticeBox(notice) + nameForm(kAccountSignInForm, "/social/me", "", typedName));
}

// Each section is written even when it has nothing to show, with a line saying so in place of the
// list. The photos, requests and friends appear in the order `content` holds them; nothing is
// sorted or left out here.
std::string accountPage(const AccountPageContent& content) {
    const Account& account = content.account;
    std::string body = "<section class=\"card player\">\n<img src=\"/" + escapeHtml(account.id) +
                       "/picture?type=large\" alt=\"Your picture\">\n<div><div class=\"name\">" +
                       escapeHtml(account.name) + "</div><div class=\"id\">Account " +
                       escapeHtml(account.id) + "</div></div>\n</section>\n";

    body += "<section class=\"card\">\n<h2>Your posted pictures</h2>\n";
    if (content.photos.empty()) {
        body += "<p class=\"empty\">Nothing posted yet: share from the game.</p>\n";
    } else {
        body += "<div class=\"photos\">\n";
        for (const Photo& photo : content.photos) {
            // The path is escaped as a whole because the photo's id becomes part of an attribute.
            body += "<figure><img src=\"" + escapeHtml(photoPath(photo.id)) +
                    "\" alt=\"A posted picture\"><figcaption>" + escapeHtml(photo.message) +
                    "<br><span class=\"when\">" + dateOf(photo.postedAt) +
                    "</span></figcaption></figure>\n";
        }
        body += "</div>\n";
    }
    body += "</section>\n";

    body += "<section class=\"card\">\n<h2>Friend requests you received</h2>\n" +
            requestList(content.received, true) + "</section>\n";
    body += "<section class=\"card\">\n<h2>Friend requests you sent</h2>\n" +
            requestList(content.sent, false) + "</section>\n";

    body += "<section class=\"card\">\n<h2>Your classmates</h2>\n";
    if (content.friends.empty()) {
        body += "<p class=\"empty\">No classmates on this server yet.</p>\n";
    } else {
        body += "<ul class=\"friends\">\n";
        for (const Account& person : content.friends) {
            body += "<li>" + escapeHtml(person.name) + "</li>\n";
        }
        body += "</ul>\n";
    }
    // Signing out is a form post and not a link, so merely loading an address does not do it. It
    // goes to the same address as the account page's sign-in form, with `action` set to "signout".
    body +=
        "</section>\n<form class=\"inline\" method=\"post\" action=\"/social/me\" "
        "id=\"signout\">\n" +
        hidden("action", "signout") +
        "<button type=\"submit\" class=\"quiet\">Sign out</button>\n</form>\n";
    return page("Your account", body);
}

// A path from the server's root. The id is added as it is, so the result must be escaped before it
// goes into markup, as accountPage does.
std::string photoPath(const std::string& photoId) {
    return "/social/me/photos/" + photoId;
}

// The string is made at the first call, which C++ keeps to one thread, and lives until the program
// ends, so the reference stays valid and later calls copy nothing.
const std::string& pagesStyleSheet() {
    static const std::string sheet = kStyleSheet;
    return sheet;
}

}  // namespace brainlure::server
