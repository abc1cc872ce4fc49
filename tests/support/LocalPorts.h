#pragma once

// Ports on 127.0.0.1 for tests: a socket bound to a free port the kernel picks, and a port that
// refuses every connection for as long as the test holds it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace brainlure::testing {

inline int boundSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot bind a test socket");
    }
    return fd;
}

inline int portOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A port nothing listens on at this moment, for a program that binds it itself.
inline int freePort() {
    const int fd = boundSocket();
    const int port = portOf(fd);
    ::close(fd);
    return port;
}

// A port that is bound but never listened on, so every connection to it is refused.
class RefusingPort {
public:
    RefusingPort() : fd_(boundSocket()) {}
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return portOf(fd_); }

private:
    int fd_;
};

}  // namespace brainlure::testing
