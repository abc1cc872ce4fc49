// The server's own reading of a request, in this process and without a socket: the target's
// path and query, a multipart form body and the routes' patterns. An input is the target, a
// newline, the Content-Type, a newline and the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/Http.h"

namespace {
using namespace brainlure::server;

const Router& routes() {
    static const Router router = [] {
        Router made;
        const HttpHandler nothing = [](const HttpRequest&, HttpResponse&) {};
        made.get("/", nothing);
        made.get(R"(/banks/(.*))", nothing);
        made.put(R"(/leaderboard/scores/([^/]+))", nothing);
        made.get(R"(/([^/]+)/picture)", nothing);
        made.post(R"(/social/(graph|dialog)/.*)", nothing);
        return made;
    }();
    return router;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t firstLine = input.find('\n');
    const std::size_t secondLine =
        firstLine == std::string_view::npos ? firstLine : input.find('\n', firstLine + 1);
    HttpRequest request;
    request.method = size % 2 == 0 ? "GET" : "POST";
    request.target = std::string(input.substr(0, firstLine));
    const std::size_t question = request.target.find('?');
    request.path = percentDecode(std::string_view(request.target).substr(0, question), false);
    if (question != std::string::npos) request.query = request.target.substr(question + 1);
    if (firstLine != std::string_view::npos) {
        request.headers.emplace_back(
            "Content-Type", std::string(input.substr(firstLine + 1, secondLine - firstLine - 1)));
    }
    if (secondLine != std::string_view::npos)
        request.body = std::string(input.substr(secondLine + 1));

    (void)request.param("game");
    if (const auto fields = request.formFields()) {
        for (const FormField& field : *fields) {
            if (field.content.size() > request.body.size()) __builtin_trap();
        }
    }
    HttpResponse response;
    if (routes().dispatch(request, response) && request.matches.empty()) __builtin_trap();
    return 0;
}
