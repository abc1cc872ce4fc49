#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/Authorization.h"
#include "server/Store.h"

namespace brainlure::server {

// The server's web pages, as HTML text: the log-in dialog, the pages that refuse a request,
// the signed-in account's own page and the more-games page. Every text from outside is escaped; the
// pages need no script and draw with one style sheet served beside them.

constexpr const char* kHtmlType = "text/html; charset=utf-8";
constexpr const char* kStyleSheetPath = "/social/pages.css";

// The Content-Security-Policy of every page: nothing but the server's own style sheet and
// pictures, no script, no frames; forms post to the server itself and, for the log-in dialog,
// to `formTarget` (its answers are redirects there).
std::string contentSecurityPolicy(const std::string& formTarget = {});

// The dialog that asks the player to sign in or to make an account for the application, with
// `notice` (an error, when not empty) above the forms and the name typed last time in them.
std::string logInDialog(const AuthorizationRequest& request, const std::string& notice,
                        const std::string& typedName);

// A page that says a request cannot be served, and why.
std::string refusalPage(const std::string& title, const std::string& message);

// The page of the adverts' more-games link: what the game's makers offer besides Brainlure.
std::string moreGamesPage();

// The sign-in form of the account page, for a browser that is not signed in.
std::string accountSignInPage(const std::string& notice, const std::string& typedName);

struct AccountPageContent {
    Account account;
    std::vector<Photo> photos;
    std::vector<AppRequest> received;
    std::vector<AppRequest> sent;
    std::vector<Account> friends;
};
std::string accountPage(const AccountPageContent& content);

// The path the account page shows a posted picture at (served only to its owner).
std::string photoPath(const std::string& photoId);

const std::string& pagesStyleSheet();

}  // namespace brainlure::server
