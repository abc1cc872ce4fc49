// What the server does with clients that are not the game: copied requests, bodies over the
// limit however they are sent, clients that send slowly, and a port that is already taken.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "tests/server/ServerHarness.h"

namespace brainlure::server_testing {
namespace {

using namespace std::chrono_literals;

// A connection that sends bytes exactly as given and reads the answer's status line.
class RawConnection {
public:
    explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    // Sends what it can; a server that has stopped reading is no failure here.
    void send(const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t done =
                ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (done <= 0) return;
            sent += static_cast<std::size_t>(done);
        }
    }
    // The status of the answer, when its head comes within `patience`; the connection stays
    // open for sending the whole time.
    std::optional<int> status(std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        std::string answer;
        while (answer.find("\r\n\r\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0us) return std::nullopt;
            const timeval wait{static_cast<time_t>(left.count() / 1'000'000),
                               static_cast<suseconds_t>(left.count() % 1'000'000)};
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buffer[4096];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) return std::nullopt;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        if (answer.rfind("HTTP/1.1 ", 0) != 0) return std::nullopt;
        return std::stoi(answer.substr(9, 3));
    }
    // Whether the server closes the connection within `patience`; what it still sends is read
    // and dropped.
    bool closedWithin(std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0us) return false;
            const timeval wait{static_cast<time_t>(left.count() / 1'000'000),
                               static_cast<suseconds_t>(left.count() % 1'000'000)};
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buffer[4096];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got == 0) return true;
            if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

std::string gzipped(const std::string& text) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string chunked(const std::string& body, std::size_t chunk) {
    std::string out;
    char size[32];
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::string part = body.substr(at, chunk);
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// A signed score submission's head with the given framing headers.
std::string submissionHead(const std::string& signedBody, const std::string& framing) {
    std::string head = "POST /leaderboard/scores HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : signedHeaders("POST", "/leaderboard/scores", signedBody)) {
        head += name + ": " + value + "\r\n";
    }
    return head + "Content-Type: application/json\r\n" + framing + "\r\n";
}

const std::string kScore = R"({"game":"Brainlure","user":"Ann","value":5})";
// A score padded with spaces to two mebibytes: JSON, and over the limit.
const std::string kHugeScore = kScore + std::string(2 << 20, ' ');

// No answer here waits for the body's deadline (30 s) or the head's (10 s): "at once" is well
// within them.
constexpr auto kAtOnce = 8s;

using HardeningTest = ServerTest;

TEST_F(HardeningTest, ACopiedRequestIsRefusedWhileTwoAlikeRequestsBothCount) {
    httplib::Client client = server_.client();
    const httplib::Headers headers = signedHeaders("POST", "/leaderboard/scores", kScore);
    EXPECT_EQ(
        replyOf(client.Post("/leaderboard/scores", headers, kScore, "application/json")).status,
        201);
    const Reply copy =
        replyOf(client.Post("/leaderboard/scores", headers, kScore, "application/json"));
    EXPECT_EQ(copy.status, 401);
    EXPECT_EQ(copy.body["error"]["code"], "unauthorized");

    // The same score twice in one second, each signed afresh: both are entries.
    EXPECT_EQ(submitScore(client, "Ann", 5).status, 201);
    EXPECT_EQ(submitScore(client, "Ann", 5).status, 201);
    EXPECT_EQ(rankedUsers(rankings(client)), (std::vector<std::string>{"Ann", "Ann", "Ann"}));
}

TEST_F(HardeningTest, BodiesOverTheLimitAreRefusedHoweverTheyAreSent) {
    struct Case {
        const char* what;
        std::string signedBody;
        std::string framing;  // the headers that say how the body comes
        std::string sent;     // what follows the head
        int status;
    };
    const std::string smallGzip = gzipped(kScore);
    const std::string bombGzip = gzipped(kHugeScore);
    const std::vector<Case> cases = {
        {"chunked, two mebibytes", kHugeScore, "Transfer-Encoding: chunked\r\n",
         chunked(kHugeScore, 64 << 10), 413},
        {"gzip, two mebibytes once decoded", kHugeScore,
         "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bombGzip.size()) + "\r\n",
         bombGzip, 413},
        {"gzip and chunked, two mebibytes once decoded", kHugeScore,
         "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", chunked(bombGzip, 100), 413},
        {"a length of ten gigabytes, three bytes sent", kScore, "Content-Length: 10000000000\r\n",
         "{\"g", 413},
        {"a negative length", kScore, "Content-Length: -5\r\n", "{\"g", 400},
        {"a length that is not a number", kScore, "Content-Length: 12abc\r\n", "{\"g", 400},
        {"a broken chunk", kScore, "Transfer-Encoding: chunked\r\n", "zz\r\n{\"g", 400},
        {"a broken gzip", kScore, "Content-Encoding: gzip\r\nContent-Length: 7\r\n", "notgzip",
         400},
        {"an unknown encoding", kScore, "Content-Encoding: br\r\nContent-Length: 3\r\n", "abc",
         415},
        // Within the limit, the same framings are read as any other body.
        {"gzip within the limit", kScore,
         "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(smallGzip.size()) + "\r\n",
         smallGzip, 201},
        {"chunked within the limit", kScore, "Transfer-Encoding: chunked\r\n", chunked(kScore, 7),
         201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(server_.port());
        ASSERT_TRUE(connection.connected());
        connection.send(submissionHead(c.signedBody, c.framing) + c.sent);
        EXPECT_EQ(connection.status(kAtOnce), c.status);
    }
    httplib::Client client = server_.client();
    EXPECT_EQ(rankedUsers(rankings(client)), (std::vector<std::string>{"Ann", "Ann"}));
}

TEST_F(HardeningTest, SlowClientsDoNotStopOthersBeingAnswered) {
    constexpr int kSlowClients = 50;
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < kSlowClients; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server_.port()));
        ASSERT_TRUE(slow.back()->connected());
        slow.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    }
    // Each slow client sends one more byte of its head every half second.
    std::atomic<bool> done{false};
    std::thread drip([&] {
        while (!done) {
            for (auto& connection : slow) connection->send("a");
            std::this_thread::sleep_for(500ms);
        }
    });
    for (int probe = 0; probe < 10; ++probe) {
        SCOPED_TRACE(probe);
        RawConnection connection(server_.port());
        const auto start = std::chrono::steady_clock::now();
        connection.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(connection.status(5s), 200);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        std::this_thread::sleep_for(200ms);
    }
    done = true;
    drip.join();
}

// A server whose deadlines for a request's head and body are short.
class ShortDeadlinesTest : public ServerTest {
protected:
    ShortDeadlinesTest() { options_ = {"--head-deadline", "300", "--body-deadline", "300"}; }
};

TEST_F(ShortDeadlinesTest, ARequestThatStopsComingIsAnsweredRequestTimeout) {
    struct Case {
        const char* what;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {"a head cut short", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "},
        {"a body cut short",
         submissionHead(kScore, "Content-Length: " + std::to_string(kScore.size()) + "\r\n") +
             kScore.substr(0, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(server_.port());
        ASSERT_TRUE(connection.connected());
        connection.send(c.sent);
        // Well within the default deadlines: the answer comes from the settings.
        EXPECT_EQ(connection.status(kAtOnce), 408);
    }
    const std::string log = readFile(folder_.log());
    EXPECT_NE(log.find("POST /leaderboard/scores 408"), std::string::npos) << log;
}

TEST_F(ShortDeadlinesTest, AKeptAliveConnectionLeftQuietIsClosed) {
    RawConnection connection(server_.port());
    connection.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_EQ(connection.status(kAtOnce), 200);
    EXPECT_TRUE(connection.closedWithin(kAtOnce));
}

// A server that holds at most four connections open.
class FewConnectionsTest : public ServerTest {
protected:
    static constexpr int kBound = 4;
    FewConnectionsTest() { options_ = {"--most-connections", std::to_string(kBound)}; }
};

TEST_F(FewConnectionsTest, ConnectionsPastTheBoundAreTurnedAwayUntilOthersClose) {
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Each held connection is answered once and stays open, kept alive.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < kBound; ++i) {
        held.push_back(std::make_unique<RawConnection>(server_.port()));
        ASSERT_TRUE(held.back()->connected());
        held.back()->send(request);
        ASSERT_EQ(held.back()->status(kAtOnce), 200) << i;
    }
    // The server answers one past the bound at once, without waiting for its request.
    for (int i = 0; i < 3; ++i) {
        RawConnection turnedAway(server_.port());
        EXPECT_EQ(turnedAway.status(kAtOnce), 503) << i;
    }

    // The server sees the closes in its own time: a new connection is tried until it is served.
    held.resize(kBound - 2);
    std::optional<int> served;
    const auto deadline = std::chrono::steady_clock::now() + kAtOnce;
    while (served != 200 && std::chrono::steady_clock::now() < deadline) {
        RawConnection next(server_.port());
        next.send(request);
        served = next.status(kAtOnce);
        if (served != 200) std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(served, 200);
    // The connections still held are served as before.
    for (auto& connection : held) {
        connection->send(request);
        EXPECT_EQ(connection->status(kAtOnce), 200);
    }
}

// A server that remembers at most three nonces.
class FewNoncesTest : public ServerTest {
protected:
    FewNoncesTest() { options_ = {"--most-nonces", "3"}; }
};

TEST_F(FewNoncesTest, SignedRequestsPastTheBoundAreTurnedAwayAndCopiesStillRefused) {
    httplib::Client client = server_.client();
    const httplib::Headers first = signedHeaders("POST", "/leaderboard/scores", kScore);
    ASSERT_EQ(replyOf(client.Post("/leaderboard/scores", first, kScore, "application/json")).status,
              201);
    EXPECT_EQ(submitScore(client, "Ann", 5).status, 201);
    EXPECT_EQ(submitScore(client, "Ann", 6).status, 201);

    // Held full, the server lets nothing signed through, not even a request it would take.
    const auto past = client.Post("/leaderboard/scores",
                                  signedHeaders("POST", "/leaderboard/scores", kScore), kScore,
                                  "application/json");
    ASSERT_TRUE(past);
    EXPECT_EQ(past->status, 503);
    EXPECT_EQ(past->get_header_value("Retry-After"), "1");
    EXPECT_EQ(replyOf(client.Post("/leaderboard/scores", first, kScore, "application/json")).status,
              401);
    // Unsigned requests are served as before.
    EXPECT_EQ(client.Get("/")->status, 200);
}

TEST(ServerPortTest, ATakenPortIsRefusedAndAStoppedServersPortIsFreeAtOnce) {
    ServerFolder firstFolder;
    ServerProcess first(firstFolder);
    ASSERT_NO_FATAL_FAILURE(first.start());
    const std::string port = std::to_string(first.port());
    {
        // Connections the server closed leave its port in TIME_WAIT for a while.
        httplib::Client client = first.client();
        for (int i = 0; i < 5; ++i) EXPECT_EQ(submitScore(client, "Ann", i).status, 201);
    }

    ServerFolder secondFolder;
    ServerProcess second(secondFolder);
    const Exit refused = second.runToEnd({"--port", port});
    EXPECT_TRUE(refused.exited);
    EXPECT_EQ(refused.code, 1);
    const std::string log = readFile(secondFolder.log());
    EXPECT_NE(log.find("cannot listen on 127.0.0.1:" + port + ": port " + port +
                       " on 127.0.0.1 is already taken by another program"),
              std::string::npos)
        << log;

    const Exit stopped = first.stop(SIGTERM);
    EXPECT_TRUE(stopped.exited && stopped.code == 0);
    ASSERT_NO_FATAL_FAILURE(first.start({"--port", port}));
    httplib::Client client = first.client();
    EXPECT_EQ(rankings(client).body["ranking"].size(), 5u);
    first.stop(SIGTERM);
}

}  // namespace
}  // namespace brainlure::server_testing
