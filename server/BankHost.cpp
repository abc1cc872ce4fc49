/*
 * Answers three kinds of GET request: a fixed JSON reply at the root, an HTML page, and question
 * banks read from the content folder. addRoutes hangs the handlers on the router, and the bank
 * route calls bank() with the name in the path.
 */
#include "server/BankHost.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "server/Replies.h"
#include "server/SocialPages.h"

namespace brainlure::server {
BankHost::BankHost(std::filesystem::path contentFolder)
    : contentFolder_(std::move(contentFolder)) {}

std::optional<std::string> BankHost::bank(std::string_view requestedName) const {
    const auto listed = std::find(kBankNames.begin(), kBankNames.end(), requestedName);
    if (listed == kBankNames.end()) return std::nullopt;
    // The path is made from the list's own entry, not from the request.
    std::ifstream in(contentFolder_ / std::string(*listed), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The bank handler keeps `this`, so the BankHost must outlive the router's use of it.
void BankHost::addRoutes(Router& server) const {
    server.get("/", [](const HttpRequest&, HttpResponse& response) {
        replyJson(response, 200, {{"service", "brainlure"}});
    });
    server.get("/more-games", [](const HttpRequest&, HttpResponse& response) {
        response.status = 200;
        response.setContent(moreGamesPage(), kHtmlType);
    });
    server.get(R"(/banks/(.*))", [this](const HttpRequest& request, HttpResponse& response) {
        // matches[1] is what follows /banks/; an empty name is not in the list and gets 404 too.
        const std::optional<std::string> bytes = bank(request.matches[1]);
        if (!bytes) {
            replyError(response, 404, "There is no such question bank", "not_found");
            return;
        }
        response.status = 200;
        response.setContent(*bytes, kJsonType);
    });
}

}  // namespace brainlure::server
