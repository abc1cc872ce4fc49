/*
 * Receives a log-in answer from the browser with a very small HTTP server on plain sockets. `open`
 * prepares the socket and starts one thread; its loop in `run` accepts one connection at a time
 * and hands it to `serve`, which reads the head, checks it and replies with a page. Owner and
 * thread share one State on the heap: the fields the thread works with are filled before it
 * starts, and the destructor wakes it through a pipe and joins it before the descriptors are
 * closed.
 */
#include "platform/social/LoopbackListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>
#include <utility>

#include "engine/core/Html.h"
#include "platform/social/UrlEncoding.h"

namespace brainlure {
namespace {

constexpr std::size_t kRequestLimit = 8 * 1024;
constexpr int kConnectionMs = 3000;

// The small page the browser shows once the game has its answer, in the look of the social
// network's own pages: their style sheet when the social host serves it, and its night blue
// on its own when it does not.
std::string page(const std::string& styleSheet, const std::string& title, const std::string& text) {
    // `title` and `text` go into the HTML as they stand, so callers pass fixed wording; text from
    // a request would need escapeHtml first, as the style sheet's address gets.
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        title +
        " - Brainlure</title>\n<style>html{background:#1b1452;color:#fff;text-align:center;"
        "font-family:\"DejaVu "
        "Sans\",Verdana,sans-serif}.logo{font-size:2.4em;font-weight:bold;color:#ff5c8a}.logo "
        "span{color:#f5b82e}</style>\n";
    if (!styleSheet.empty())
        html += "<link rel=\"stylesheet\" href=\"" + escapeHtml(styleSheet) + "\">\n";
    return html +
           "</head>\n<body>\n<main>\n<header class=\"brand\"><div class=\"logo\">Brain<span>"
           "lure</span></div><p>The class's social network</p></header>\n<div class=\"card\">\n"
           "<h1>" +
           title + "</h1>\n<p>" + text + "</p>\n</div>\n</main>\n</body>\n</html>\n";
}

void reply(int connection, int status, const std::string& reason, const std::string& body) {
    const std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                                 "\r\nContent-Type: text/html; charset=utf-8\r\n"
                                 "Cache-Control: no-store\r\nConnection: close\r\n"
                                 "Content-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
    std::size_t sent = 0;
    // A send may take only part of the response, so the loop goes on from `sent`. With
    // MSG_NOSIGNAL a browser that has hung up is an error return here, not a SIGPIPE, which by
    // default ends the process.
    while (sent < response.size()) {
        const ssize_t n =
            ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// The request's head, up to its blank line; empty when it did not come in time or is too long.
std::string readHead(int connection) {
    std::string head;
    // One deadline covers the whole head, not each read: when the first bytes took 2900 ms, the
    // next poll waits 100 ms at most. A slow peer would otherwise hold up the only serving thread.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectionMs);
    while (head.find("\r\n\r\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A head of exactly 8192 bytes still gets one more read of up to 1024, so the text held
        // here never passes 9216 bytes.
        if (left.count() <= 0 || head.size() > kRequestLimit) return {};
        pollfd entry{connection, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return {};
        char buffer[1024];
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return {};
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
}

// CRYPTO_memcmp takes the same time wherever the texts differ, so the time of a reply does not
// tell how much of a guessed state was right. It compares equal lengths only, hence the size test
// first.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

struct LoopbackListener::State {
    int socket = -1;
    int wake[2] = {-1, -1};  // written to when the owner stops the listener
    int port = 0;
    std::string expectedState;
    std::string styleSheet;
    Answered answered;
    std::thread thread;

    ~State() {
        if (wake[1] >= 0) {
            const char stop = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake[1], &stop, 1);
        }
        // The join comes before the closing loop because the thread polls these descriptors; it
        // also keeps the other fields alive until the thread has finished with them.
        if (thread.joinable()) thread.join();
        for (const int fd : {socket, wake[0], wake[1]}) {
            if (fd >= 0) ::close(fd);
        }
    }

    // True once the one answer has been taken.
    bool serve(int connection) {
        const std::string head = readHead(connection);
        const std::size_t lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        const std::size_t space = line.find(' ');
        const std::size_t secondSpace = line.find(' ', space + 1);
        // For "GET /callback?code=a&state=b HTTP/1.1" the spaces are at 3 and 28, so the target is
        // the 24 characters from index 4. An empty head from readHead has no spaces and is
        // answered with the 400 page as well.
        if (line.rfind("GET ", 0) != 0 || secondSpace == std::string::npos) {
            reply(connection, 400, "Bad Request",
                  page(styleSheet, "Brainlure", "This is not a log-in answer."));
            return false;
        }
        const std::string target = line.substr(space + 1, secondSpace - space - 1);
        const std::size_t question = target.find('?');
        // Without a '?' the position is npos and the whole target is compared, so a bare
        // "/callback" passes here and is judged by its missing parameters below.
        if (target.substr(0, question) != "/callback") {
            reply(connection, 404, "Not Found", page(styleSheet, "Brainlure", "Nothing is here."));
            return false;
        }
        auto params = parseQuery(question == std::string::npos
                                     ? std::string_view()
                                     : std::string_view(target).substr(question + 1));
        LogInAnswer answer{params["code"], params["error"]};
        if (!sameText(params["state"], expectedState) ||
            (answer.code.empty() && answer.error.empty())) {
            reply(connection, 400, "Bad Request",
                  page(styleSheet, "Brainlure",
                       "This answer was not asked for by the game, and it is ignored."));
            return false;
        }
        // Runs before the reply, so the answer arrives even when the browser has already gone. The
        // callback must not destroy this listener: ~State would then join the very thread it is
        // running on.
        answered(answer);
        if (!answer.code.empty()) {
            reply(connection, 200, "OK",
                  page(styleSheet, "You are signed in",
                       "You can return to Brainlure now and close this page."));
        } else {
            reply(connection, 200, "OK",
                  page(styleSheet, "The log-in was not completed",
                       "You can return to Brainlure now and close this page."));
        }
        return true;
    }

    void run() {
        for (;;) {
            // No timeout: the thread sleeps until a connection arrives or ~State writes to the
            // pipe.
            pollfd entries[2] = {{socket, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the socket, so a stop wins over a connection that arrived at the
            // same moment.
            if (entries[1].revents != 0) return;
            if ((entries[0].revents & POLLIN) == 0) continue;
            const int connection = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            const bool done = serve(connection);
            ::close(connection);
            // Setting `socket` to -1 keeps ~State from closing the same number again, which the
            // system may have given to another file by then.
            if (done) {
                // No browser can reach it any more; the owner joins the thread later.
                ::close(std::exchange(socket, -1));
                return;
            }
        }
    }
};

LoopbackListener::LoopbackListener(std::unique_ptr<State> state) : state_(std::move(state)) {}

LoopbackListener::~LoopbackListener() = default;

std::unique_ptr<LoopbackListener> LoopbackListener::open(std::string expectedState,
                                                         Answered answered,
                                                         std::string styleSheet) {
    auto state = std::make_unique<State>();
    state->expectedState = std::move(expectedState);
    state->styleSheet = std::move(styleSheet);
    state->answered = std::move(answered);
    state->socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // On an early return ~State cleans up what exists so far: descriptors still at -1 are skipped,
    // and there is no thread to join.
    if (state->socket < 0 || ::pipe2(state->wake, O_CLOEXEC) != 0) return nullptr;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Port 0 lets the system choose, and getsockname reads the choice back. As listen has
    // succeeded before the thread starts, a browser that connects early waits in the queue.
    if (::bind(state->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(state->socket, 8) != 0 ||
        ::getsockname(state->socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return nullptr;
    }
    state->port = ntohs(address.sin_port);
    // The plain pointer stays valid when the unique_ptr moves into the listener, since the State
    // itself does not move.
    State* running = state.get();
    state->thread = std::thread([running] { running->run(); });
    return std::unique_ptr<LoopbackListener>(new LoopbackListener(std::move(state)));
}

int LoopbackListener::port() const {
    return state_->port;
}

std::string LoopbackListener::redirectUri() const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + "/callback";
}

}  // namespace brainlure
