/*
 * Runs a server executable as a child process over a temporary folder and gives tests the means to
 * talk to it. ServerProcess::start forks through spawn, reads the child's first output line from a
 * pipe and takes the port from it, which client and the raw functions then need. stop and runToEnd
 * both finish in waitForEnd, which reaps the child and clears pid_, the field running looks at.
 * The other functions build signed, form or bearer requests and turn answers into plain values; a
 * log-in passes from answerDialog through redirectFields to exchangeCode.
 */
#include "tests/server/ServerHarness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/social/UrlEncoding.h"

extern char** environ;

namespace brainlure::server_testing {
namespace {

// How long a start or a stop may take before the test gives up on it (a hung server must not
// hang the test run); nothing is measured against it.
constexpr auto kPatience = std::chrono::seconds(30);

// The id, keys, account name and password repeat constants of the header by hand. Change both
// together, or signedHeaders and logIn send values the server was not configured with.
constexpr const char* kConfig = R"toml([social]
app_id = "123456789012345"
graph_host = "127.0.0.1:1"
web_host = "127.0.0.1:1"

[backend]
url = "http://127.0.0.1:1/leaderboard"
app_key = "a1bffb08c0beebc8e35418727932fc267e3d62d26239496ddbe7a2b8670d8ac0"
secret_key = "0f1ea523e31d01c0254141b42fe3715125d047544f0ceb58c39d1500dff5a33a"

[server]
first_account_name = "Alex Camilleri"
first_account_password = "first-account-words"
)toml";

}  // namespace

ServerFolder::ServerFolder() {
    writeFile(config(), kConfig);
    // Each bank carries its own file name in "file", so a test can tell from the content which
    // bank it was served.
    for (const std::string& name : kBankNames) {
        writeFile(banks() / name, json{{"cat1", {"Which bank is this?"}}, {"file", name}}.dump());
    }
    // The name has the same ending as most real banks but is missing from kBankNames, so a server
    // that goes by the pattern or the folder listing would give it away.
    writeFile(banks() / "notes_questions.json", kSecretText);
    // One level above the banks folder, where a path that climbs out with ".." would land.
    writeFile(root_ / "content" / "secret.txt", kSecretText);
    fs::create_directories(data());
}

// Going through stop rather than a bare kill also reaps the child and closes the pipe.
ServerProcess::~ServerProcess() {
    if (running()) stop(SIGKILL);
}

pid_t ServerProcess::spawn(const std::vector<std::string>& options, int stdoutFd) {
    std::vector<std::string> arguments{BRAINLURE_SERVER_EXECUTABLE};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // argv points into the strings of arguments, so that vector must not change between here and
    // execve.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Built before the fork because it allocates memory, which the child of a threaded process
    // must not do.
    const std::string log = folder_.log().string();
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start the server");
    if (pid == 0) {
        // Only calls that are safe between fork and exec. A test run that dies takes its
        // servers with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, and then no signal would ever come. A
        // changed parent id reveals that case.
        if (::getppid() != parent) ::_exit(127);
        // Opened for reading and writing because it can serve as both standard input and standard
        // output. The close-on-exec flag is not copied by dup2, so the server keeps the three
        // standard descriptors and loses these originals.
        const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        const int errors = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        // The child leaves with 127 here as it does when execve fails, so runToEnd reports {true,
        // 127} for a server that never ran.
        if (nothing < 0 || errors < 0) ::_exit(127);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(stdoutFd >= 0 ? stdoutFd : nothing, STDOUT_FILENO);
        ::dup2(errors, STDERR_FILENO);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    return pid;
}

std::vector<std::string> ServerProcess::options(const std::vector<std::string>& extra) const {
    std::map<std::string, std::string> options{{"--port", "0"},
                                               {"--config", folder_.config().string()},
                                               {"--content", folder_.banks().string()},
                                               {"--data", folder_.data().string()}};
    // Pairs of name and value: {"--port", "8080"} replaces the default 0, and an unknown name is
    // added. For a repeated name the last value wins, and a trailing name without a value is
    // dropped.
    for (std::size_t i = 0; i + 1 < extra.size(); i += 2) options[extra[i]] = extra[i + 1];
    std::vector<std::string> flat;
    // The map hands the options out sorted by name, so the command line does not follow the order
    // of extra.
    for (const auto& [name, value] : options) flat.insert(flat.end(), {name, value});
    return flat;
}

// The ASSERT macros only return from this function. A caller that must not go on after a failed
// start wraps the call in ASSERT_NO_FATAL_FAILURE, as ServerTest does.
void ServerProcess::start(const std::vector<std::string>& extra) {
    ASSERT_FALSE(running()) << "the server is already running";
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    // The parent's copy of the write end is closed straight after the spawn. While it stayed open,
    // a server that died early would never show as end of file below.
    pid_ = spawn(options(extra), pipeFds[1]);
    ::close(pipeFds[1]);
    // The read end stays open until waitForEnd, since a server writing to a pipe without a reader
    // would get SIGPIPE or an error.
    stdout_ = pipeFds[0];

    firstLine_.clear();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (firstLine_.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd entry{stdout_, POLLIN, 0};
        // Waiting in slices of 100 ms brings the loop back to its deadline check even when the
        // server prints nothing.
        if (::poll(&entry, 1, 100) <= 0) continue;
        char c = 0;
        // Reading single bytes stops exactly at the newline. A result of 0 means the server closed
        // its output, so the loop ends without using up the deadline.
        if (::read(stdout_, &c, 1) != 1) break;
        firstLine_ += c;
    }
    if (!firstLine_.empty() && firstLine_.back() == '\n') firstLine_.pop_back();
    const std::string prefix = "listening on 127.0.0.1:";
    // rfind with position 0 tests only the start of the line. On failure pid_ stays set, so
    // TearDown or the destructor still ends the process.
    ASSERT_EQ(firstLine_.rfind(prefix, 0), 0u) << "first line: '" << firstLine_ << "'\nlog:\n"
                                               << readFile(folder_.log());
    // A first line ending in ":40123" loses the 23 characters of the prefix, which leaves 40123.
    port_ = std::stoi(firstLine_.substr(prefix.size()));
    ASSERT_GT(port_, 0);
}

Exit ServerProcess::waitForEnd() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // With WNOHANG, waitpid returns 0 while the child is still running, which lets the loop
    // enforce its own deadline. The child is reaped here or after the forced kill.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the server did not end; killing it";
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Once reaped, the process id may be given to another process, so it must be forgotten before
    // anything can signal it again.
    pid_ = -1;
    // After runToEnd there is no pipe and stdout_ is already -1.
    if (stdout_ >= 0) ::close(stdout_);
    stdout_ = -1;
    // An exit with code 0 gives {true, 0}; an end by SIGKILL gives {false, 9}.
    if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
    return {false, WIFSIGNALED(status) ? WTERMSIG(status) : -1};
}

Exit ServerProcess::stop(int signal) {
    // With nothing running the result is the default {false, -1}, which a check for a clean stop
    // counts as a failure.
    if (!running()) return {};
    ::kill(pid_, signal);
    return waitForEnd();
}

// Call it only while no server is running, because pid_ is overwritten. Output goes to /dev/null,
// so firstLine_ and port_ keep their earlier values. A server that does start is killed after
// kPatience and fails the test.
Exit ServerProcess::runToEnd(const std::vector<std::string>& extra) {
    pid_ = spawn(options(extra), -1);
    return waitForEnd();
}

// The port is fixed when the client is made. A restart with port 0 may bring another port, so ask
// for a new client afterwards.
httplib::Client ServerProcess::client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_keep_alive(false);
    client.set_connection_timeout(std::chrono::seconds(10));
    client.set_read_timeout(std::chrono::seconds(30));
    client.set_write_timeout(std::chrono::seconds(30));
    return client;
}

RawResponse rawGet(int port, const std::string& target) {
    // "Connection: close" is needed because rawRequest reads until the server closes the
    // connection.
    return rawRequest(
        port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

RawResponse rawPostForm(int port, const std::string& target, const httplib::Params& form) {
    std::string body;
    // Params is a multimap: fields go out sorted by name and repeated names are all sent. The
    // length is taken after encoding, so a=1&b=2 gives 7.
    for (const auto& [name, value] : form) {
        body += (body.empty() ? "" : "&") + percentEncode(name) + "=" + percentEncode(value);
    }
    return rawRequest(port, "POST " + target +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body);
}

std::string RawResponse::header(const std::string& name) const {
    std::istringstream lines(headers);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t colon = line.find(':');
        // Comparing lengths first keeps the index into name in range below, and the status line
        // drops out for having no colon at the right place.
        if (colon == std::string::npos || colon != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < colon; ++i) {
            // tolower is undefined for negative values, which a plain char above 127 may be, hence
            // the casts.
            same = same && std::tolower(static_cast<unsigned char>(line[i])) ==
                               std::tolower(static_cast<unsigned char>(name[i]));
        }
        if (same) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return {};
}

RawResponse rawRequest(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot connect to the server");
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    // Collects until the peer closes or an error occurs, so the request itself must ask for the
    // connection to be closed.
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
    ::close(fd);

    RawResponse response;
    const std::size_t split = answer.find("\r\n\r\n");
    // An answer without this start or without a blank line gives the default response, with status
    // 0.
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || split == std::string::npos) return response;
    // "HTTP/1.1 " is 9 characters long, so the three digits at 9 to 11 are the status, 404 in
    // "HTTP/1.1 404 Not Found".
    response.status = std::stoi(answer.substr(9, 3));
    response.headers = answer.substr(0, split);
    // The body is kept as it came, so a chunked answer still contains its chunk sizes.
    response.body = answer.substr(split + 4);
    return response;
}

httplib::Headers signedHeaders(const std::string& method, const std::string& target,
                               const std::string& body, const Signing& signing) {
    // The same time and nonce strings go into the headers and into the signed text; formatting
    // them twice could make the two differ.
    const std::string time = std::to_string(secondsNow() + signing.timeOffset);
    const std::string nonce = signing.nonce.value_or(randomNonce());
    httplib::Headers headers;
    if (signing.key) headers.emplace("X-Brainlure-Key", *signing.key);
    headers.emplace("X-Brainlure-Time", time);
    // An empty nonce leaves the header out, yet the signed text keeps its empty line, so the
    // signature still matches what was sent.
    if (!nonce.empty()) headers.emplace("X-Brainlure-Nonce", nonce);
    headers.emplace(
        "X-Brainlure-Signature",
        signing.signature.value_or(hmacHex(
            signing.secret, method + "\n" + target + "\n" + time + "\n" + nonce + "\n" + body)));
    return headers;
}

Reply replyOf(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.contentType = result->get_header_value("Content-Type");
    // The last argument turns off exceptions: bad JSON gives a discarded value, which becomes null
    // below. Without a response the status stays 0.
    reply.body = json::parse(result->body, nullptr, false);
    if (reply.body.is_discarded()) reply.body = nullptr;
    return reply;
}

Reply submitScore(httplib::Client& client, const std::string& user, std::int64_t value,
                  const std::string& game) {
    // Dumped once, because the signature covers these exact bytes and the same string must be
    // posted.
    const std::string body = json{{"game", game}, {"user", user}, {"value", value}}.dump();
    return replyOf(client.Post("/leaderboard/scores",
                               signedHeaders("POST", "/leaderboard/scores", body), body,
                               "application/json"));
}

Reply updateScore(httplib::Client& client, const std::string& id, std::int64_t value) {
    const std::string target = "/leaderboard/scores/" + id;
    const std::string body = json{{"value", value}}.dump();
    return replyOf(
        client.Put(target, signedHeaders("PUT", target, body), body, "application/json"));
}

Reply rankings(httplib::Client& client, const std::string& game) {
    // The query string belongs to the signed target, and the body is signed as empty.
    const std::string target = "/leaderboard/rankings?game=" + game;
    return replyOf(client.Get(target, signedHeaders("GET", target, "")));
}

std::string scoreIdOf(const Reply& submitted) {
    if (submitted.status != 201 || !submitted.body.is_object()) return {};
    const auto score = submitted.body.find("score");
    if (score == submitted.body.end() || !score->is_object()) return {};
    const auto id = score->find("id");
    return id != score->end() && id->is_string() ? id->get<std::string>() : std::string();
}

std::vector<std::string> rankedUsers(const Reply& ranking) {
    std::vector<std::string> users;
    // The contains check must come first, since operator[] on a const object must not be used with
    // a missing key.
    if (!ranking.body.is_object() || !ranking.body.contains("ranking")) return users;
    for (const json& entry : ranking.body["ranking"]) {
        // An entry without a user becomes "?", so the others keep their rank positions in the
        // list.
        users.push_back(entry.is_object() ? entry.value("user", "?") : "?");
    }
    return users;
}

httplib::Params fieldsOf(const LogInRequest& request) {
    httplib::Params fields;
    const std::pair<const char*, const std::optional<std::string>*> named[] = {
        {"response_type", &request.responseType},
        {"client_id", &request.clientId},
        {"redirect_uri", &request.redirectUri},
        {"state", &request.state},
        {"code_challenge", &request.codeChallenge},
        {"code_challenge_method", &request.challengeMethod},
        {"scope", &request.scope},
    };
    for (const auto& [name, value] : named) {
        // An optional without a value leaves the field out, while an empty string is still sent as
        // an empty field.
        if (*value) fields.emplace(name, **value);
    }
    return fields;
}

std::string dialogAddress(const LogInRequest& request) {
    std::string query;
    for (const auto& [name, value] : fieldsOf(request)) {
        query += (query.empty() ? "?" : "&") + percentEncode(name) + "=" + percentEncode(value);
    }
    return "/social/oauth/authorize" + query;
}

httplib::Result answerDialog(httplib::Client& client, const std::string& action,
                             const std::string& name, const std::string& password,
                             const LogInRequest& request) {
    // The form repeats the log-in fields beside the account's, so a test can alter them here
    // independently of the dialog address.
    httplib::Params form = fieldsOf(request);
    form.emplace("action", action);
    form.emplace("name", name);
    form.emplace("password", password);
    return client.Post("/social/oauth/authorize", form);
}

std::map<std::string, std::string> redirectFields(const httplib::Result& answer) {
    std::map<std::string, std::string> fields;
    // Only 303 counts as a redirect. It is visible because httplib does not follow redirects
    // unless told to.
    if (!answer || answer->status != 303) return fields;
    const std::string location = answer->get_header_value("Location");
    const std::size_t question = location.find('?');
    if (question == std::string::npos) return fields;
    httplib::Params params;
    httplib::detail::parse_query_text(location.substr(question + 1), params);
    for (const auto& [name, value] : params) fields[name] = value;
    return fields;
}

// The verifier and redirect address default to the partners of the challenge and address in a
// default LogInRequest. Change one side alone to test a mismatch.
httplib::Params exchangeForm(const std::string& code, const std::string& verifier,
                             const std::string& redirectUri, const std::string& clientId) {
    return {{"grant_type", "authorization_code"},
            {"code", code},
            {"redirect_uri", redirectUri},
            {"client_id", clientId},
            {"code_verifier", verifier}};
}

Reply exchangeCode(httplib::Client& client, const std::string& code, const std::string& verifier,
                   const std::string& redirectUri, const std::string& clientId) {
    return replyOf(
        client.Post("/social/oauth/token", exchangeForm(code, verifier, redirectUri, clientId)));
}

std::string tokenFor(httplib::Client& client, const std::string& name, const std::string& password,
                     const std::string& scope, const std::string& action) {
    LogInRequest request;
    request.scope = scope;
    const auto fields = redirectFields(answerDialog(client, action, name, password, request));
    const auto code = fields.find("code");
    // No code means the dialog did not grant the log-in, so nothing is exchanged.
    if (code == fields.end()) return {};
    const Reply reply = exchangeCode(client, code->second);
    if (reply.status != 200 || !reply.body.is_object()) return {};
    return reply.body.value("access_token", "");
}

// Permissions are joined with commas, {"a", "b"} giving "a,b". An empty list still sends the scope
// field, with no text in it.
std::string logIn(httplib::Client& client, const std::vector<std::string>& permissions) {
    std::string scope;
    for (const std::string& permission : permissions)
        scope += (scope.empty() ? "" : ",") + permission;
    return tokenFor(client, kPlayerName, kPlayerPassword, scope);
}

json meOf(httplib::Client& client, const std::string& token) {
    return replyOf(client.Get("/social/graph/me", bearer(token))).body;
}

httplib::Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

httplib::MultipartFormDataItems photoForm(const std::optional<std::string>& source,
                                          const std::string& message) {
    // The items are name, content, file name and content type; the empty file name makes the
    // message an ordinary field.
    httplib::MultipartFormDataItems form{{"message", message, "", ""}};
    if (source) form.push_back({"source", *source, "fb_share.jpg", "image/jpeg"});
    return form;
}

std::string playerPicture(httplib::Client& client) {
    return pictureOf(client, kPlayerId);
}

std::string pictureOf(httplib::Client& client, const std::string& id) {
    const auto result = client.Get("/" + id + "/picture?type=large&return=true");
    return result && result->status == 200 ? result->body : std::string();
}

void changeStore(const ServerFolder& folder, const std::string& sql) {
    sqlite3* database = nullptr;
    // SQLite creates a missing database, so before the server's first run this opens an empty one
    // and statements on its tables fail.
    ASSERT_EQ(sqlite3_open((folder.data() / "server.db").c_str(), &database), SQLITE_OK);
    char* message = nullptr;
    const int code = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message);
    // EXPECT rather than ASSERT, so that a failed statement still reaches the free and the close.
    EXPECT_EQ(code, SQLITE_OK) << (message != nullptr ? message : "");
    sqlite3_free(message);
    sqlite3_close(database);
}

}  // namespace brainlure::server_testing
