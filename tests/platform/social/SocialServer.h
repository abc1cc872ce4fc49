#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/api/Http.h"
#include "platform/headless/LogInPage.h"
#include "platform/headless/Trace.h"
#include "platform/social/HttpSocialNetwork.h"
#include "platform/social/Pkce.h"
#include "tests/platform/curl/TestServers.h"

namespace brainlure::testing {

// The one client_id that is accepted: another gets a 400 at the log-in page and "invalid_grant" at
// the code exchange.
inline const std::string kAppId = "100000000000001";
inline const std::string kPlayerName = "Alex Camilleri";
// Answered by "me", and the first half of a picture post's "post_id".
inline const std::string kPlayerId = "100004205918345";
inline const std::string kPlayerPassword = "the player's own password";

// A request as the server received it; a multipart form's parts are in `parts`.
struct SocialRequest {
    std::string method;
    // Path and query as sent, still encoded; receivedOn() compares the start of this.
    std::string target;
    // The whole header value with its "Bearer " in front, empty when the request had none.
    std::string authorization;
    std::string contentType;
    std::string body;
    std::map<std::string, httplib::MultipartFormData> parts;
};

// The social network's side of the game server's protocol, on 127.0.0.1: the log-in page and
// the code exchange (with PKCE) for one application id and one account, "me", "me/friends",
// the picture post (only with "publish_actions") and the dialogs, every one of them behind a
// token from a log-in. It keeps every request it received.
class SocialServer {
public:
    SocialServer() : server_([this](httplib::Server& routes) { addRoutes(routes); }) {}

    int port() const { return server_.port(); }
    // The graph host as the settings write it.
    std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

    // Gives a copy made under the lock, so the test may walk through it while handlers go on
    // adding requests.
    std::vector<SocialRequest> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Compares the start only, so "/social/graph/me" also finds
    // "/social/graph/me/friends?limit=5". It must not lock mutex_ itself: received() does, and a
    // std::mutex cannot be locked twice by one thread.
    std::vector<SocialRequest> receivedOn(const std::string& pathStart) const {
        std::vector<SocialRequest> found;
        for (auto& request : received()) {
            if (request.target.rfind(pathStart, 0) == 0) found.push_back(request);
        }
        return found;
    }
    // The tokens that still open a session, in text order and not in order of issue: "token-10"
    // comes before "token-2". Empty after forgetSessions().
    std::vector<std::string> tokensIssued() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> tokens;
        for (const auto& [token, permissions] : sessions_) tokens.push_back(token);
        return tokens;
    }
    // Every token given so far is unknown from now on, as after they expired.
    void forgetSessions() {
        // Codes not yet exchanged stay good, and issued_ counts on, so a token given later never
        // has the name of a forgotten one.
        std::lock_guard lock(mutex_);
        sessions_.clear();
    }

private:
    using Json = nlohmann::json;

    static void answer(httplib::Response& response, int status, const Json& body) {
        response.status = status;
        response.set_content(body.dump(), "application/json; charset=utf-8");
    }
    // The error shape of the graph and dialog routes, an object with message and code. The token
    // exchange does not use it: its "error" is a plain string, as OAuth has it.
    static void refuse(httplib::Response& response, int status, const std::string& message) {
        answer(response, status, {{"error", {{"message", message}, {"code", "refused"}}}});
    }

    // Takes mutex_ itself, so a handler calls it before taking its own lock; the other way round
    // the handler would wait for itself.
    void record(const httplib::Request& request) {
        SocialRequest seen{request.method,
                           request.target,
                           request.get_header_value("Authorization"),
                           request.get_header_value("Content-Type"),
                           request.body,
                           {}};
        // When two parts share a name the first is kept, since emplace() leaves an existing key
        // alone.
        for (const auto& [name, part] : request.files) seen.parts.emplace(name, part);
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(seen));
    }

    // The session's permissions, or nothing (and a 401) for a missing or unknown token.
    const std::set<std::string>* session(const httplib::Request& request,
                                         httplib::Response& response) {
        // The caller holds mutex_ for the call and for as long as it uses the result, which points
        // into sessions_ and would dangle after forgetSessions(). On nullptr the 401 is already
        // written and the caller just returns.
        const std::string header = request.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        // "Bearer token-2" is looked up as "token-2". A header that is absent or starts otherwise
        // goes the same way as an unknown token.
        const auto found = header.rfind(prefix, 0) == 0
                               ? sessions_.find(header.substr(prefix.size()))
                               : sessions_.end();
        if (found == sessions_.end()) {
            refuse(response, 401, "log in first");
            return nullptr;
        }
        return &found->second;
    }

    void addRoutes(httplib::Server& routes) {
        // The form names no action, so a browser posts it back to the page's own address, query
        // included. Nothing is remembered between the two requests; the post checks the same
        // parameters again.
        routes.Get("/social/oauth/authorize",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       if (!isDialogAsked(request)) return refuse(response, 400, "not a log-in");
                       response.set_content("<form method=post></form>", "text/html");
                   });
        routes.Post("/social/oauth/authorize", [this](const httplib::Request& request,
                                                      httplib::Response& response) {
            record(request);
            if (!isDialogAsked(request)) return refuse(response, 400, "not a log-in");
            // Both ways back to the client begin like this and append to it:
            // "...?state=s1&code=code-1" after a sign-in, "...?state=s1&error=access_denied" after
            // a cancel.
            const std::string back = request.get_param_value("redirect_uri") +
                                     "?state=" + request.get_param_value("state");
            const std::string action = request.get_param_value("action");
            // Looked at before name and password, because cancelling needs neither. The 303 makes
            // the browser follow with a GET.
            if (action == "cancel") return response.set_redirect(back + "&error=access_denied", 303);
            // A wrong name or password gets a page and no redirect, so the client's redirect
            // address hears nothing of the attempt.
            if (action != "signin" || request.get_param_value("name") != kPlayerName ||
                request.get_param_value("password") != kPlayerPassword) {
                return response.set_content("<p>Wrong name or password</p>", "text/html");
            }
            std::lock_guard lock(mutex_);
            // Codes and tokens share one counter: a first log-in gets code-1 and token-2, a second
            // one code-3 and token-4.
            const std::string code = "code-" + std::to_string(++issued_);
            // Kept for the exchange, which compares the first two and turns the scope into the
            // session's permission. The order is that of the fields of Code.
            codes_[code] = {request.get_param_value("code_challenge"),
                            request.get_param_value("redirect_uri"),
                            request.get_param_value("scope")};
            response.set_redirect(back + "&code=" + code, 303);
        });
        routes.Post("/social/oauth/token",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        record(request);
                        std::lock_guard lock(mutex_);
                        const auto grant = codes_.find(request.get_param_value("code"));
                        // The end() test comes first because the others read through the iterator.
                        // The verifier is hashed and must give the challenge sent at log-in, which
                        // ties the exchange to whoever began it. A failed exchange leaves the code
                        // in place.
                        if (grant == codes_.end() ||
                            grant->second.redirectUri != request.get_param_value("redirect_uri") ||
                            request.get_param_value("client_id") != kAppId ||
                            sha256UrlSafe(request.get_param_value("code_verifier")) !=
                                grant->second.challenge) {
                            return answer(response, 400, {{"error", "invalid_grant"}});
                        }
                        const std::string token = "token-" + std::to_string(++issued_);
                        // A copy, because the erase below destroys the grant while the answer
                        // still needs its scope.
                        const std::string scope = grant->second.scope;
                        // The scope text becomes a single permission, and an empty one gives an
                        // empty set and not a set holding "".
                        sessions_[token] = scope.empty() ? std::set<std::string>{}
                                                         : std::set<std::string>{scope};
                        codes_.erase(grant);  // a code is good for one exchange
                        // The 3600 seconds are only told to the client; here a session ends when
                        // forgetSessions() is called.
                        answer(response, 200,
                               {{"access_token", token},
                                {"token_type", "Bearer"},
                                {"expires_in", 3600},
                                {"scope", scope}});
                    });
        routes.Get("/social/graph/me",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       std::lock_guard lock(mutex_);
                       if (!session(request, response)) return;
                       answer(response, 200, {{"name", kPlayerName}, {"id", kPlayerId}});
                   });
        routes.Get("/social/graph/me/friends",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       std::lock_guard lock(mutex_);
                       if (!session(request, response)) return;
                       // The extra braces make a list of one object. A bare list of name and value
                       // pairs would itself become an object.
                       answer(response, 200,
                              {{"data", Json::array({{{"name", "Maria Borg"}, {"id", "7"}}})},
                               {"summary", {{"total_count", 1}}}});
                   });
        routes.Post("/social/graph/me/photos", [this](const httplib::Request& request,
                                                      httplib::Response& response) {
            record(request);
            std::lock_guard lock(mutex_);
            // Refusals go in a fixed order: 401 without a session, 403 without the permission, 400
            // for an incomplete form. The lock is held to the end since permissions points into
            // sessions_.
            const auto* permissions = session(request, response);
            if (!permissions) return;
            if (!permissions->count("publish_actions"))
                return refuse(response, 403, "no permission to post");
            // Both are looked for among the multipart parts, so the message has to be a part of
            // the form like the picture.
            if (!request.has_file("source") || !request.has_file("message")) {
                return refuse(response, 400, "a picture post needs a message and a source");
            }
            answer(response, 200, {{"id", "9001"}, {"post_id", kPlayerId + "_9001"}});
        });
        // The group catches the dialog's name for matches[1]. A name with other characters, such
        // as a digit, does not match here and ends at the 404 below.
        routes.Post(R"(/social/dialog/([a-z_]+))",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        record(request);
                        std::lock_guard lock(mutex_);
                        if (!session(request, response)) return;
                        // With exceptions off, a body that is not JSON becomes a discarded value.
                        // That is no object, so it gets the same 400 as an unknown dialog.
                        const Json body = Json::parse(request.body, nullptr, false);
                        if (request.matches[1] != "apprequests" || !body.is_object()) {
                            return refuse(response, 400, "no such dialog");
                        }
                        answer(response, 200, {{"request", "req-1"}, {"to", Json::array()}});
                    });
        // Anything else is kept too, and is not there.
        const auto nothing = [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            refuse(response, 404, "no such object");
        };
        // These stay last: routes are tried in the order they were added, and an earlier catch-all
        // would answer for those after it.
        routes.Get(".*", nothing);
        routes.Post(".*", nothing);
        routes.Put(".*", nothing);
        routes.Delete(".*", nothing);
    }

    // Used for showing the page and for posting it. An absent parameter reads as empty and fails
    // its test. The redirect address must be on this machine with a port given, and the challenge
    // method must be S256.
    static bool isDialogAsked(const httplib::Request& request) {
        return request.get_param_value("client_id") == kAppId &&
               request.get_param_value("redirect_uri").rfind("http://127.0.0.1:", 0) == 0 &&
               !request.get_param_value("state").empty() &&
               !request.get_param_value("code_challenge").empty() &&
               request.get_param_value("code_challenge_method") == "S256";
    }

    // What a log-in settled, waiting under its code until the exchange.
    struct Code {
        std::string challenge;
        std::string redirectUri;
        std::string scope;
    };

    // Guards codes_, received_, sessions_ and issued_. Mutable so that the const readers can lock
    // it.
    mutable std::mutex mutex_;
    std::map<std::string, Code> codes_;
    std::vector<SocialRequest> received_;
    // From a token to the permissions its log-in asked for; an empty set is still a valid session.
    std::map<std::string, std::set<std::string>> sessions_;
    int issued_ = 0;
    LocalServer server_;  // last: its threads use everything above
};

// The player's browser at the log-in page, as the scripted runs have it: it signs in as the
// server's one account unless told otherwise, and traces into a file of its own.
class TestBrowser {
public:
    TestBrowser(Http& http, const std::filesystem::path& traceFile,
                const std::string& name = kPlayerName, const std::string& password = kPlayerPassword)
        : trace_(traceFile), page_(http, trace_, name, password) {}

    ScriptedLogInPage& page() { return page_; }
    // The social client's options with this browser and, when given, a session file.
    HttpSocialNetwork::Options options(std::filesystem::path sessionFile = {}) {
        // The callback holds this, so the browser has to stay where it is for as long as a client
        // may call openLogInPage.
        HttpSocialNetwork::Options options;
        options.sessionFile = std::move(sessionFile);
        options.openLogInPage = [this](const std::string& url, std::function<void()> cannotOpen) {
            // Counted and noted before the page opens, so both are right even if opening it calls
            // back at once.
            ++opened_;
            lastUrl_ = url;
            page_.open(url, std::move(cannotOpen));
        };
        return options;
    }
    int pagesOpened() const { return opened_; }
    const std::string& lastUrl() const { return lastUrl_; }

private:
    // Declared before page_, which is constructed with it.
    Trace trace_;
    ScriptedLogInPage page_;
    int opened_ = 0;
    std::string lastUrl_;
};

}  // namespace brainlure::testing
