// The game's server as a client meets it: each input is sent as the raw bytes of one
// connection to a server running in this process on a loopback port, and must be answered or
// closed, never crash or hang it. Between inputs the server keeps its store, as it would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <variant>

#include "server/GameServer.h"
#include "tests/fuzz/FuzzFolder.h"

namespace {
using namespace brainlure;

class RunningServer {
public:
    RunningServer()
        : server_(settings(), folder_.files().folder(Folder::Documents),
                  std::filesystem::path(BRAINLURE_SOURCE_DIR) / "content" / "banks") {
        const auto bound = server_.bind("127.0.0.1", 0);
        if (!std::holds_alternative<int>(bound)) std::abort();
        port_ = std::get<int>(bound);
        thread_ = std::thread([this] { server_.run(); });
    }
    ~RunningServer() {
        server_.stop();
        thread_.join();
    }

    // Sends the bytes on a fresh connection, ends the sending side and reads until the server
    // closes (or a generous deadline passes: a server that never answers fails the input).
    void exchange(const std::uint8_t* data, std::size_t size) const {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval deadline{.tv_sec = 20, .tv_usec = 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::abort();
        }
        for (std::size_t sent = 0; sent < size;) {
            const ssize_t n = ::send(socket, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;  // the server may close early on a bad request
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(socket, SHUT_WR);
        char answer[4096];
        for (;;) {
            const ssize_t n = ::recv(socket, answer, sizeof answer, 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET)) break;
            if (n < 0) std::abort();  // no answer and no close within the deadline
        }
        ::close(socket);
    }

private:
    static server::ServerSettings settings() {
        server::ServerSettings settings;
        settings.socialAppId = "100000000000001";
        settings.appKey = std::string(63, '0') + "1";
        settings.secretKey = std::string(63, '0') + "2";
        return settings;
    }

    fuzz::FuzzFolder folder_;
    server::GameServer server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RunningServer server;
    server.exchange(data, size);
    return 0;
}
