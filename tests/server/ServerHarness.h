#pragma once

// Runs the real brainlure-server as a child process for the tests: fresh folders of its own
// (settings, question banks, data), a free port read from its first line, and the means to speak
// to it: plain and raw HTTP, signed leaderboard requests, the social log-in, and direct access
// to its store between runs.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Signing.h"
#include "tests/support/TestFiles.h"

namespace brainlure::server_testing {

namespace fs = std::filesystem;
using nlohmann::json;

// The settings the tests' configuration file holds; the application id differs from the one
// the repository ships, so a server that ignored --config would be caught.
inline const std::string kAppId = "123456789012345";
inline const std::string kShippedAppId = "100000000000001";
inline const std::string kAppKey =
    "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
inline const std::string kSecretKey =
    "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";

// The player's account as the first start makes it, with the password the tests' settings give.
inline const std::string kPlayerName = "Alex Camilleri";
inline const std::string kPlayerId = "100004205918345";
inline const std::string kPlayerPassword = "first-account-words";

// A log-in as the game asks for it: the answer goes to a loopback address (where nothing
// listens: the tests read the redirect, never follow it), checked by a PKCE pair.
inline const std::string kRedirect = "http://127.0.0.1:4242/done";
inline const std::string kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
inline const std::string kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

inline const std::vector<std::string> kBankNames = {
    "math_questions.json",     "physics_questions.json", "biology_questions.json",
    "accounts_questions.json", "maltese_questions.json", "religion_questions.json",
    "english_questions.json",  "history_questions.json", "custom_questions.json",
};

// Text kept beside the banks that must never be served.
inline const std::string kSecretText = "the teacher's answer sheet";

using testing::readFile;
using testing::writeFile;

// A fresh folder under the system's temporary folder, removed with everything in it when
// destroyed. It holds:
//   config/brainlure.toml   the settings above
//   content/banks/*.json    the nine banks (small, each different) and one unlisted file
//   content/secret.txt      kSecretText, beside the banks
//   data/                   the server's state
class ServerFolder {
public:
    ServerFolder();

    const fs::path& root() const { return root_.path(); }
    fs::path config() const { return root_ / "config" / "brainlure.toml"; }
    fs::path banks() const { return root_ / "content" / "banks"; }
    fs::path data() const { return root_ / "data"; }
    fs::path log() const { return root_ / "server.log"; }

private:
    testing::TempFolder root_{"brainlure-server-test"};
};

struct Exit {
    bool exited = false;  // false: ended by a signal
    int code = -1;
};

// One server process over a folder. Start, stop and start again keep the same folder, so the
// state of one run is there for the next. Its standard error (the request log) goes to
// folder.log(), appended run after run.
class ServerProcess {
public:
    explicit ServerProcess(const ServerFolder& folder) : folder_(folder) {}
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the server with --port 0 and the folder's settings, banks and data; `extra`
    // replaces or adds options. Fails the test when no "listening on" line comes.
    void start(const std::vector<std::string>& extra = {});
    // Sends `signal` and waits for the end.
    Exit stop(int signal);
    // Runs the server with the options `start` gives it to its end (for runs that refuse to
    // start).
    Exit runToEnd(const std::vector<std::string>& extra = {});

    int port() const { return port_; }
    bool running() const { return pid_ > 0; }
    std::string firstLine() const { return firstLine_; }

    // A client of the running server, one request a connection.
    httplib::Client client() const;

private:
    std::vector<std::string> options(const std::vector<std::string>& extra) const;
    pid_t spawn(const std::vector<std::string>& options, int stdoutFd);
    Exit waitForEnd();

    const ServerFolder& folder_;
    pid_t pid_ = -1;
    int stdout_ = -1;
    int port_ = 0;
    std::string firstLine_;
};

// A response read off the socket as the server sent it.
struct RawResponse {
    int status = 0;
    std::string headers;
    std::string body;
    // The value of the first header of that name (any case); empty when there is none.
    std::string header(const std::string& name) const;
};

// Sends the whole request (line, headers and body) exactly as given.
RawResponse rawRequest(int port, const std::string& request);
// Sends `target` exactly as given, with nothing rewritten on the way.
RawResponse rawGet(int port, const std::string& target);
// Posts a form, each field percent-encoded.
RawResponse rawPostForm(int port, const std::string& target, const httplib::Params& form);

// X-Brainlure-Key, -Time, -Nonce and -Signature for a request, with the parts each given
// separately so a test can sign one thing and send another.
struct Signing {
    std::optional<std::string> key = kAppKey;
    std::string secret = kSecretKey;
    std::int64_t timeOffset = 0;           // seconds added to now
    std::optional<std::string> signature;  // replaces the computed one
    std::optional<std::string> nonce;      // a fresh one when not given; "" sends none
};
using testing::hmacHex;
using testing::randomNonce;
using testing::secondsNow;
httplib::Headers signedHeaders(const std::string& method, const std::string& target,
                               const std::string& body, const Signing& signing = {});

// The leaderboard calls, signed right; the answer's status and JSON body (null when not JSON).
struct Reply {
    int status = 0;
    json body;
    std::string contentType;
};
Reply replyOf(const httplib::Result& result);
Reply submitScore(httplib::Client& client, const std::string& user, std::int64_t value,
                  const std::string& game = "Brainlure");
Reply updateScore(httplib::Client& client, const std::string& id, std::int64_t value);
Reply rankings(httplib::Client& client, const std::string& game = "Brainlure");
// The id of the entry a submission made; empty when it made none.
std::string scoreIdOf(const Reply& submitted);
// The users of a ranking, in its order.
std::vector<std::string> rankedUsers(const Reply& ranking);

// The fields of a log-in request; each can be changed or left out (nothing) by a test.
struct LogInRequest {
    std::optional<std::string> responseType = "code";
    std::optional<std::string> clientId = kAppId;
    std::optional<std::string> redirectUri = kRedirect;
    std::optional<std::string> state = "state-of-the-game";
    std::optional<std::string> codeChallenge = kChallenge;
    std::optional<std::string> challengeMethod = "S256";
    std::optional<std::string> scope = "publish_actions";
};
httplib::Params fieldsOf(const LogInRequest& request);
// The address of the log-in dialog for the request.
std::string dialogAddress(const LogInRequest& request);
// Posts the dialog's form (action signin, signup or cancel) as a browser would; the answer
// as sent, no redirect followed.
httplib::Result answerDialog(httplib::Client& client, const std::string& action,
                             const std::string& name, const std::string& password,
                             const LogInRequest& request = {});
// The fields of the query of a redirect's Location (as the client decoded it: fine for codes,
// not for texts with '&'); empty when the answer is no redirect.
std::map<std::string, std::string> redirectFields(const httplib::Result& answer);
// The token endpoint's form for a code, and the exchange of it.
httplib::Params exchangeForm(const std::string& code, const std::string& verifier = kVerifier,
                             const std::string& redirectUri = kRedirect,
                             const std::string& clientId = kAppId);
Reply exchangeCode(httplib::Client& client, const std::string& code,
                   const std::string& verifier = kVerifier,
                   const std::string& redirectUri = kRedirect,
                   const std::string& clientId = kAppId);
// The whole log-in: the dialog (signin or signup) and the exchange; the token, empty when any
// step failed.
std::string tokenFor(httplib::Client& client, const std::string& name, const std::string& password,
                     const std::string& scope, const std::string& action = "signin");
// Logs in as the first-start account with these permissions; the session's token.
std::string logIn(httplib::Client& client, const std::vector<std::string>& permissions);
httplib::Headers bearer(const std::string& token);
// The account a token belongs to: the "me" answer.
json meOf(httplib::Client& client, const std::string& token);

// A picture-post form: the message and, when given, the source file.
httplib::MultipartFormDataItems photoForm(const std::optional<std::string>& source,
                                          const std::string& message = "Look at my score!");
// The player's picture as the server serves it: a real JPEG to post back.
std::string playerPicture(httplib::Client& client);
// An account's picture; empty when there is none.
std::string pictureOf(httplib::Client& client, const std::string& id);

// Runs SQL on the server's store while the server is stopped.
void changeStore(const ServerFolder& folder, const std::string& sql);

// A test with its own server, started on fresh folders before the test body runs.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(server_.start(options_)); }
    // Every test ends with a clean stop: a server that crashed, or that a sanitizer stopped,
    // fails the test that ran it.
    void TearDown() override {
        if (!server_.running()) return;
        const Exit exit = server_.stop(SIGTERM);
        EXPECT_TRUE(exit.exited && exit.code == 0) << "the server did not stop cleanly; its log:\n"
                                                   << readFile(folder_.log());
    }

    // Stops the server cleanly and starts it again on the same folders.
    void restart() {
        const Exit exit = server_.stop(SIGTERM);
        ASSERT_TRUE(exit.exited && exit.code == 0) << "the server did not stop cleanly";
        ASSERT_NO_FATAL_FAILURE(server_.start(options_));
    }

    // The options every start of the server is given, beside the folders and the port.
    std::vector<std::string> options_;
    ServerFolder folder_;
    ServerProcess server_{folder_};
};

}  // namespace brainlure::server_testing
