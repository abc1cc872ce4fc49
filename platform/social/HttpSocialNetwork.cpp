#include "platform/social/HttpSocialNetwork.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "platform/api/Files.h"
#include "platform/social/UrlEncoding.h"

namespace brainlure {

namespace {

using Json = nlohmann::json;

bool isSuccess(long status) {
    return status >= 200 && status < 300;
}

// Game texts are UTF-8; a stray byte is replaced rather than failing the whole request.
std::string jsonText(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// What an event carries when no answer of the server's says why: the server's error shape.
std::string errorJson(const std::string& message, const std::string& code) {
    return jsonText(Json{{"error", {{"message", message}, {"code", code}}}});
}

// A name or file name inside the quotes of a Content-Disposition line, as browsers write it.
std::string quotedFormText(const std::string& text) {
    std::string quoted;
    for (const char c : text) {
        if (c == '"') {
            quoted += "%22";
        } else if (c == '\r') {
            quoted += "%0D";
        } else if (c == '\n') {
            quoted += "%0A";
        } else {
            quoted += c;
        }
    }
    return quoted;
}

struct FormPart {
    std::string name;
    std::string content;
    std::string fileName;     // empty: a text field
    std::string contentType;  // of a file
};

// A multipart form; `boundary` gets a line that none of the parts contains.
std::string multipartForm(const std::vector<FormPart>& parts, std::string& boundary) {
    for (int attempt = 0;; ++attempt) {
        boundary = "BrainlureFormBoundary" + std::to_string(attempt);
        bool clashes = false;
        for (const auto& part : parts) {
            clashes = clashes || part.content.find(boundary) != std::string::npos;
        }
        if (!clashes) break;
    }
    std::string body;
    for (const auto& part : parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + quotedFormText(part.name) + '"';
        if (!part.fileName.empty()) {
            body += "; filename=\"" + quotedFormText(part.fileName) + "\"\r\n";
            body += "Content-Type: " + part.contentType;
        }
        body += "\r\n\r\n" + part.content + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

// A graph path of plain segments: none empty, none "." or "..", which would climb out of the
// graph.
bool isGraphPath(std::string_view path) {
    if (path.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (end == path.size()) return true;
        start = end + 1;
    }
}

// Why a result is a failure, as the event's response: the server's own answer when there was
// one.
std::string failureText(const HttpResult& result) {
    if (result.isError) return errorJson(result.error, "network");
    return result.body.empty() ? errorJson("HTTP " + std::to_string(result.status), "http")
                               : result.body;
}

}  // namespace

struct HttpSocialNetwork::State : std::enable_shared_from_this<State> {
    // A graph request or a dialog: what is sent, and what its result is reported as.
    struct Outgoing {
        SocialEvent::Type type = SocialEvent::Type::Request;
        std::string dialogName;
        HttpRequest request;
    };

    State(Http& http, TaskQueue& events, Scheduler& clock, std::string graphHost, Options options)
        : http(http),
          events(events),
          host(std::move(graphHost)),
          base("http://" + host),
          options(options),
          dialog(http, events, clock, base, options.openLogInPage, options.dialog) {
        if (options.sessionFile.empty()) return;
        if (auto kept = readKeptSession(options.sessionFile); kept && kept->host == host) {
            keptAppId = kept->appId;
            grant = std::move(kept->grant);
            token = grant.token;
        }
    }

    Http& http;
    TaskQueue& events;
    const std::string host;
    const std::string base;
    const Options options;
    BrowserLogIn dialog;

    std::string token;  // empty: no session
    SocialGrant grant;  // of the session, while it is open
    std::string keptAppId;
    std::shared_ptr<const SocialListener> latest;
    int loginsInFlight = 0;
    std::vector<Outgoing> waiting;  // for a session, while log-ins are in flight

    HttpRequest makeRequest(std::string method, std::string path) const {
        HttpRequest request;
        request.method = std::move(method);
        request.url = base + path;
        request.headers = {{"Accept", "application/json"}};
        request.timeout = options.timeout;
        request.sizeLimit = options.answerLimit;
        return request;
    }

    void report(const SocialEvent& event) const {
        // A copy: the listener may log in again, which replaces `latest`.
        if (const auto listener = latest; listener && *listener) (*listener)(event);
    }

    static SocialEvent failureOf(const Outgoing& outgoing, std::string why) {
        SocialEvent event;
        event.type = outgoing.type;
        event.isError = true;
        event.name = outgoing.dialogName;
        event.response = std::move(why);
        return event;
    }

    // Reports at the next drain, never during the game's call.
    void reportLater(SocialEvent event) {
        events.post([weak = weak_from_this(), event = std::move(event)] {
            if (const auto state = weak.lock()) state->report(event);
        });
    }

    void send(Outgoing outgoing) {
        outgoing.request.headers.emplace_back("Authorization", "Bearer " + token);
        const SocialEvent::Type type = outgoing.type;
        std::string dialogName = outgoing.dialogName;
        http.request(std::move(outgoing.request),
                     [weak = weak_from_this(), type, dialogName = std::move(dialogName),
                      used = token](const HttpResult& result) {
                         const auto state = weak.lock();
                         if (!state) return;
                         SocialEvent event;
                         event.type = type;
                         event.name = dialogName;
                         event.isError = result.isError || !isSuccess(result.status);
                         event.response = event.isError ? failureText(result) : result.body;
                         if (!result.isError && result.status == 401 && state->token == used) {
                             state->closeSession();
                         }
                         state->report(event);
                     });
    }

    void dispatch(Outgoing outgoing) {
        if (!token.empty()) {
            send(std::move(outgoing));
        } else if (loginsInFlight > 0) {
            waiting.push_back(std::move(outgoing));
        } else {
            reportLater(failureOf(outgoing, errorJson("no session: log in first", "no_session")));
        }
    }

    // The token was refused: it is dropped here and from the session file.
    void closeSession() {
        const std::string refused = std::exchange(token, {});
        grant = {};
        if (options.sessionFile.empty()) return;
        if (const auto kept = readKeptSession(options.sessionFile);
            kept && kept->grant.token == refused) {
            std::error_code error;
            std::filesystem::remove(options.sessionFile, error);
        }
    }

    void keep(const std::string& appId) {
        if (options.sessionFile.empty()) return;
        writeKeptSession(options.sessionFile, {appId, host, grant});
    }

    // A log-in has ended: what waited for a session is sent, or fails when none opened and
    // no other log-in can open one.
    void release() {
        if (token.empty() && loginsInFlight > 0) return;
        auto released = std::exchange(waiting, {});
        for (auto& outgoing : released) {
            if (!token.empty()) {
                send(std::move(outgoing));
            } else {
                report(failureOf(outgoing, errorJson("the log-in failed", "no_session")));
            }
        }
    }
};

HttpSocialNetwork::HttpSocialNetwork(Http& http, TaskQueue& events, Scheduler& clock,
                                     std::string graphHost, Options options)
    : state_(std::make_shared<State>(http, events, clock, std::move(graphHost),
                                     std::move(options))) {}

HttpSocialNetwork::~HttpSocialNetwork() = default;

bool HttpSocialNetwork::hasSession() const {
    return !state_->token.empty();
}

bool HttpSocialNetwork::isDialogOpen() const { return state_->dialog.isOpen(); }

void HttpSocialNetwork::logIn(std::string_view appId, std::vector<std::string> permissions,
                              SocialListener listener) {
    auto own = std::make_shared<const SocialListener>(std::move(listener));
    State& state = *state_;
    state.latest = own;
    if (!state.token.empty() && state.keptAppId == appId && state.grant.allows(permissions)) {
        // The open session serves: it opens again at the next drain, as a log-in would.
        state.events.post([weak = std::weak_ptr<State>(state_), own = std::move(own)] {
            if (!weak.lock()) return;
            SocialEvent event;
            event.type = SocialEvent::Type::Session;
            event.phase = "login";
            if (*own) (*own)(event);
        });
        return;
    }
    ++state.loginsInFlight;
    state.dialog.logIn(
        std::string(appId), permissions,
        [weak = std::weak_ptr<State>(state_), own = std::move(own), appId = std::string(appId)](
            std::optional<SocialGrant> grant, const std::string& why) {
            const auto state = weak.lock();
            if (!state) return;
            --state->loginsInFlight;
            SocialEvent event;
            event.type = SocialEvent::Type::Session;
            if (grant) {
                state->grant = std::move(*grant);
                state->token = state->grant.token;
                state->keptAppId = appId;
                state->keep(appId);
                event.phase = "login";
            } else {
                event.phase = "loginFailed";
                event.isError = true;
                event.response = errorJson(why, "login_failed");
            }
            if (*own) (*own)(event);
            state->release();
        });
}

void HttpSocialNetwork::request(std::string_view path, std::string_view method,
                                std::map<std::string, std::string> params,
                                std::optional<SocialImage> image) {
    // "me", "/me" and "me/photos" alike; nothing in the path can start a query.
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    State::Outgoing outgoing;
    outgoing.request =
        state_->makeRequest(std::string(method), "/social/graph/" + percentEncode(path, "/"));
    HttpRequest& request = outgoing.request;
    if (!isGraphPath(path)) {
        state_->reportLater(State::failureOf(outgoing, errorJson("not a graph path", "bad_path")));
        return;
    }
    if (method == "GET" && !image) {
        if (!params.empty()) request.url += '?' + formEncoded(params);
    } else if (method == "POST" && image) {
        // A plain name is one of the game's own files, from its asset folder.
        const std::filesystem::path file = image->file.has_parent_path() || image->file.is_absolute()
                                               ? image->file
                                               : state_->options.assetFolder / image->file;
        const auto bytes = readFile(file, state_->options.imageLimit);
        if (!bytes) {
            state_->reportLater(
                State::failureOf(outgoing, errorJson("the image could not be read", "no_image")));
            return;
        }
        std::vector<FormPart> parts;
        for (auto& [name, value] : params) parts.push_back({name, std::move(value), {}, {}});
        parts.push_back({"source", *bytes, image->file.filename().string(), image->contentType});
        std::string boundary;
        request.body = multipartForm(parts, boundary);
        request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    } else if (method == "POST") {
        request.body = formEncoded(params);
        request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    } else {
        state_->reportLater(State::failureOf(
            outgoing, errorJson("a graph request is a GET or a POST", "bad_method")));
        return;
    }
    state_->dispatch(std::move(outgoing));
}

void HttpSocialNetwork::showDialog(std::string_view name,
                                   std::map<std::string, std::string> params) {
    State::Outgoing outgoing;
    outgoing.type = SocialEvent::Type::Dialog;
    outgoing.dialogName = std::string(name);
    outgoing.request = state_->makeRequest("POST", "/social/dialog/" + percentEncode(name));
    outgoing.request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    outgoing.request.body = jsonText(Json(params));
    state_->dispatch(std::move(outgoing));
}

}  // namespace brainlure
