#include "server/HttpServer.h"

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <optional>
#include <thread>
#include <vector>

namespace brainlure::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using ErrorCode = beast::error_code;

// After a refusal the rest of what the client sends is read and dropped for a while before the
// connection closes, so that the client reads the answer instead of a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 8 << 20;

constexpr int kUnsupportedMediaType = 415;

// Descriptors kept for everything but connections: the stores, the logs, Redis, the listener.
constexpr rlim_t kReservedDescriptors = 128;

// How many connections can be held open: the limit asked for, raising the process's own
// descriptor limit towards it when the system allows, and less when it does not, so that the
// bound is met with a 503 rather than an accept that fails.
std::size_t connectionBound(std::size_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
    const rlim_t needed = static_cast<rlim_t>(wanted) + kReservedDescriptors;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        rlimit raised = limit;
        raised.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return wanted;
    return limit.rlim_cur > kReservedDescriptors * 2
               ? static_cast<std::size_t>(limit.rlim_cur - kReservedDescriptors)
               : static_cast<std::size_t>(limit.rlim_cur / 2);
}

// How long a loop that has just handled something keeps looking for more before it sleeps. A
// client on a kept-alive connection sends its next request within tens of microseconds of the
// last answer, sooner than a sleeping thread is woken again; a loop with nothing more to do
// sleeps after this. On a machine of fewer than four cores a looking loop would only take the
// core its clients and stores need, so loops sleep at once there.
constexpr auto kLookForMore = std::chrono::microseconds(200);
constexpr unsigned kLookingCores = 4;

// Runs a loop's handlers until the loop is stopped.
void runLoop(net::io_context& context) {
    static const bool kWorthLooking = std::thread::hardware_concurrency() >= kLookingCores;
    if (!kWorthLooking) {
        context.run();
        return;
    }
    while (!context.stopped()) {
        if (context.run_one() == 0) break;  // sleeps until there is something to do
        auto lastWork = std::chrono::steady_clock::now();
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (context.poll() > 0) {
                lastWork = now;
            } else if (context.stopped() || now - lastWork >= kLookForMore) {
                break;
            } else {
                std::this_thread::yield();  // to whatever else waits for this core
            }
        }
    }
}

// The status for a request that could not be read, or 0 to close without an answer.
int statusOfReadFailure(const ErrorCode& error) {
    if (error == http::error::body_limit) return 413;
    if (error == http::error::header_limit) return 431;
    if (error == beast::error::timeout) return 408;
    if (error == http::error::end_of_stream || error == net::error::eof ||
        error == net::error::connection_reset || error == net::error::operation_aborted ||
        error == http::error::partial_message) {
        return 0;
    }
    return 400;
}

// Inflates a gzip or zlib body; nothing when it is broken, and `tooLarge` set when it decodes to
// more than `largest` bytes (found at once: inflation stops there).
std::optional<std::string> inflated(const std::string& body, bool gzip, std::size_t largest,
                                    bool& tooLarge) {
    z_stream stream{};
    if (inflateInit2(&stream, gzip ? 15 + 16 : 15) != Z_OK) return std::nullopt;
    std::string out;
    char chunk[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) break;
        out.append(chunk, sizeof chunk - stream.avail_out);
        if (out.size() > largest) {
            tooLarge = true;
            break;
        }
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    inflateEnd(&stream);
    if (tooLarge || result != Z_STREAM_END || stream.avail_in != 0) return std::nullopt;
    return out;
}

}  // namespace

struct HttpServer::Shared {
    Shared(HttpLimits limits, Handler handler, Refusal refusal)
        : limits(limits),
          handler(std::move(handler)),
          refusal(std::move(refusal)),
          mostConnections(connectionBound(limits.mostConnections)),
          shortestDeadline(
              std::min({limits.headDeadline, limits.bodyDeadline, limits.writeDeadline})),
          contexts(makeContexts(limits.threads + 1)),
          acceptor(*contexts.front()),
          retry(*contexts.front()) {}

    // One event loop for each thread, each running alone: a connection is read, handled and
    // answered on one thread from start to end, never handed from one thread to another.
    static std::vector<std::unique_ptr<net::io_context>> makeContexts(int threads) {
        std::vector<std::unique_ptr<net::io_context>> made;
        for (int i = 0; i < std::max(1, threads); ++i) {
            made.push_back(std::make_unique<net::io_context>(1));
        }
        return made;
    }

    void accept();

    const HttpLimits limits;
    const Handler handler;
    const Refusal refusal;
    const std::size_t mostConnections;
    const std::chrono::milliseconds shortestDeadline;
    std::atomic<std::size_t> open{0};
    bool bound = false;
    // Declared after what the connections use: they end with their loops.
    std::vector<std::unique_ptr<net::io_context>> contexts;
    std::size_t nextContext = 0;  // the acceptor's alone
    tcp::acceptor acceptor;
    net::steady_timer retry;
};

namespace {

// One client's connection, from its accept to its close; it lives as long as an operation on it
// is pending.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(HttpServer::Shared& server, tcp::socket socket)
        : server_(server), stream_(std::move(socket)), deadlineTimer_(stream_.get_executor()) {
        ++server_.open;
    }
    ~Connection() { --server_.open; }

    void start() {
        ErrorCode unknown;
        const auto peer = stream_.socket().remote_endpoint(unknown);
        if (!unknown) peerAddress_ = peer.address().to_string();
        readHead();
    }

private:
    void readHead() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.limits.largestHead));
        parser_->body_limit(server_.limits.largestBody);
        within(server_.limits.headDeadline);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](ErrorCode error, std::size_t) {
                                    self->onHead(self->stepEnded(error));
                                });
    }

    // Sets the deadline of the step about to begin (reading the head or the body, writing the
    // answer, lingering). The stream's own deadlines would close the socket, leaving no way to
    // answer 408: this one stops the step's operation alone. Its timer is seldom set again: it
    // waits at most the shortest of the deadlines ahead, so that the next step's deadline is
    // rarely earlier, and when it fires before the deadline it waits again.
    void within(std::chrono::milliseconds limit) {
        deadline_ = std::chrono::steady_clock::now() + limit;
        timedOut_ = false;
        if (!waitingUntil_ || *waitingUntil_ > deadline_) waitForDeadline();
    }

    void waitForDeadline() {
        waitingUntil_ =
            std::min(deadline_, std::chrono::steady_clock::now() + server_.shortestDeadline);
        // Setting the time ends the wait under way, if any: only the latest wait counts.
        deadlineTimer_.expires_at(*waitingUntil_);
        deadlineTimer_.async_wait([self = shared_from_this(), wait = ++waits_](ErrorCode error) {
            if (wait != self->waits_) return;
            self->waitingUntil_.reset();
            if (error || !self->stream_.socket().is_open()) return;
            if (std::chrono::steady_clock::now() < self->deadline_) return self->waitForDeadline();
            self->timedOut_ = true;
            ErrorCode ignored;
            self->stream_.socket().cancel(ignored);
        });
    }

    // The failure a step ended with: a timeout when its deadline stopped it.
    ErrorCode stepEnded(const ErrorCode& error) const {
        return error && timedOut_ ? ErrorCode(beast::error::timeout) : error;
    }

    void onHead(const ErrorCode& error) {
        // A kept-alive connection that goes quiet, or closes, between requests just ends.
        if (error && parser_->got_some() == false) return close();
        if (error) return refuse(statusOfReadFailure(error));
        const auto& head = parser_->get();
        if (beast::iequals(head[http::field::expect], "100-continue")) {
            continueReply_.emplace(http::status::continue_, head.version());
            within(server_.limits.writeDeadline);
            http::async_write(stream_, *continueReply_,
                              [self = shared_from_this()](ErrorCode failed, std::size_t) {
                                  if (failed) return self->close();
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        within(server_.limits.bodyDeadline);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](ErrorCode error, std::size_t) {
                             self->onBody(self->stepEnded(error));
                         });
    }

    void onBody(const ErrorCode& error) {
        if (error) return refuse(statusOfReadFailure(error));
        auto message = parser_->release();
        request_ = requestHead(message);
        request_.body = std::move(message.body());
        request_.remoteAddress = peerAddress_;
        const int decodeFailure = decodeBody(message[http::field::content_encoding]);
        if (decodeFailure != 0) return refuse(decodeFailure);

        HttpResponse response;
        server_.handler(request_, response);
        reply(std::move(response), message.keep_alive(), message.version());
    }

    // The request's line and headers, as far as the parser read them.
    static HttpRequest requestHead(const http::request<http::string_body>& message) {
        HttpRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        const std::size_t question = request.target.find('?');
        request.path = percentDecode(std::string_view(request.target).substr(0, question), false);
        if (question != std::string::npos) request.query = request.target.substr(question + 1);
        request.headers.reserve(8);
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()),
                                         std::string(field.value()));
        }
        return request;
    }

    // Replaces a compressed body by what it decodes to; the status to refuse it with, or 0.
    int decodeBody(beast::string_view encoding) {
        if (encoding.empty() || beast::iequals(encoding, "identity")) return 0;
        const bool gzip = beast::iequals(encoding, "gzip") || beast::iequals(encoding, "x-gzip");
        if (!gzip && !beast::iequals(encoding, "deflate")) return kUnsupportedMediaType;
        bool tooLarge = false;
        auto decoded = inflated(request_.body, gzip, server_.limits.largestBody, tooLarge);
        if (tooLarge) return 413;
        if (!decoded) return 400;
        request_.body = std::move(*decoded);
        return 0;
    }

    // Answers a request that cannot be read or taken, then closes the connection.
    void refuse(int status) {
        if (status == 0) return close();
        if (parser_ && parser_->is_header_done()) {
            request_ = requestHead(parser_->get());
            request_.body.clear();
        }
        HttpResponse response;
        response.status = status;
        server_.refusal(request_, response);
        reply(std::move(response), false, 11);
    }

    void reply(HttpResponse response, bool keepAlive, unsigned version) {
        reply_.emplace();
        reply_->version(version);
        reply_->result(static_cast<unsigned>(response.status));
        if (!response.contentType.empty()) {
            reply_->set(http::field::content_type, response.contentType);
        }
        for (const auto& [name, value] : response.headers) reply_->insert(name, value);
        reply_->keep_alive(keepAlive);
        if (request_.method == "HEAD") {
            reply_->content_length(response.body.size());
        } else {
            reply_->body() = std::move(response.body);
            reply_->prepare_payload();
        }
        within(server_.limits.writeDeadline);
        http::async_write(stream_, *reply_,
                          [self = shared_from_this(), keepAlive](ErrorCode error, std::size_t) {
                              if (error) return self->close();
                              if (keepAlive) {
                                  self->request_ = {};
                                  return self->readHead();
                              }
                              self->linger();
                          });
    }

    // Ends sending, and reads what the client still sends until it closes too, for a while.
    void linger() {
        ErrorCode ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        if (!lingering_) {
            lingering_ = true;
            within(kLingerTime);
        }
        discard_.resize(16384);
        stream_.async_read_some(net::buffer(discard_),
                                [self = shared_from_this()](ErrorCode error, std::size_t got) {
                                    self->lingered_ += got;
                                    if (error || self->lingered_ > kLingerBytes) {
                                        return self->close();
                                    }
                                    self->linger();
                                });
    }

    void close() {
        deadlineTimer_.cancel();
        ErrorCode ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    HttpServer::Shared& server_;
    beast::tcp_stream stream_;
    net::steady_timer deadlineTimer_;
    std::chrono::steady_clock::time_point deadline_{};
    std::optional<std::chrono::steady_clock::time_point> waitingUntil_;
    std::uint64_t waits_ = 0;
    bool timedOut_ = false;  // the step under way passed its deadline
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string peerAddress_;  // read once: it does not change on a kept-alive connection
    HttpRequest request_;
    std::optional<http::response<http::empty_body>> continueReply_;
    std::optional<http::response<http::string_body>> reply_;
    std::vector<char> discard_;
    std::size_t lingered_ = 0;
    bool lingering_ = false;
};

// Tells a client over the bound that the server is busy, without waiting on it.
void turnAway(tcp::socket& socket) {
    static constexpr std::string_view kBusy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
        "Connection: close\r\nContent-Length: 74\r\n\r\n"
        R"({"error":{"message":"The server is busy: try again","code":"unavailable"}})";
    static_assert(kBusy.size() - kBusy.find("\r\n\r\n") - 4 == 74);
    ErrorCode ignored;
    socket.non_blocking(true, ignored);
    socket.write_some(net::buffer(kBusy.data(), kBusy.size()), ignored);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

}  // namespace

void HttpServer::Shared::accept() {
    // The first loop is the acceptor's alone, so that a route that takes long never holds up
    // new connections.
    net::io_context& loop = *contexts[1 + nextContext++ % (contexts.size() - 1)];
    acceptor.async_accept(loop, [this, &loop](ErrorCode error, tcp::socket socket) {
        if (error == net::error::operation_aborted || !acceptor.is_open()) return;
        if (error) {
            // Out of descriptors, most likely: try again shortly rather than spin.
            retry.expires_after(std::chrono::milliseconds(50));
            retry.async_wait([this](ErrorCode waited) {
                if (!waited) accept();
            });
            return;
        }
        if (open.load() >= mostConnections) {
            turnAway(socket);
        } else {
            ErrorCode ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            // Started on its own loop, the only thread that touches it from now on.
            auto connection = std::make_shared<Connection>(*this, std::move(socket));
            net::post(loop, [connection] { connection->start(); });
        }
        accept();
    });
}

HttpServer::HttpServer(HttpLimits limits, Handler handler, Refusal refusal)
    : shared_(std::make_unique<Shared>(limits, std::move(handler), std::move(refusal))) {}

HttpServer::~HttpServer() = default;

std::variant<int, std::string> HttpServer::bind(const std::string& address, int port) {
    ErrorCode error;
    const auto ip = net::ip::make_address(address, error);
    if (error) return "not an address: " + address;
    const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    tcp::acceptor& acceptor = shared_->acceptor;
    acceptor.open(endpoint.protocol(), error);
    // Lets a restarted server bind while the last run's connections wait out TIME_WAIT; it
    // never lets two servers listen on one port (that would be SO_REUSEPORT, never set).
    if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (error == net::error::address_in_use) {
        acceptor.close();
        return "port " + std::to_string(port) + " on " + address +
               " is already taken by another program";
    }
    if (!error) acceptor.listen(shared_->limits.listenQueue, error);
    if (error) {
        acceptor.close();
        return error.message();
    }
    shared_->bound = true;
    return static_cast<int>(acceptor.local_endpoint().port());
}

bool HttpServer::run() {
    if (!shared_->bound) return false;
    shared_->accept();
    std::vector<std::thread> workers;
    // Loops without a connection yet must not return: each is kept running until stop().
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keep;
    for (auto& context : shared_->contexts) keep.push_back(net::make_work_guard(*context));
    for (std::size_t i = 1; i < shared_->contexts.size(); ++i) {
        workers.emplace_back([this, i] { runLoop(*shared_->contexts[i]); });
    }
    runLoop(*shared_->contexts.front());
    for (std::thread& worker : workers) worker.join();
    return true;
}

void HttpServer::stop() {
    for (auto& context : shared_->contexts) context->stop();
}

}  // namespace brainlure::server
