#include "server/BankHost.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "server/Replies.h"

namespace brainlure::server {
namespace {

constexpr const char* kMoreGamesPage = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>More games</title>
<style>
body { font-family: sans-serif; background: #4fc3c7; color: #1e2a38; margin: 0; padding: 2em; }
main { max-width: 36em; margin: auto; background: #fff; border-radius: 1em; padding: 1.5em 2em; }
h1 { color: #f28c28; }
</style>
</head>
<body>
<main>
<h1>More games</h1>
<p>Thank you for playing Brainlure!</p>
<p>Brainlure lets you practise Maths, English, Religion, Physics, Maltese, Biology, Accounts and
History, and even write quiz questions of your own. New games for students are on their way:
come back soon to see them here.</p>
</main>
</body>
</html>
)html";

}  // namespace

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

void BankHost::addRoutes(Router& server) const {
    server.get("/", [](const HttpRequest&, HttpResponse& response) {
        replyJson(response, 200, {{"service", "brainlure"}});
    });
    server.get("/more-games", [](const HttpRequest&, HttpResponse& response) {
        response.status = 200;
        response.setContent(kMoreGamesPage, "text/html; charset=utf-8");
    });
    server.get(R"(/banks/(.*))", [this](const HttpRequest& request, HttpResponse& response) {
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
