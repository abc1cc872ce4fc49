#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "server/Http.h"

namespace brainlure::server {

// What a connection may take from the server: how big, how slow and how many.
struct HttpLimits {
    std::size_t largestBody = 1 << 20;  // after decoding, however it was sent
    std::size_t largestHead = 16 << 10;
    // From the first byte awaited (on a kept-alive connection: from the last answer) to the end
    // of the request's head; then for the whole body; then for writing the answer.
    std::chrono::milliseconds headDeadline{10'000};
    std::chrono::milliseconds bodyDeadline{30'000};
    std::chrono::milliseconds writeDeadline{30'000};
    // Fewer when the system's limit on open descriptors does not allow as many.
    std::size_t mostConnections = 1024;
    int threads = 8;
    int listenQueue = 4096;
};

// The server's HTTP/1.1 transport on Boost.Beast: every connection is read and written without
// a thread of its own, on a small pool of threads, each with its own event loop, that also run
// the routes; one more thread only accepts connections. Keep-alive, TCP_NODELAY,
// deadlines, a bound on open connections and the body limit are its own; what a request means
// is the handler's.
class HttpServer {
public:
    // Answers a request read whole.
    using Handler = std::function<void(HttpRequest&, HttpResponse&)>;
    // Writes the body of a failure the transport found itself (400, 408, 413, 415, 431, 503):
    // `response.status` is set, the request holds what could be read of it (perhaps nothing).
    using Refusal = std::function<void(const HttpRequest&, HttpResponse&)>;

    HttpServer(HttpLimits limits, Handler handler, Refusal refusal);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The port bound (the free one picked for 0), or why it cannot be bound. Never shares a
    // port with another listener.
    std::variant<int, std::string> bind(const std::string& address, int port);
    // Serves until stop(); false when nothing was bound.
    bool run();
    // Safe from any thread, also before run() (which then returns at once).
    void stop();

    struct Shared;

private:
    std::unique_ptr<Shared> shared_;
};

}  // namespace brainlure::server
