#include "server/SocialStandIn.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "server/Clock.h"
#include "server/Replies.h"
#include "server/Tokens.h"

namespace brainlure::server {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kIdBytes = 8;
constexpr std::size_t kMostPermissions = 32;
constexpr std::size_t kLongestText = 4096;

// The file ending of a picture the server accepts, from its first bytes; nothing otherwise.
std::optional<std::string> pictureEnding(const std::string& bytes) {
    if (bytes.size() > 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) return ".jpg";
    if (bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) return ".png";
    return std::nullopt;
}

// The token of an "Authorization: Bearer T" header; empty when there is none.
std::string bearerToken(const HttpRequest& request) {
    const std::string header = request.header("Authorization");
    constexpr std::string_view kScheme = "bearer ";
    if (header.size() <= kScheme.size()) return {};
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) return {};
    }
    std::string token = header.substr(kScheme.size());
    while (!token.empty() && token.front() == ' ') token.erase(token.begin());
    while (!token.empty() && token.back() == ' ') token.pop_back();
    return token;
}

void writeFile(const fs::path& file, const std::string& bytes) {
    fs::path partial = file;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) throw std::runtime_error("cannot write a posted picture");
    }
    fs::rename(partial, file);
}

}  // namespace

SocialStandIn::SocialStandIn(Store& store, std::string appId, std::string avatarJpeg,
                             fs::path photoFolder)
    : store_(store),
      appId_(std::move(appId)),
      avatarJpeg_(std::move(avatarJpeg)),
      photoFolder_(std::move(photoFolder)) {}

void SocialStandIn::addRoutes(Router& server) {
    using Request = HttpRequest;
    using Response = HttpResponse;
    // Routes that need a session: the handler runs only once the token has been accepted.
    auto withSession =
        [this](std::function<void(const Session&, const Request&, Response&)> handler) {
            return [this, handler](const Request& request, Response& response) {
                if (const auto session = sessionOf(request, response))
                    handler(*session, request, response);
            };
        };

    server.post("/social/login",
                [this](const Request& request, Response& response) { logIn(request, response); });
    server.get("/social/graph/me", withSession([this](const Session&, const Request&,
                                                      Response& response) { me(response); }));
    server.get("/social/graph/me/friends",
               withSession([this](const Session&, const Request&, Response& response) {
                   friends(response);
               }));
    server.post("/social/graph/me/photos",
                withSession([this](const Session& session, const Request& request,
                                   Response& response) { postPhoto(session, request, response); }));
    server.post("/social/dialog/apprequests",
                withSession([this](const Session&, const Request& request, Response& response) {
                    appRequest(request, response);
                }));
    // Any other graph path or dialog: the token still comes first.
    const auto unknown = withSession([](const Session&, const Request&, Response& response) {
        replyError(response, 404, "Unknown path of the social network", "not_found");
    });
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
    if (isLowerHex(token, kTokenBytes * 2)) {
        if (auto session = store_.session(sha256Hex(token), unixSeconds())) return session;
    }
    response.setHeader("WWW-Authenticate", "Bearer");
    replyError(response, 401, "An open session is needed: log in first", "invalid_token");
    return std::nullopt;
}

void SocialStandIn::logIn(const HttpRequest& request, HttpResponse& response) {
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("app_id") || !body["app_id"].is_string()) {
        replyError(response, 400, "The log-in needs an app_id", "bad_request");
        return;
    }
    std::vector<std::string> permissions;
    if (body.contains("permissions")) {
        const json& list = body["permissions"];
        const auto isName = [](const json& permission) {
            return permission.is_string() && permission.get_ref<const std::string&>().size() <= 64;
        };
        const bool valid = list.is_array() && list.size() <= kMostPermissions &&
                           std::all_of(list.begin(), list.end(), isName);
        if (valid) {
            for (const json& permission : list)
                permissions.push_back(permission.get<std::string>());
        } else {
            replyError(response, 400, "permissions must be a list of names", "bad_request");
            return;
        }
    }
    if (!constantTimeEquals(body["app_id"].get_ref<const std::string&>(), appId_)) {
        replyError(response, 403, "This application is not known to the social network",
                   "wrong_application");
        return;
    }
    const std::string token = randomHex(kTokenBytes);
    const std::int64_t now = unixSeconds();
    store_.addSession(sha256Hex(token), permissions, now + kSessionSeconds, now);
    replyJson(response, 200, {{"access_token", token}, {"expires_in", kSessionSeconds}});
}

void SocialStandIn::me(HttpResponse& response) {
    const Account account = store_.account();
    replyJson(response, 200, {{"name", account.name}, {"id", account.id}});
}

void SocialStandIn::friends(HttpResponse& response) {
    json data = json::array();
    for (const Friend& person : store_.friends()) {
        data.push_back({{"name", person.name}, {"id", person.id}});
    }
    const std::size_t count = data.size();
    replyJson(response, 200, {{"data", std::move(data)}, {"summary", {{"total_count", count}}}});
}

void SocialStandIn::postPhoto(const Session& session, const HttpRequest& request,
                              HttpResponse& response) {
    if (!session.allows(kPublishPermission)) {
        replyError(response, 403, "Posting pictures needs the publish_actions permission",
                   "permission_missing");
        return;
    }
    const auto fields = request.formFields();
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
    const std::optional<std::string> ending = pictureEnding(picture);
    if (!ending) {
        replyError(response, 400, "The picture must be a JPEG or a PNG", "bad_request");
        return;
    }
    const FormField* messageField = field("message");
    const std::string message = messageField != nullptr ? messageField->content : std::string();
    if (message.size() > kLongestText) {
        replyError(response, 400, "The message is too long", "bad_request");
        return;
    }
    const std::string id = randomHex(kIdBytes);
    const std::string fileName = id + *ending;
    writeFile(photoFolder_ / fileName, picture);
    store_.addPhoto(id, message, fileName, unixSeconds());
    replyJson(response, 200, {{"id", id}, {"post_id", store_.account().id + "_" + id}});
}

void SocialStandIn::appRequest(const HttpRequest& request, HttpResponse& response) {
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("message") || !body["message"].is_string() ||
        body["message"].get_ref<const std::string&>().size() > kLongestText) {
        replyError(response, 400, "The dialog needs a message", "bad_request");
        return;
    }
    const std::string id = randomHex(kIdBytes);
    store_.addAppRequest(id, body["message"].get<std::string>(), unixSeconds());
    replyJson(response, 200, {{"request", id}, {"to", json::array()}});
}

void SocialStandIn::picture(const std::string& id, HttpResponse& response) {
    if (id != store_.account().id) {
        replyError(response, 404, "No picture for this id", "not_found");
        return;
    }
    response.status = 200;
    response.setContent(avatarJpeg_, "image/jpeg");
}

}  // namespace brainlure::server
