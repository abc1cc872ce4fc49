// The social network's client, the reachability watch and the leaderboard client against the
// game's own server, run as a process of its own on a free port: the two sides of one protocol.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/curl/CurlHttp.h"
#include "platform/leaderboard/SignedLeaderboard.h"
#include "platform/social/HttpSocialNetwork.h"
#include "platform/social/UrlEncoding.h"
#include "platform/social/ProbingReachability.h"
#include "tests/platform/social/SocialServer.h"
#include "tests/support/SettleHttp.h"
#include "tests/support/TraceFile.h"
#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using Type = SocialEvent::Type;
using testing::TestBrowser;

// These values go both into the server's configuration and into the clients' calls, so the two
// sides agree unless a test departs from them on purpose.
const std::string kAppId = "123456789012345";
const std::string kAppKey = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00";
const std::string kSecretKey = "5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed";
const std::string kFirstName = "Alex Camilleri";
const std::string kFirstPassword = "a password for the tests";

// brainlure-server on a free port of 127.0.0.1, with settings and data of its own, until
// destroyed.
class GameServer {
public:
    // Writes the configuration, starts the server as a child process and returns only when its
    // first line of output has given the port. Throws if that line does not come within 30 seconds
    // or reads differently.
    explicit GameServer(const fs::path& folder) {
        const fs::path config = folder / "server.toml";
        writeFileAtomically(config, "[social]\napp_id = \"" + kAppId +
                                        "\"\n[backend]\napp_key = \"" + kAppKey +
                                        "\"\nsecret_key = \"" + kSecretKey +
                                        "\"\n[server]\nfirst_account_name = \"" + kFirstName +
                                        "\"\nfirst_account_password = \"" + kFirstPassword +
                                        "\"\n");
        // Both ends close when the child executes the server. The copy that dup2 puts on standard
        // output does not inherit the flag, so the server keeps just that one.
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        // The texts are built before the fork, so the child only passes on pointers and has
        // nothing to allocate before it executes the server.
        const std::string data = (folder / "data").string();
        const std::string configText = config.string();
        const std::string log = (folder / "server.log").string();
        // Port 0 lets the system choose a free port, which only the child's output can tell. If
        // the server cannot be executed, the child leaves through _exit, which runs none of the
        // exit handlers inherited from the test program.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            // If the log cannot be opened, the server's errors go to the test's own error output.
            const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (err >= 0) ::dup2(err, STDERR_FILENO);
            ::execl(BRAINLURE_SERVER_EXECUTABLE, BRAINLURE_SERVER_EXECUTABLE, "--port", "0",
                    "--bind", "127.0.0.1", "--data", data.c_str(), "--config", configText.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its writing end, so a server that ends early shows up here as end
        // of file and not as a silent wait.
        out_ = out[0];
        // "listening on ADDRESS:PORT", the first line.
        std::string line;
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
            pollfd entry{out_, POLLIN, 0};
            // Waits at most 100 ms at a time, so that the time limit is looked at even if the
            // server prints nothing.
            if (::poll(&entry, 1, 100) <= 0) continue;
            char c = 0;
            // One byte at a time, to stop right at the newline.
            if (::read(out_, &c, 1) != 1) break;
            line += c;
        }
        const std::size_t colon = line.rfind(':');
        if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
            throw std::runtime_error("the server did not start: " + line);
        }
        port_ = std::stoi(line.substr(colon + 1));
    }
    ~GameServer() {
        // The check matters: kill with a pid of -1 would signal every process the user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Waiting reaps the child and makes sure that the server is gone before its folder is
            // removed.
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        // Closed after the server has ended, so that a last line of its output does not hit a
        // broken pipe.
        if (out_ >= 0) ::close(out_);
    }
    // A copy would stop the same process and close the same descriptor a second time.
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
};

class GameServerTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, not of this list: http_ needs files_
    // and queue_, and browser_ needs http_. At the end they go in reverse, so the HTTP client is
    // gone before the server stops.
    GameServerTest()
        : root_("brainlure-clients"),
          files_(root_ / "documents", root_ / "temporary"),
          server_(root_),
          http_(files_, queue_),
          browser_(http_, root_ / "browser.jsonl", kFirstName, kFirstPassword) {}
    // Answers come through http_ and queue_, so a test calls this before it looks at what its
    // callbacks recorded. It is not given scheduler_, whose clock a test moves itself.
    void settle() { testing::settle(http_, queue_); }

    // A server built before the social log-in page was added answers 404 there.
    bool hasLogInPage() {
        // The request carries no parameters, so the page may well refuse it; any status but 404
        // proves that it exists. No answer or a failed transfer counts as no page.
        std::optional<HttpResult> answer;
        HttpRequest request;
        request.url = "http://" + server_.host() + "/social/oauth/authorize";
        http_.request(request, [&](const HttpResult& r) { answer = r; });
        settle();
        return answer && !answer->isError && answer->status != 404;
    }

    std::unique_ptr<HttpSocialNetwork> client(fs::path sessionFile = {}) {
        auto options = browser_.options(std::move(sessionFile));
        // The test of the abandoned dialog counts on this number: it advances the clock by 59,000
        // ms and then by the last 1,000.
        options.dialog.deadline = 60'000ms;
        return std::make_unique<HttpSocialNetwork>(http_, queue_, scheduler_, server_.host(),
                                                   std::move(options));
    }
    // What the player's browser did, by the trace's actions.
    std::vector<std::string> browserActions() const {
        // Holds what has happened since the fixture was built, over all clients, so a test with
        // several log-ins compares only the part added since.
        std::vector<std::string> actions;
        for (const auto& event : testing::traceEventsOf(root_ / "browser.jsonl", "login-dialog")) {
            actions.push_back(event["action"]);
        }
        return actions;
    }

    // Declared first and so removed last, after the server and the clients that keep files in it.
    testing::TempFolder root_;
    Files files_;
    GameServer server_;
    TaskQueue queue_;
    Scheduler scheduler_;
    CurlHttp http_;
    testing::TestBrowser browser_;
};

TEST_F(GameServerTest, LogInPlayerRecordFriendsPicturePostAndChallenge) {
    if (!hasLogInPage()) GTEST_SKIP() << "this server has no log-in page yet";
    auto client = this->client();
    HttpSocialNetwork& social = *client;
    std::vector<SocialEvent> heard;
    // The listener given at log-in also hears the answers to the later requests and the dialog, so
    // heard holds them all in order.
    social.logIn(kAppId, {"publish_actions"}, [&](const SocialEvent& e) { heard.push_back(e); });
    // Asked before the log-in has completed: the request has to wait for the session, and its
    // answer comes second.
    social.request("me", "GET", {});
    settle();
    social.request("me/friends", "GET", {});
    settle();
    const fs::path picture = fs::path(BRAINLURE_ASSET_DIR) / "fb_share.jpg";
    ASSERT_TRUE(fs::exists(picture));
    social.request("me/photos", "POST",
                   {{"message", "Download 'Brainlure' on the iOS and Android app stores today !"}},
                   SocialImage{picture});
    settle();
    social.showDialog("apprequests", {{"message", "Download this game and challenge me!"}});
    settle();

    // One event each for the log-in, the player, the friends, the picture and the challenge;
    // settling in between fixes their order.
    ASSERT_EQ(heard.size(), 5u);
    for (const auto& event : heard) EXPECT_FALSE(event.isError) << event.response;
    EXPECT_EQ(heard[0].phase, "login");
    const Json me = Json::parse(heard[1].response);
    EXPECT_EQ(me["name"], "Alex Camilleri");
    EXPECT_EQ(me["id"], "100004205918345");
    EXPECT_TRUE(Json::parse(heard[2].response)["data"].is_array());
    // The id of a post starts with the id of the player who made it, followed by an underscore.
    EXPECT_EQ(
        Json::parse(heard[3].response)["post_id"].get<std::string>().rfind("100004205918345_", 0),
        0u);
    EXPECT_EQ(heard[4].type, Type::Dialog);
    EXPECT_EQ(heard[4].name, "apprequests");
}

TEST_F(GameServerTest, WrongApplicationAndMissingPermissionAreRefused) {
    if (!hasLogInPage()) GTEST_SKIP() << "this server has no log-in page yet";
    auto client = this->client();
    HttpSocialNetwork& social = *client;
    std::vector<SocialEvent> heard;
    // An application id that is not in the server's configuration.
    social.logIn("100000000000009", {}, [&](const SocialEvent& e) { heard.push_back(e); });
    settle();
    // Logs in with no permissions asked for. That succeeds, and the refusal comes only with the
    // picture post.
    social.logIn(kAppId, {}, [&](const SocialEvent& e) { heard.push_back(e); });
    settle();
    social.request("me/photos", "POST", {{"message", "hello"}},
                   SocialImage{fs::path(BRAINLURE_ASSET_DIR) / "fb_share.jpg"});
    settle();

    ASSERT_EQ(heard.size(), 3u);
    EXPECT_TRUE(heard[0].isError);
    EXPECT_FALSE(heard[1].isError);
    EXPECT_TRUE(heard[2].isError) << "no picture post without publish_actions";
    // Both actions belong to the second log-in; the first one left no trace in the browser.
    EXPECT_EQ(browserActions(), (std::vector<std::string>{"opened", "signed-in"}))
        << "the unknown application's page opens no browser";
}

// The log-in dialog as the game sees it, against the server's own page.
TEST_F(GameServerTest, AnswerWithAnotherStateIsRefusedAndTheRightOneStillCompletes) {
    if (!hasLogInPage()) GTEST_SKIP() << "this server has no log-in page yet";
    auto social = client();
    // The page is opened but not answered, so the dialog stays open while the false answer is
    // sent.
    browser_.page().answerWith(ScriptedLogInPage::Answer::LeaveOpen);
    std::vector<SocialEvent> heard;
    social->logIn(kAppId, {"publish_actions"}, [&](const SocialEvent& e) { heard.push_back(e); });
    settle();
    ASSERT_TRUE(social->isDialogOpen());
    // The address given to the browser carries the game's callback and the state its answer must
    // repeat. parseQuery decodes them, so the state is encoded again when it goes into a URL
    // below.
    const auto asked = parseQuery(browser_.lastUrl().substr(browser_.lastUrl().find('?') + 1));
    const std::string callback = asked.at("redirect_uri");
    ASSERT_EQ(callback.rfind("http://127.0.0.1:", 0), 0u) << callback;

    // Another page's answer, with a code of its own, reaches the game's listener.
    std::optional<HttpResult> forged;
    HttpRequest request;
    // One character more than the right state; the callback address is the real one, so the state
    // is what gives the answer away.
    request.url = callback + "?code=forged&state=" + percentEncode(asked.at("state") + "x");
    http_.request(request, [&](const HttpResult& r) { forged = r; });
    settle();
    ASSERT_TRUE(forged && !forged->isError);
    EXPECT_EQ(forged->status, 400);
    // The refusal goes to the sender alone: the game hears nothing and the dialog goes on waiting.
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(social->isDialogOpen());

    // The page left open is now confirmed with the state it was given, and the log-in completes as
    // if nothing had come between.
    browser_.page().answerWith(ScriptedLogInPage::Answer::Confirm);
    settle();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].phase, "login");
    EXPECT_FALSE(social->isDialogOpen());
}

TEST_F(GameServerTest, RefusedAbandonedAndBrowserlessDialogsFailTheLogIn) {
    if (!hasLogInPage()) GTEST_SKIP() << "this server has no log-in page yet";
    struct Case {
        const char* name;
        ScriptedLogInPage::Answer answer;
        std::vector<std::string> browser;
    };
    using Answer = ScriptedLogInPage::Answer;
    // Each case names the player's answer and the trace it should leave; without a browser there
    // is no "opened".
    for (const Case& c : {Case{"refused", Answer::Refuse, {"opened", "refused"}},
                          Case{"abandoned", Answer::LeaveOpen, {"opened", "left-open"}},
                          Case{"no browser", Answer::NoBrowser, {"no-browser"}}}) {
        SCOPED_TRACE(c.name);
        // The trace grows over the three cases, so the number of actions so far marks where this
        // case begins.
        const auto before = browserActions().size();
        auto social = client();
        browser_.page().answerWith(c.answer);
        std::vector<SocialEvent> heard;
        social->logIn(kAppId, {}, [&](const SocialEvent& e) { heard.push_back(e); });
        settle();
        // Only the deadline ends the abandoned one, on the game's clock.
        if (c.answer == Answer::LeaveOpen) {
            EXPECT_TRUE(heard.empty());
            // At 59,000 of the 60,000 ms the dialog must still be open without an event; the next
            // 1,000 reach the deadline.
            scheduler_.advanceTo(scheduler_.now() + 59'000);
            EXPECT_TRUE(heard.empty());
            scheduler_.advanceTo(scheduler_.now() + 1'000);
        }
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].type, Type::Session);
        EXPECT_TRUE(heard[0].isError);
        // The failure also comes as a session event, so the phase has to differ from that of a
        // successful log-in.
        EXPECT_NE(heard[0].phase, "login");
        EXPECT_FALSE(social->hasSession());
        EXPECT_FALSE(social->isDialogOpen());
        const auto actions = browserActions();
        EXPECT_EQ(std::vector<std::string>(actions.begin() + static_cast<long>(before), actions.end()),
                  c.browser);
    }
}

TEST_F(GameServerTest, TheSessionIsKeptForTheNextRunUntilItsTokenIsRefused) {
    if (!hasLogInPage()) GTEST_SKIP() << "this server has no log-in page yet";
    const fs::path kept = root_ / "documents" / kSocialSessionFile;
    // Shared by the three clients below, so the expected sizes add up: 2 after the first, 4 after
    // the second, 6 after the third.
    std::vector<SocialEvent> heard;
    auto listener = [&](const SocialEvent& e) { heard.push_back(e); };
    {
        auto first = client(kept);
        first->logIn(kAppId, {"publish_actions"}, listener);
        first->logIn(kAppId, {"publish_actions"}, listener);  // joins the open dialog
        settle();
    }
    // Both calls are answered although one page was opened. The first client is gone by now, so
    // what follows rests on the file alone.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(browser_.pagesOpened(), 1);
    ASSERT_TRUE(fs::exists(kept));
    // The file holds the token, so only its owner may read or write it.
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The next run: no browser, and the kept token works.
    auto second = client(kept);
    second->logIn(kAppId, {"publish_actions"}, listener);
    second->request("me", "GET", {});
    settle();
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[2].phase, "login");
    EXPECT_FALSE(heard[3].isError) << heard[3].response;
    EXPECT_EQ(browser_.pagesOpened(), 1);

    // A token the server refuses is dropped, here and from the file.
    auto kept_ = readKeptSession(kept);
    ASSERT_TRUE(kept_);
    // Only the token is changed, so the file still reads as a kept session and it is the server
    // that has to refuse it.
    kept_->grant.token = "not-a-token-of-this-server";
    ASSERT_TRUE(writeKeptSession(kept, *kept_));
    auto third = client(kept);
    third->logIn(kAppId, {"publish_actions"}, listener);
    third->request("me", "GET", {});
    settle();
    ASSERT_EQ(heard.size(), 6u);
    // The refusal shows at the request, not at the log-in before it, which opened no browser. It
    // clears the session and removes the file, but asks the player only at the next log-in.
    EXPECT_TRUE(heard[5].isError);
    EXPECT_FALSE(third->hasSession());
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(browser_.pagesOpened(), 1);
    third->logIn(kAppId, {"publish_actions"}, listener);
    settle();
    EXPECT_EQ(browser_.pagesOpened(), 2) << "a refused session asks the player again";
    EXPECT_TRUE(third->hasSession());
}

TEST_F(GameServerTest, HostIsReachableWhileTheServerRuns) {
    ProbingReachability reachability(http_, scheduler_);
    std::vector<Reachability> reports;
    // The handle is kept to the end of the test, so the watch is still in place when the answer
    // comes.
    const Handle watch =
        reachability.watch(server_.host(), [&](const Reachability& r) { reports.push_back(r); });
    settle();
    // Exactly one report, and a host reached from here counts as reached over wifi, not over the
    // cellular network.
    EXPECT_EQ(reports, (std::vector{Reachability{.cellular = false, .wifi = true}}));
}

TEST_F(GameServerTest, SignedCallsAreAcceptedAndAnyOtherSecretIsNot) {
    SignedLeaderboard leaderboard(http_, queue_, "http://" + server_.host() + "/leaderboard");
    // The same pair as in the server's configuration; the calls below are accepted only because
    // the two sides share it.
    leaderboard.configure(kAppKey, kSecretKey);
    std::vector<std::string> failures;
    // Joins the parts of a failure into one text, so that a failed check can print the reason.
    auto failed = [&](const LeaderboardFailure& why) {
        failures.push_back(why.message + " " + why.appErrorCode + " " +
                           std::to_string(why.httpErrorCode));
    };
    std::optional<ScoreEntry> first;
    leaderboard.submitScore(
        "Brainlure", "Maria Borg", 120, [&](const std::string&, const ScoreEntry& e) { first = e; },
        failed);
    // No callback for success: the score must still be stored, and the ranking below finds it.
    leaderboard.submitScore("Brainlure", "Not Available", 300, nullptr, failed);
    settle();
    // Has to stop the test here, since the update needs the scoreId of this entry.
    ASSERT_TRUE(first) << (failures.empty() ? "" : failures[0]);
    std::optional<ScoreEntry> updated;
    // Raises 120 to 500, past the other player's 300, so the order of the ranking shows whether
    // the update took effect.
    leaderboard.updateScore(
        first->scoreId, 500, [&](const std::string&, const ScoreEntry& e) { updated = e; }, failed);
    settle();
    std::vector<ScoreEntry> ranking;
    std::string game;
    leaderboard.topRankings(
        "Brainlure",
        [&](const std::string& g, const std::vector<ScoreEntry>& r) {
            game = g;
            ranking = r;
        },
        failed);
    settle();

    EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures[0]);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->value, 500);
    EXPECT_EQ(updated->user, "Maria Borg");
    EXPECT_EQ(game, "Brainlure");
    // Two rows for three calls: the update changed the first entry and did not add another.
    ASSERT_EQ(ranking.size(), 2u);
    EXPECT_EQ(ranking[0].user, "Maria Borg");
    EXPECT_EQ(ranking[0].value, 500);
    EXPECT_EQ(ranking[1].value, 300);

    // The application key stays the same and only the secret differs, so it is the signature that
    // the server refuses.
    leaderboard.configure(kAppKey, std::string(64, 'e'));
    std::optional<LeaderboardFailure> refused;
    leaderboard.topRankings("Brainlure", nullptr,
                            [&](const LeaderboardFailure& why) { refused = why; });
    settle();
    ASSERT_TRUE(refused);
    // The refusal reaches the failure callback with both the HTTP status and the server's own
    // error code.
    EXPECT_EQ(refused->httpErrorCode, 401);
    EXPECT_EQ(refused->appErrorCode, "unauthorized");
    EXPECT_FALSE(refused->message.empty());
}

}  // namespace
}  // namespace brainlure
