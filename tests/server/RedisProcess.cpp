/*
 * Runs a private redis-server as a child process on a loopback port and lets a test read back what
 * is stored in it. The constructor tries ports until startOn sees the child answer PING; only then
 * are pid_ and port_ set, which the destructor and the queries rely on. Every query opens its own
 * connection through exchange, so it has to send SELECT ahead of its command and then take both
 * answers out of one text. A failed start or an unexpected answer is recorded as a test failure,
 * and the test body goes on.
 */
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
#include <functional>
#include <string_view>
#include <thread>

namespace brainlure::server_testing {
namespace {
using brainlure::testing::freePort;

// execv does not search PATH, so this has to be the full path.
constexpr const char* kRedisServer = "/usr/bin/redis-server";
// The limit for a single start attempt; the queries have shorter ones of their own.
constexpr auto kPatience = std::chrono::seconds(20);

// Sends Redis inline commands and reads its answers until `complete` finds them whole; what
// came, perhaps cut short when Redis did not answer within `patience`.
std::string exchange(int port, const std::string& commands, std::chrono::seconds patience,
                     const std::function<bool(const std::string&)>& complete) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // The timeout applies to each recv separately, not to the exchange as a whole.
        const timeval wait{static_cast<time_t>(patience.count()), 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::send(fd, commands.data(), commands.size(), MSG_NOSIGNAL);
        char buffer[4096];
        // `complete` is asked before anything has been read, so it has to cope with an empty
        // answer.
        while (!complete(answer)) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero means Redis closed the connection, a negative result an error or the timeout.
            // Either way the caller gets what came so far and has to judge whether it is whole.
            if (got <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    if (fd >= 0) ::close(fd);
    return answer;
}

// Whether Redis on the port answers PING.
bool answersPing(int port) {
    // Any full line ends the wait, but only PONG counts: an error line, such as Redis sends while
    // it loads its data, means not ready yet.
    return exchange(port, "PING\r\n", std::chrono::seconds(1), [](const std::string& answer) {
               return answer.find("\r\n") != std::string::npos;
           }) == "+PONG\r\n";
}

}  // namespace

RedisProcess::RedisProcess(const std::vector<std::string>& settings) {
    // A port found free can be taken before Redis binds it: then another is tried.
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        if (startOn(freePort(), settings)) return;
    }
    // ADD_FAILURE does not throw, so the object is still constructed, with pid_ at -1, and its
    // destructor has nothing to stop.
    ADD_FAILURE() << "Redis did not start; its log:\n"
                  << testing::readFile(folder_.path() / "redis.log");
}

// Waiting for the child does more than reap it: folder_ is destroyed after this body, and by then
// Redis must no longer be writing there.
RedisProcess::~RedisProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

std::string RedisProcess::url(int database) const {
    return "redis://127.0.0.1:" + std::to_string(port_) + "/" + std::to_string(database);
}

std::optional<std::string> RedisProcess::value(int database, const std::string& key) const {
    // SELECT's "+OK", then GET's "$-1" for nothing or "$LENGTH" and the bytes, each line ended
    // by CRLF.
    constexpr std::string_view kSelected = "+OK\r\n$";
    struct Read {
        bool whole = false;
        std::optional<std::string> value;
    };
    // Used on each partial answer as well as on the final one. For "+OK\r\n$5\r\nhello\r\n", end
    // is 7 and length 5, so the answer is whole at 7 + 2 + 5 + 2 = 16 bytes and the value is the 5
    // bytes from position 9. Going by the length lets a value contain CRLF itself.
    const auto readOf = [&](const std::string& answer) {
        Read read;
        const std::size_t end = answer.find("\r\n", kSelected.size());
        if (answer.rfind(kSelected, 0) != 0 || end == std::string::npos) return read;
        const long length = std::stol(answer.substr(kSelected.size(), end - kSelected.size()));
        if (length < 0) {
            read.whole = true;
        } else if (answer.size() >= end + 2 + std::size_t(length) + 2) {
            read.whole = true;
            read.value = answer.substr(end + 2, std::size_t(length));
        }
        return read;
    };
    const std::string answer = exchange(
        port_, "SELECT " + std::to_string(database) + "\r\nGET " + key + "\r\n",
        std::chrono::seconds(5), [&](const std::string& sofar) { return readOf(sofar).whole; });
    const Read read = readOf(answer);
    if (!read.whole) ADD_FAILURE() << "Redis answered GET " << key << " with " << answer;
    return read.value;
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
    // The caller's settings come last because Redis lets a later option override an earlier one;
    // that is how {"--appendonly", "no"} wins over the "yes" above.
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    // The pointers lead into the strings of `arguments`, which must not change from here on. All
    // of this is built before the fork, since allocating memory in the child of a threaded process
    // can deadlock.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would ever come, and the
        // changed parent id gives that away. The signal is tied to the thread that forked, so that
        // thread has to outlive the use of this Redis.
        if (::getppid() != parent) ::_exit(127);
        // The copies made by dup2 do not inherit O_CLOEXEC, so they stay open in Redis while this
        // descriptor closes at execv.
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
        // Looking at the child before sending PING matters: if another Redis holds the port, it
        // would answer in place of the child that failed to bind.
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
    // The hung child has been killed and reaped by now, so it cannot disturb the next attempt,
    // which uses the same folder.
    return false;
}

std::optional<long long> RedisProcess::number(int database, const std::string& command) const {
    // SELECT's "+OK", then ":N" or an error, each line ended by CRLF.
    constexpr std::string_view kSelected = "+OK\r\n";
    const auto whole = [&](const std::string& answer) {
        return answer.size() > kSelected.size() &&
               answer.find("\r\n", kSelected.size()) != std::string::npos;
    };
    const std::string answer =
        exchange(port_, "SELECT " + std::to_string(database) + "\r\n" + command + "\r\n",
                 std::chrono::seconds(5), whole);
    // `whole` comes first because it guarantees that there is a character after kSelected to look
    // at.
    if (!whole(answer) || answer.rfind(kSelected, 0) != 0 || answer[kSelected.size()] != ':') {
        ADD_FAILURE() << "Redis answered " << command << " with " << answer;
        return std::nullopt;
    }
    // The 1 skips the colon, and stoll stops at the CR: "+OK\r\n:42\r\n" gives 42.
    return std::stoll(answer.substr(kSelected.size() + 1));
}

}  // namespace brainlure::server_testing
