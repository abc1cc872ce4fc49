/*
 * Serves a small social network over HTTP: addRoutes ties each path to a method, and the methods
 * work on the shared store and account book. A log-in runs from the dialog to its posted answer,
 * which stores the permissions and issues a code; the token request then trades that code for a
 * bearer token. The graph and dialog requests pass through sessionOf, which accepts that token.
 * The account page uses a separate cookie session, opened by either sign-in form or by a sign-up
 * in the dialog. Both sign-in forms go through signIn and so share its counts of failures.
 */
#include "server/SocialStandIn.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>

#include "server/Clock.h"
#include "server/DataFiles.h"
#include "server/FormFields.h"
#include "server/Replies.h"
#include "server/SocialPages.h"
#include "server/Tokens.h"

namespace brainlure::server {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Random bytes behind a bearer token or a page cookie. Each is written in hex, so both are 64
// characters long, the length that sessionOf and pageAccountOf check.
constexpr std::size_t kTokenBytes = 32;
// Random bytes behind the id of a posted picture or an app request, 16 characters in hex.
constexpr std::size_t kIdBytes = 8;
// In bytes, not characters: UTF-8 letters outside ASCII count more than once.
constexpr std::size_t kLongestText = 4096;
// Checked on the list as sent, before repeated ids are dropped.
constexpr std::size_t kMostRecipients = 1000;

// The file ending of a picture the server accepts, from its first bytes; nothing otherwise.
std::optional<std::string> pictureEnding(const std::string& bytes) {
    // The size is tested first and must exceed the signature, so a body that is nothing but a
    // signature is refused.
    if (bytes.size() > 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) return ".jpg";
    // The signature holds no zero byte, so comparing with a C string covers all eight bytes.
    if (bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) return ".png";
    return std::nullopt;
}

// The token of an "Authorization: Bearer T" header; empty when there is none.
std::string bearerToken(const HttpRequest& request) {
    // The scheme is matched in any letter case and the spaces around the token are dropped:
    // "bearer  abc " gives "abc".
    const std::string header = request.header("Authorization");
    constexpr std::string_view kScheme = "bearer ";
    // A header no longer than the scheme has no token, and this check also keeps the loop below
    // within the header.
    if (header.size() <= kScheme.size()) return {};
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        // The cast matters: tolower is undefined for a negative char, which a byte above 127 can
        // be.
        if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) return {};
    }
    std::string token = header.substr(kScheme.size());
    while (!token.empty() && token.front() == ' ') token.erase(token.begin());
    while (!token.empty() && token.back() == ' ') token.pop_back();
    return token;
}

// An HTML page, never cached, never framed, and with nothing on it but the server's own.
void replyPage(HttpResponse& response, int status, const std::string& html,
               const std::string& formTarget = {}) {
    response.status = status;
    // `formTarget` widens the policy for forms alone; it stays empty for pages whose forms post to
    // this server only.
    response.setHeader("Content-Security-Policy", contentSecurityPolicy(formTarget));
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("Referrer-Policy", "no-referrer");
    response.setHeader("Cache-Control", "no-store");
    response.setContent(html, kHtmlType);
}

void replyRefusal(HttpResponse& response, int status, const std::string& message) {
    replyPage(response, status, refusalPage("This log-in cannot go on", message));
}

// The fields of the log-in dialog's address or form, and the log-in they ask for.
struct LogInFields {
    Fields fields;
    AuthorizationRequest logIn;
};

// Nothing, with the refusal written, when the fields are broken (`broken` says how to the
// player) or ask for a log-in the server does not give.
std::optional<LogInFields> readLogIn(std::string_view encoded, const std::string& appId,
                                     const char* broken, HttpResponse& response) {
    // `encoded` is the query of the dialog's address or the body of its form; both carry the same
    // log-in fields and get the same checks.
    std::optional<Fields> fields = parseFields(encoded);
    if (!fields) {
        replyRefusal(response, 400, broken);
        return std::nullopt;
    }
    // A refused log-in ends here with a page. Nothing is sent to the redirect address of a request
    // that did not pass, and callers may use that address only once this function has returned a
    // value.
    auto checked = readAuthorizationRequest(*fields, appId);
    if (const auto* refused = std::get_if<RequestRefused>(&checked)) {
        replyRefusal(response, 400, refused->message);
        return std::nullopt;
    }
    return LogInFields{std::move(*fields), std::get<AuthorizationRequest>(std::move(checked))};
}

void replyHeldBack(HttpResponse& response, std::int64_t until, std::int64_t now) {
    // Rounds up to whole minutes, and never below one: 61 seconds left gives (61 + 59) / 60 = 2,
    // and 60 seconds gives 1.
    const std::int64_t minutes = std::max<std::int64_t>(1, (until - now + 59) / 60);
    const std::time_t when = static_cast<std::time_t>(until);
    std::tm utc{};
    // gmtime_r fills the caller's own struct, where gmtime would share one buffer between threads.
    gmtime_r(&when, &utc);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M", &utc);
    response.setHeader("Retry-After", std::to_string(until - now));
    replyPage(response, 429,
              refusalPage("Too many attempts",
                          "Too many sign-ins failed for this name or from this computer. Please "
                          "try again at " +
                              std::string(clock) + " UTC, in " + std::to_string(minutes) +
                              (minutes == 1 ? " minute." : " minutes.")));
}

void redirect(HttpResponse& response, const std::string& address) {
    // 303 makes the browser fetch the new address with GET, so a posted form with its password is
    // not sent on to it.
    response.status = 303;
    response.setHeader("Location", address);
    response.setHeader("Cache-Control", "no-store");
}

std::string permissionList(const std::vector<std::string>& permissions) {
    std::string list;
    for (const std::string& permission : permissions) {
        // Puts a space between the names and none at the ends: "a" and "b" give "a b", and an
        // empty list gives an empty text.
        list += (list.empty() ? "" : " ") + permission;
    }
    return list;
}

}  // namespace

// The store and the account book are kept by reference, so both must outlive this object.
SocialStandIn::SocialStandIn(Store& store, AccountBook& accounts, std::string appId,
                             fs::path photoFolder)
    : store_(store),
      accounts_(accounts),
      appId_(std::move(appId)),
      photoFolder_(std::move(photoFolder)) {}

// The handlers capture `this`, so the object must stay alive and in place for as long as the
// router may call them.
void SocialStandIn::addRoutes(Router& server) {
    using Request = HttpRequest;
    using Response = HttpResponse;
    // Routes that need a session: the handler runs only once the token has been accepted.
    auto withSession =
        [this](std::function<void(const Session&, const Request&, Response&)> handler) {
            // `handler` is captured by copy because the parameter is gone by the time a request
            // arrives. When sessionOf returns nothing it has already written the 401, so there is
            // nothing left to do here.
            return [this, handler](const Request& request, Response& response) {
                if (const auto session = sessionOf(request, response))
                    handler(*session, request, response);
            };
        };
    // Turns a member function that takes request and response into a handler. These routes do not
    // ask for a bearer token; the methods do their own checks.
    const auto bind = [this](void (SocialStandIn::*handler)(const Request&, Response&)) {
        return [this, handler](const Request& request, Response& response) {
            (this->*handler)(request, response);
        };
    };

    server.get("/social/oauth/authorize", bind(&SocialStandIn::logInDialog));
    server.post("/social/oauth/authorize", bind(&SocialStandIn::logInAnswer));
    server.post("/social/oauth/token", bind(&SocialStandIn::token));
    server.get("/social/me", bind(&SocialStandIn::accountPage));
    server.post("/social/me", bind(&SocialStandIn::accountForm));
    // The group takes lower-case hex only, the form of the ids made in postPhoto, so no slash or
    // dot can reach the handler.
    server.get(R"(/social/me/photos/([0-9a-f]+))",
               [this](const Request& request, Response& response) {
                   postedPhoto(request.matches[1], request, response);
               });
    server.get(kStyleSheetPath, [](const Request&, Response& response) {
        // The style sheet is the same for everyone and may be kept for an hour, unlike the pages,
        // which are sent with no-store.
        response.setHeader("Cache-Control", "max-age=3600");
        response.setContent(pagesStyleSheet(), "text/css; charset=utf-8");
    });

    server.get("/social/graph/me",
               withSession([this](const Session& session, const Request&, Response& response) {
                   me(session, response);
               }));
    server.get("/social/graph/me/friends",
               withSession([this](const Session& session, const Request&, Response& response) {
                   friends(session, response);
               }));
    server.post("/social/graph/me/photos",
                withSession([this](const Session& session, const Request& request,
                                   Response& response) { postPhoto(session, request, response); }));
    server.post(
        "/social/dialog/apprequests",
        withSession([this](const Session& session, const Request& request, Response& response) {
            appRequest(session, request, response);
        }));
    // Any other graph path or dialog: the token still comes first.
    const auto unknown = withSession([](const Session&, const Request&, Response& response) {
        replyError(response, 404, "Unknown path of the social network", "not_found");
    });
    // These patterns also fit the exact graph and dialog paths, which are registered before them.
    server.get(R"(/social/(graph|dialog)/.*)", unknown);
    server.post(R"(/social/(graph|dialog)/.*)", unknown);

    // At the root, as the game's picture download addresses it on the graph host.
    server.get(R"(/([^/]+)/picture)", [this](const Request& request, Response& response) {
        picture(request.matches[1], response);
    });
}

std::optional<Session> SocialStandIn::sessionOf(const HttpRequest& request,
                                                HttpResponse& response) {
    const std::string token = bearerToken(request);
    // A token of the wrong length or alphabet is turned away before any hashing or look-up; an
    // empty one from bearerToken fails here too.
    if (isLowerHex(token, kTokenBytes * 2)) {
        // The store knows a session by the SHA-256 of its token, so the token has to be hashed in
        // the same way here as in token().
        if (auto session = store_.session(sha256Hex(token), unixSeconds())) return session;
    }
    // A missing, malformed or unknown token gets the same answer, so the client learns only that
    // it must log in.
    response.setHeader("WWW-Authenticate", "Bearer");
    replyError(response, 401, "An open session is needed: log in first", "invalid_token");
    return std::nullopt;
}

std::variant<Account, AccountError, SocialStandIn::HeldBack> SocialStandIn::signIn(
    const std::string& name, const std::string& password, const std::string& address) {
    const std::int64_t now = unixSeconds();
    const auto cleaned = cleanAccountName(name);
    // Names that clean to the same key share one count of failures. A name that cannot be cleaned
    // is counted as it was typed, so such attempts are limited as well.
    const std::string nameKey = std::holds_alternative<std::string>(cleaned)
                                    ? nameKeyOf(std::get<std::string>(cleaned))
                                    : name;
    // Both limits are asked before the password is looked at, so during a hold even the right
    // password is turned away.
    if (const auto until = failuresByName_.heldUntil(nameKey, now)) return HeldBack{*until};
    if (const auto until = failuresByAddress_.heldUntil(address, now)) return HeldBack{*until};
    if (auto account = accounts_.signIn(name, password)) {
        // Success clears the count of the name but not of the address; otherwise one good sign-in
        // would wipe out the failures with other names from the same address.
        failuresByName_.forget(nameKey);
        return *account;
    }
    // A failure counts twice, once for the name and once for the address, and either count can
    // bring on the hold.
    failuresByName_.fail(nameKey, now);
    failuresByAddress_.fail(address, now);
    // One message serves an unknown name and a wrong password, so it does not reveal which names
    // have accounts.
    return AccountError{"That name and password do not match an account. Please try again."};
}

void SocialStandIn::logInDialog(const HttpRequest& request, HttpResponse& response) {
    const auto read = readLogIn(request.query, appId_, "The log-in address is broken.", response);
    if (!read) return;
    const AuthorizationRequest& logIn = read->logIn;
    // The qualifier is needed: inside the class, the plain name would find this member and not the
    // page function of the namespace.
    replyPage(response, 200, server::logInDialog(logIn, "", ""),
              formActionSourceOf(logIn.redirectUri));
}

void SocialStandIn::logInAnswer(const HttpRequest& request, HttpResponse& response) {
    // Nothing about the dialog is remembered between showing it and its answer. The form brings
    // the log-in's fields back, and they are checked again in full because the browser could have
    // changed them.
    const auto read =
        readLogIn(request.body, appId_, "The log-in form came back broken.", response);
    if (!read) return;
    const Fields& fields = read->fields;
    const AuthorizationRequest& logIn = read->logIn;
    const std::string action = fieldOr(fields, "action");
    // Cancelling is handled before the name and password are read. The application gets its own
    // `state` back, so it can match the answer to its request.
    if (action == "cancel") {
        redirect(response, withFields(logIn.redirectUri,
                                      {{"error", "access_denied"}, {"state", logIn.state}}));
        return;
    }
    const std::string name = fieldOr(fields, "name");
    const std::string password = fieldOr(fields, "password");
    // The starting value is only a placeholder: each branch below either replaces it or returns.
    std::variant<Account, AccountError, HeldBack> outcome = AccountError{};
    if (action == "signin") {
        outcome = signIn(name, password, request.remoteAddress);
    } else if (action == "signup") {
        // A sign-up ends in the same outcome type as a sign-in, so a new account goes on to
        // receive its code without signing in separately.
        auto made = accounts_.signUp(name, password);
        if (auto* account = std::get_if<Account>(&made)) {
            outcome = *account;
        } else {
            outcome = std::get<AccountError>(made);
        }
    } else {
        replyRefusal(response, 400, "The log-in form came back without its choice.");
        return;
    }

    if (const auto* held = std::get_if<HeldBack>(&outcome)) {
        replyHeldBack(response, held->until, unixSeconds());
        return;
    }
    if (const auto* error = std::get_if<AccountError>(&outcome)) {
        // The dialog comes back with the error and the typed name filled in; the password is not
        // passed on and must be typed again.
        replyPage(response, 200, server::logInDialog(logIn, error->message, name),
                  formActionSourceOf(logIn.redirectUri));
        return;
    }
    const Account& account = std::get<Account>(outcome);
    // The permissions are stored before the code goes out, since token() reads them from the store
    // to report the scope.
    store_.grant(account.id, logIn.clientId, logIn.permissions);
    // The code is tied to the account, the application, the redirect address and the PKCE
    // challenge, which redeemCode can then hold against the token request.
    const std::string code = codes_.issue(
        {account.id, logIn.clientId, logIn.redirectUri, logIn.codeChallenge, 0}, unixSeconds());
    // The same log-in also signs the browser in to the account page; its cookie travels on the
    // redirect below.
    openPageSession(account.id, response);
    redirect(response, withFields(logIn.redirectUri, {{"code", code}, {"state", logIn.state}}));
}

void SocialStandIn::token(const HttpRequest& request, HttpResponse& response) {
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Pragma", "no-cache");
    const std::optional<Fields> form = parseFields(request.body);
    // A body that cannot be read becomes a TokenError as well, so both kinds of failure leave
    // through the one 400 answer below.
    const auto redeemed = form
                              ? redeemCode(*form, appId_, codes_, unixSeconds())
                              : std::variant<CodeGrant, TokenError>(TokenError{
                                    "invalid_request", "The body must be a form, each field once"});
    if (const auto* error = std::get_if<TokenError>(&redeemed)) {
        replyJson(response, 400,
                  {{"error", error->error}, {"error_description", error->description}});
        return;
    }
    const CodeGrant& grant = std::get<CodeGrant>(redeemed);
    // The plain token exists only in this answer. The store receives its hash, so a lost token
    // cannot be read back and needs a new log-in.
    const std::string token = randomHex(kTokenBytes);
    const std::int64_t now = unixSeconds();
    store_.addSession(sha256Hex(token), grant.accountId, grant.clientId, now + kSessionSeconds,
                      now);
    replyJson(response, 200,
              {{"access_token", token},
               {"token_type", "Bearer"},
               {"expires_in", kSessionSeconds},
               {"scope", permissionList(store_.grants(grant.accountId, grant.clientId))}});
}

void SocialStandIn::me(const Session& session, HttpResponse& response) {
    const std::optional<Account> account = accounts_.account(session.accountId);
    // A session can still be open when its account no longer exists, so the look-up may find
    // nothing; the client is then told to log in again.
    if (!account) {
        replyError(response, 401, "The session's account is gone", "invalid_token");
        return;
    }
    replyJson(response, 200, {{"name", account->name}, {"id", account->id}});
}

void SocialStandIn::friends(const Session& session, HttpResponse& response) {
    json data = json::array();
    // There is no list of friendships: each other account in the store counts as a friend.
    // appRequest and the account page follow the same rule.
    for (const Account& person : store_.accountsOtherThan(session.accountId)) {
        data.push_back({{"name", person.name}, {"id", person.id}});
    }
    // Counted before the array is moved into the answer, because a moved-from array no longer
    // tells its size.
    const std::size_t count = data.size();
    replyJson(response, 200, {{"data", std::move(data)}, {"summary", {{"total_count", count}}}});
}

void SocialStandIn::postPhoto(const Session& session, const HttpRequest& request,
                              HttpResponse& response) {
    // The permission is checked before the form is read, so a session without it gets 403 whatever
    // it posted.
    if (!session.allows(kPublishPermission)) {
        replyError(response, 403, "Posting pictures needs the publish_actions permission",
                   "permission_missing");
        return;
    }
    const auto fields = request.formFields();
    // Gives the first field of that name, or null when the form is unreadable or lacks it. The
    // pointer leads into `fields`, which must stay alive and unchanged while it is used.
    const auto field = [&fields](std::string_view name) -> const FormField* {
        if (!fields) return nullptr;
        for (const FormField& found : *fields) {
            if (found.name == name) return &found;
        }
        return nullptr;
    };
    const FormField* source = field("source");
    if (source == nullptr) {
        replyError(response, 400, "The post needs a picture in the field source", "bad_request");
        return;
    }
    const std::string& picture = source->content;
    // The kind of picture is decided by its first bytes; the file name and type given in the form
    // are not consulted.
    const std::optional<std::string> ending = pictureEnding(picture);
    if (!ending) {
        replyError(response, 400, "The picture must be a JPEG or a PNG", "bad_request");
        return;
    }
    const FormField* messageField = field("message");
    // The message is optional: without the field the picture is stored with an empty one.
    const std::string message = messageField != nullptr ? messageField->content : std::string();
    if (message.size() > kLongestText) {
        replyError(response, 400, "The message is too long", "bad_request");
        return;
    }
    const std::string id = randomHex(kIdBytes);
    // The name is built from the server's own id and one of two fixed endings, so nothing the
    // client typed becomes part of a path. postedPhoto later reads the picture type from this
    // ending.
    const std::string fileName = id + *ending;
    // The file is written before its record is added, so the store does not list a picture whose
    // file is still to come.
    writeFileReplacing(photoFolder_ / fileName, picture);
    store_.addPhoto({id, session.accountId, message, fileName, unixSeconds()});
    replyJson(response, 200, {{"id", id}, {"post_id", session.accountId + "_" + id}});
}

void SocialStandIn::appRequest(const Session& session, const HttpRequest& request,
                               HttpResponse& response) {
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object and
    // so fails the next check.
    const json body = json::parse(request.body, nullptr, false);
    // The order matters: reading a missing key of a const object is undefined in this library, and
    // get_ref needs the value to be a string.
    if (!body.is_object() || !body.contains("message") || !body["message"].is_string() ||
        body["message"].get_ref<const std::string&>().size() > kLongestText) {
        replyError(response, 400, "The dialog needs a message", "bad_request");
        return;
    }
    std::vector<std::string> friendIds;
    for (const Account& person : store_.accountsOtherThan(session.accountId)) {
        friendIds.push_back(person.id);
    }
    // Without a "to" the request goes to every friend. An empty list is different: it passes the
    // checks below and names nobody.
    std::vector<std::string> to = friendIds;
    if (body.contains("to")) {
        const json& chosen = body["to"];
        const auto isFriend = [&friendIds](const json& id) {
            // The type is tested first, so a number or null in the list counts as no friend and
            // does not make get_ref throw.
            return id.is_string() && std::find(friendIds.begin(), friendIds.end(),
                                               id.get_ref<const std::string&>()) != friendIds.end();
        };
        // One bad id refuses the whole request; nothing is stored for the others. The sender's own
        // id is bad too, as it is not among the friends.
        if (!chosen.is_array() || chosen.size() > kMostRecipients ||
            !std::all_of(chosen.begin(), chosen.end(), isFriend)) {
            replyError(response, 400, "to must list ids of the account's friends", "bad_request");
            return;
        }
        to.clear();
        for (const json& id : chosen) {
            // Drops repeats and keeps the order of first appearance: a, b, a becomes a, b, so
            // nobody is listed twice.
            if (std::find(to.begin(), to.end(), id.get<std::string>()) == to.end())
                to.push_back(id.get<std::string>());
        }
    }
    const std::string id = randomHex(kIdBytes);
    store_.addAppRequest(id, session.accountId, body["message"].get<std::string>(), to,
                         unixSeconds());
    // The answer names the recipients actually stored, which may be fewer than were sent or all
    // friends when none were chosen.
    replyJson(response, 200, {{"request", id}, {"to", to}});
}

void SocialStandIn::picture(const std::string& id, HttpResponse& response) {
    // No session is asked for here: whoever knows an account's id can fetch its picture.
    const std::optional<std::string> bytes = accounts_.picture(id);
    if (!bytes) {
        replyError(response, 404, "No picture for this id", "not_found");
        return;
    }
    response.status = 200;
    response.setContent(*bytes, "image/jpeg");
}

std::optional<std::string> SocialStandIn::pageAccountOf(const HttpRequest& request) {
    const auto cookie = cookieValue(request.header("Cookie"), kPageCookie);
    // Only a value shaped like one from openPageSession is hashed and looked up.
    if (!cookie || !isLowerHex(*cookie, kTokenBytes * 2)) return std::nullopt;
    return store_.pageSessionAccount(sha256Hex(*cookie), unixSeconds());
}

void SocialStandIn::openPageSession(const std::string& accountId, HttpResponse& response) {
    const std::string cookie = randomHex(kTokenBytes);
    const std::int64_t now = unixSeconds();
    // The store and the cookie get the same lifetime of seven days, and again only the hash is
    // stored.
    store_.addPageSession(sha256Hex(cookie), accountId, now + kPageSessionSeconds, now);
    // The path keeps the cookie to addresses under /social, HttpOnly hides it from scripts, and
    // SameSite=Strict keeps browsers from sending it with requests that start on another site.
    response.setHeader("Set-Cookie",
                       std::string(kPageCookie) + "=" + cookie + "; Path=/social; Max-Age=" +
                           std::to_string(kPageSessionSeconds) + "; HttpOnly; SameSite=Strict");
}

void SocialStandIn::accountPage(const HttpRequest& request, HttpResponse& response) {
    const std::optional<std::string> accountId = pageAccountOf(request);
    // No cookie, a session that is not open and an account that is gone all end in the same
    // sign-in form.
    const std::optional<Account> account = accountId ? accounts_.account(*accountId) : std::nullopt;
    if (!account) {
        replyPage(response, 200, accountSignInPage("", ""));
        return;
    }
    // The values fill AccountPageContent by position. The received and the sent requests have the
    // same type, so swapping them would still compile and show each under the wrong heading.
    replyPage(response, 200,
              server::accountPage(
                  {*account, store_.photosOf(account->id), store_.appRequestsSentTo(account->id),
                   store_.appRequestsSentBy(account->id), store_.accountsOtherThan(account->id)}));
}

void SocialStandIn::accountForm(const HttpRequest& request, HttpResponse& response) {
    const std::optional<Fields> fields = parseFields(request.body);
    // An unreadable body leaves the action empty and so ends in the 400 below; that is why
    // `fields` can be used without a check after it.
    const std::string action = fields ? fieldOr(*fields, "action") : std::string();
    if (action == "signout") {
        const auto cookie = cookieValue(request.header("Cookie"), kPageCookie);
        // The session is removed from the store as well, so a copy of the cookie stops working
        // too. Signing out without a cookie is fine and still redirects.
        if (cookie) store_.removePageSession(sha256Hex(*cookie));
        // Name and path must match those set in openPageSession, or the browser would keep the old
        // cookie; Max-Age=0 makes it drop the cookie at once.
        response.setHeader("Set-Cookie", std::string(kPageCookie) +
                                             "=; Path=/social; Max-Age=0; HttpOnly; "
                                             "SameSite=Strict");
        redirect(response, "/social/me");
        return;
    }
    if (action != "signin") {
        replyPage(response, 400, refusalPage("Not understood", "The form came back broken."));
        return;
    }
    const std::string name = fieldOr(*fields, "name");
    // The same signIn as in the log-in dialog, so failures on one form count towards a hold on the
    // other.
    const auto outcome = signIn(name, fieldOr(*fields, "password"), request.remoteAddress);
    if (const auto* held = std::get_if<HeldBack>(&outcome)) {
        replyHeldBack(response, held->until, unixSeconds());
    } else if (const auto* error = std::get_if<AccountError>(&outcome)) {
        replyPage(response, 200, accountSignInPage(error->message, name));
    } else {
        openPageSession(std::get<Account>(outcome).id, response);
        // Redirecting after the sign-in means that reloading the page does not post the password
        // again.
        redirect(response, "/social/me");
    }
}

void SocialStandIn::postedPhoto(const std::string& id, const HttpRequest& request,
                                HttpResponse& response) {
    const std::optional<std::string> accountId = pageAccountOf(request);
    const std::optional<Photo> photo = store_.photo(id);
    // Another account's picture is answered as no picture at all.
    if (!accountId || !photo || photo->accountId != *accountId) {
        replyError(response, 404, "There is nothing here", "not_found");
        return;
    }
    // The path comes from the stored record, not from the address. A file that has gone gives the
    // same 404 as an unknown id.
    const std::optional<std::string> bytes = readFileBytes(photoFolder_ / photo->fileName);
    if (!bytes) {
        replyError(response, 404, "There is nothing here", "not_found");
        return;
    }
    // The picture is meant for its owner alone, so neither shared caches nor the browser may keep
    // it.
    response.setHeader("Cache-Control", "private, no-store");
    response.setHeader("X-Content-Type-Options", "nosniff");
    // The ending was chosen from the picture's bytes in postPhoto and is either .png or .jpg, so
    // whatever is not PNG is JPEG.
    response.setContent(*bytes, photo->fileName.ends_with(".png") ? "image/png" : "image/jpeg");
}

}  // namespace brainlure::server
