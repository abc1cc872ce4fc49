#include "server/Replies.h"

namespace brainlure::server {

void replyJson(HttpResponse& response, int status, const nlohmann::json& body) {
    response.status = status;
    // Text the server did not write itself (a user name) may hold broken UTF-8: replace it
    // rather than fail the answer.
    response.setContent(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                        kJsonType);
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
