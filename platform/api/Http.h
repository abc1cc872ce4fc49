#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/api/Files.h"

namespace brainlure {

// What a download reports, always on the event thread: one Began, Progress as bytes arrive
// (only when asked for), and one Ended; or, on any failure, one Ended with `isError` set.
struct DownloadEvent {
    enum class Phase { Began, Progress, Ended };
    Phase phase = Phase::Began;
    bool isError = false;
    std::string url;
    std::string file;
    long status = 0;             // the HTTP status, when one arrived
    std::uint64_t bytes = 0;     // received so far
    std::uint64_t expected = 0;  // 0 when the server did not say
    std::string error;           // why it failed, for the console
};

struct DownloadRequest {
    std::string url;
    std::string file;  // a plain file name
    Folder folder = Folder::Documents;
    bool reportProgress = false;
    std::uint64_t sizeLimit = 8 * 1024 * 1024;
    // Run on the finished body before it replaces the old file; a non-empty answer (the reason)
    // rejects the body and keeps the old file. Runs on a worker thread: it must only look at
    // the bytes.
    std::function<std::string(const std::string& body)> validate;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// A request whose answer the caller reads (the social network, the leaderboard).
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds timeout{15'000};
    std::uint64_t sizeLimit = 8 * 1024 * 1024;
};

// Any HTTP response is a response, whatever its status; `isError` means that none arrived (no
// connection, refused, timeout, a body over the limit), and `error` says why.
struct HttpResult {
    bool isError = false;
    long status = 0;
    std::string body;
    std::string error;
    std::string location;  // where a redirect answer points, made absolute
};

// HTTP for the game. A download is written to a temporary file and renamed over the old file
// only when the transfer succeeded with a 2xx status (and the body passed `validate`), so a
// failed, refused, cut-off or oversized transfer leaves the old file as it was. Only http and
// https are followed, also on redirects.
class Http {
public:
    virtual ~Http() = default;
    virtual void download(DownloadRequest request,
                          std::function<void(const DownloadEvent&)> listener) = 0;
    // Sends the request in the background; the listener gets the result on the event thread.
    // A client that sends no such requests keeps this default, which fails at once.
    virtual void request(HttpRequest request, std::function<void(const HttpResult&)> listener) {
        (void)request;
        if (listener) listener(HttpResult{true, 0, {}, "this client sends no requests"});
    }
    // Blocks the event thread until a response arrives or the timeout passes; nothing when no
    // response at all could be had (any status counts as a response).
    virtual std::optional<HttpResponse> getBlocking(const std::string& url,
                                                    std::chrono::milliseconds timeout) = 0;
};

}  // namespace brainlure
