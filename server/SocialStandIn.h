#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "server/Accounts.h"
#include "server/Authorization.h"
#include "server/Http.h"
#include "server/Store.h"

namespace brainlure::server {

// The game's social network over HTTP: the log-in dialog and the token exchange of the
// authorization-code flow with PKCE, the graph requests and dialogs of a signed-in account, the
// accounts' pictures and the account page. Sessions are kept in the store, so they outlive a
// restart of the server; log-in codes live in memory for a minute.
class SocialStandIn {
public:
    static constexpr int kSessionSeconds = 30 * 24 * 3600;
    static constexpr int kPageSessionSeconds = 7 * 24 * 3600;
    static constexpr const char* kPublishPermission = "publish_actions";
    static constexpr const char* kPageCookie = "brainlure_page";
    // Failed sign-ins held back: so many for a name, or from one address, within the window.
    static constexpr int kFailuresByName = 5;
    static constexpr int kFailuresByAddress = 20;
    static constexpr std::int64_t kFailureWindowSeconds = 15 * 60;

    // `photoFolder` receives the posted pictures, under names the server makes.
    SocialStandIn(Store& store, AccountBook& accounts, std::string appId,
                  std::filesystem::path photoFolder);

    void addRoutes(Router& server);

private:
    struct HeldBack {
        std::int64_t until = 0;
    };
    // A sign-in by name and password, counted against both limits.
    std::variant<Account, AccountError, HeldBack> signIn(const std::string& name,
                                                         const std::string& password,
                                                         const std::string& address);

    void logInDialog(const HttpRequest& request, HttpResponse& response);
    void logInAnswer(const HttpRequest& request, HttpResponse& response);
    void token(const HttpRequest& request, HttpResponse& response);

    void me(const Session& session, HttpResponse& response);
    void friends(const Session& session, HttpResponse& response);
    void postPhoto(const Session& session, const HttpRequest& request, HttpResponse& response);
    void appRequest(const Session& session, const HttpRequest& request, HttpResponse& response);
    void picture(const std::string& id, HttpResponse& response);

    void accountPage(const HttpRequest& request, HttpResponse& response);
    void accountForm(const HttpRequest& request, HttpResponse& response);
    void postedPhoto(const std::string& id, const HttpRequest& request, HttpResponse& response);

    // The open session of the request's bearer token, or a 401 answer and nothing.
    std::optional<Session> sessionOf(const HttpRequest& request, HttpResponse& response);
    // The account the browser signed in to the account page as, by its cookie.
    std::optional<std::string> pageAccountOf(const HttpRequest& request);
    // Signs the browser in to the account page as `accountId`.
    void openPageSession(const std::string& accountId, HttpResponse& response);

    Store& store_;
    AccountBook& accounts_;
    const std::string appId_;
    const std::filesystem::path photoFolder_;
    AuthorizationCodes codes_;
    AttemptLimit failuresByName_{kFailuresByName, kFailureWindowSeconds};
    AttemptLimit failuresByAddress_{kFailuresByAddress, kFailureWindowSeconds};
};

}  // namespace brainlure::server
