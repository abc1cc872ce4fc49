#include "tests/server/RedisProcess.h"

#include "tests/support/LocalPorts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace brainlure::server_testing {
namespace {
using brainlure::testing::freePort;

constexpr const char* kRedisServer = "/usr/bin/redis-server";
constexpr auto kPatience = std::chrono::seconds(20);

// Whether Redis on the port answers PING.
bool answersPing(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = false;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const timeval wait{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::send(fd, "PING\r\n", 6, MSG_NOSIGNAL);
        char reply[16] = {};
        answered = ::recv(fd, reply, sizeof reply - 1, 0) > 0 && std::string(reply) == "+PONG\r\n";
    }
    if (fd >= 0) ::close(fd);
    return answered;
}

}  // namespace

RedisProcess::RedisProcess(const std::vector<std::string>& settings) {
    // A port found free can be taken before Redis binds it: then another is tried.
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        if (startOn(freePort(), settings)) return;
    }
    ADD_FAILURE() << "Redis did not start; its log:\n"
                  << testing::readFile(folder_.path() / "redis.log");
}

RedisProcess::~RedisProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

std::string RedisProcess::url(int database) const {
    return "redis://127.0.0.1:" + std::to_string(port_) + "/" + std::to_string(database);
}

bool RedisProcess::startOn(int port, const std::vector<std::string>& settings) {
    std::vector<std::string> arguments{kRedisServer,
                                       "--port",
                                       std::to_string(port),
                                       "--bind",
                                       "127.0.0.1",
                                       "--save",
                                       "",
                                       "--appendonly",
                                       "yes",
                                       "--dir",
                                       folder_.path().string(),
                                       "--logfile",
                                       (folder_.path() / "redis.log").string()};
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (nothing < 0) ::_exit(127);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;  // ended: the port was taken
        if (answersPing(port)) {
            pid_ = pid;
            port_ = port;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

}  // namespace brainlure::server_testing
