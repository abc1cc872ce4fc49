#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/TaskQueue.h"
#include "platform/api/Files.h"
#include "platform/api/Http.h"

namespace brainlure {

// HTTP on libcurl: downloads and requests run on one worker thread of their own and report to
// the event thread through its task queue; the blocking GET runs on the calling thread.
//
// A download reports Began when the final response's status line arrives with a 2xx status,
// Progress (when asked for) at most four times a second as the body arrives, and then exactly
// one Ended. A transfer that fails before any 2xx response (no connection, refused, timeout,
// an HTTP error status, a redirect to another scheme) reports only the Ended, with `isError`.
// A destination that is not a plain file name reports that Ended at the next drain, without
// starting a transfer.
//
// libcurl itself is loaded by the worker when it starts, or, with `deferLibrary`, once
// `loadLibrary` is called (the desktop keeps it off the path to its first frame); what is asked
// for meanwhile waits. Without the library every transfer ends at once, as an error.
//
// Nothing here writes a log line: addresses may carry keys, and error texts never hold them.
class CurlHttp final : public Http {
public:
    struct Options {
        std::chrono::milliseconds connectTimeout{10'000};
        // The whole transfer, redirects included; a question bank is a few tens of kilobytes.
        std::chrono::milliseconds totalTimeout{60'000};
        long maxRedirects = 5;
        // The library's file (the one the client is built against), and whether the worker
        // waits for `loadLibrary` before it loads it.
        std::string library = "libcurl.so.4";
        bool deferLibrary = false;
        // Called on the event thread, once, with the reason, when the library cannot be loaded.
        std::function<void(const std::string&)> libraryMissing;
    };

    // Starts the worker thread. `files` and `queue` must outlive this object.
    CurlHttp(Files& files, TaskQueue& queue);
    CurlHttp(Files& files, TaskQueue& queue, Options options);
    // Cancels the transfers in flight (their temporary files are removed, the old files stay)
    // and joins the worker. From then on no listener of this object is called, even for events
    // that are still in the queue.
    ~CurlHttp() override;

    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    void download(DownloadRequest request,
                  std::function<void(const DownloadEvent&)> listener) override;

    // Sends the method, the headers and the body as given (a caller that names no Content-Type
    // gets none) and reports exactly one result, at a drain. Any status is a result; a redirect
    // is not followed but reported, since a signed request is only valid for its own address.
    // An error result says why no response could be had: no connection, refused, the request's
    // timeout (the whole exchange), a body over the request's size limit. A method or header
    // that is not well formed (a line end in a value, say) fails at the next drain without a
    // connection.
    void request(HttpRequest request, std::function<void(const HttpResult&)> listener) override;

    // Lets a worker that waits for it load libcurl. Safe to call more than once.
    void loadLibrary();

    // Follows redirects like a download; lets the worker load libcurl first when it waits for
    // that. Nothing when no complete response arrived in time, when its body was larger than
    // 8 MiB, or without libcurl.
    std::optional<HttpResponse> getBlocking(const std::string& url,
                                            std::chrono::milliseconds timeout) override;

    // Blocks until every download and request started so far has ended and its last event is
    // in the queue, or until `limit` has passed; true when idle. The events still need a drain
    // to be delivered.
    bool waitUntilIdle(std::chrono::milliseconds limit);

    // Downloads and requests started and not yet ended.
    std::size_t inFlight() const;

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace brainlure
