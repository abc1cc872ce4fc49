/*
 * Shapes the server's JSON answers: both error forms build a body and hand it to replyJson, which
 * sets status and content together.
 */
#include "server/Replies.h"

namespace brainlure::server {

std::string jsonText(const nlohmann::json& body) {
    // The -1 gives compact JSON on one line; under dump's default error handler, broken UTF-8
    // would throw instead.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void replyJson(HttpResponse& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.setContent(jsonText(body), kJsonType);
}

void replyError(HttpResponse& response, int status, const std::string& message,
                const std::string& code) {
    replyJson(response, status, {{"error", {{"message", message}, {"code", code}}}});
}

void replyLeaderboardError(HttpResponse& response, int status, const std::string& message,
                           const std::string& code, const std::string& details) {
    replyJson(response, status,
              {{"error", {{"message", message}, {"code", code}, {"details", details}}}});
}

}  // namespace brainlure::server
