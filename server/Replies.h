#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "server/Http.h"

namespace brainlure::server {

constexpr const char* kJsonType = "application/json; charset=utf-8";

// The JSON as the server writes it. Text the server did not write itself (a user name) may hold
// broken UTF-8: it is replaced rather than failing the answer.
std::string jsonText(const nlohmann::json& body);

// A JSON answer with its status.
void replyJson(HttpResponse& response, int status, const nlohmann::json& body);

// {"error": {"message": ..., "code": ...}}, as every part of the server answers a failure.
void replyError(HttpResponse& response, int status, const std::string& message,
                const std::string& code);

// The leaderboard's failures also carry "details", which the game writes to its console.
void replyLeaderboardError(HttpResponse& response, int status, const std::string& message,
                           const std::string& code, const std::string& details);

}  // namespace brainlure::server
