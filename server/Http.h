#pragma once

#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brainlure::server {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body.
struct FormField {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
};

// A request as a route sees it: read whole, its body already decoded and within the limit.
struct HttpRequest {
    std::string method;
    std::string target;  // the path with its query, exactly as sent
    std::string path;    // the path before the query, percent-decoded
    std::string query;   // after the '?', as sent
    HttpHeaders headers;
    std::string body;
    std::string remoteAddress;  // the client's IP address
    // What the route's pattern captured: [0] the whole path, then each group.
    std::vector<std::string> matches;

    // The first header of that name (any case); empty when there is none.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    // The first query parameter of that name, decoded; empty when there is none.
    std::string param(std::string_view name) const;
    // The fields of a multipart/form-data body; nothing when the body is not one or is broken.
    std::optional<std::vector<FormField>> formFields() const;
};

// The answer a route writes. A failure left without a body is described by the server.
struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType;
    HttpHeaders headers;

    void setContent(std::string content, std::string type) {
        body = std::move(content);
        contentType = std::move(type);
    }
    void setHeader(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
    }
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

// The server's routes in the order they were added; the first whose method and pattern match
// the whole path handles the request. A pattern without regular-expression characters is
// compared as plain text, so the common routes cost no expression matching.
class Router {
public:
    void add(std::string method, const std::string& pattern, HttpHandler handler);
    void get(const std::string& pattern, HttpHandler handler) { add("GET", pattern, handler); }
    void post(const std::string& pattern, HttpHandler handler) { add("POST", pattern, handler); }
    void put(const std::string& pattern, HttpHandler handler) { add("PUT", pattern, handler); }
    void del(const std::string& pattern, HttpHandler handler) { add("DELETE", pattern, handler); }
    void patch(const std::string& pattern, HttpHandler handler) { add("PATCH", pattern, handler); }

    // Runs the matching route with `request.matches` filled in; false when none matches. HEAD
    // is routed as GET.
    bool dispatch(HttpRequest& request, HttpResponse& response) const;

private:
    struct Route {
        std::string method;
        std::string literal;                // when the pattern is plain text
        std::optional<std::regex> pattern;  // otherwise
        HttpHandler handler;
    };
    std::vector<Route> routes_;
};

// Percent-decoding of a path (`plusIsSpace` false) or a query value (true). Broken escapes are
// kept as they are.
std::string percentDecode(std::string_view text, bool plusIsSpace);

}  // namespace brainlure::server
