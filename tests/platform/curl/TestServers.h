#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include "tests/support/LocalPorts.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace brainlure::testing {

inline std::string localUrl(int port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// A well-behaved HTTP server on 127.0.0.1 and a free port, running until destroyed.
class LocalServer {
public:
    explicit LocalServer(const std::function<void(httplib::Server&)>& addRoutes) {
        addRoutes(server_);
        // One request per connection: stopping would otherwise wait out idle keep-alive ones.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("no free port for the test server");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        server_.stop();
        thread_.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const { return localUrl(port_, path); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A server that misbehaves on purpose: it reads each request and answers with `reply` exactly
// as given, then closes the connection; with an empty reply it never answers and holds the
// connection open until destroyed.
class RawServer {
public:
    explicit RawServer(std::string reply) : reply_(std::move(reply)), listenFd_(boundSocket()) {
        if (::listen(listenFd_, 16) != 0) throw std::runtime_error("cannot listen");
        thread_ = std::thread([this] { run(); });
    }
    ~RawServer() {
        stop_ = true;
        thread_.join();
        for (const int fd : held_) ::close(fd);
        ::close(listenFd_);
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return portOf(listenFd_); }
    std::string url(const std::string& path) const { return localUrl(port(), path); }
    int requestsSeen() const { return requests_.load(); }

private:
    bool readable(int fd) const {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, 20) > 0;
    }

    void run() {
        while (!stop_) {
            if (!readable(listenFd_)) continue;
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::string request;
            while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
                if (!readable(fd)) continue;
                char buffer[1024];
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            ++requests_;
            if (reply_.empty()) {
                held_.push_back(fd);
                continue;
            }
            std::size_t sent = 0;
            while (sent < reply_.size()) {
                const ssize_t wrote =
                    ::send(fd, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0) break;
                sent += static_cast<std::size_t>(wrote);
            }
            ::close(fd);
        }
    }

    const std::string reply_;
    const int listenFd_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::vector<int> held_;  // the server thread's until it has stopped
    std::thread thread_;
};

}  // namespace brainlure::testing
