/*
 * Checks HttpSocialNetwork end to end over CurlHttp against a SocialServer: log-in, graph
 * requests, dialogs, picture posts, refused tokens and the end of the client. A call on the client
 * starts a transfer, the outcome waits in the task queue, and draining the queue runs the listener
 * that was given at log-in. So the tests make their calls, settle, and then compare what the
 * listener stored in a Heard with what the server received. The two sides together tell a call the
 * server refused from one that was never sent.
 */
#include "platform/social/HttpSocialNetwork.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "platform/curl/CurlHttp.h"
#include "tests/platform/social/SocialServer.h"
#include "tests/support/SettleHttp.h"
#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using Type = SocialEvent::Type;
using testing::kAppId;
using testing::SocialServer;

// A picture whose bytes hold a line end, a boundary-like line and bytes no text keeps.
const std::string kPicture =
    std::string("\xff\xd8\xff\xe0JFIF\0\r\n--BrainlureFormBoundary0\r\n", 38) +
    std::string(5000, '\x7f') + "\xff\xd9";
const std::string kShareText = "Download 'Brainlure' on the iOS and Android app stores today !";

// What one listener heard, and on which threads.
struct Heard {
    std::vector<SocialEvent> events;
    std::vector<std::thread::id> threads;

    // Picks the events of one type and keeps their order of arrival. Tests use it where a request
    // and a dialog are in flight together and may finish in either order, so that an index into
    // all the events would mean nothing.
    std::vector<SocialEvent> of(Type type) const {
        std::vector<SocialEvent> found;
        for (const auto& event : events) {
            if (event.type == type) found.push_back(event);
        }
        return found;
    }
};

// The listener holds a reference, so the Heard must still exist whenever the queue is drained with
// this listener in use. Event and thread are stored in step: threads[i] is the thread that
// delivered events[i].
SocialListener recordInto(Heard& heard) {
    return [&heard](const SocialEvent& event) {
        heard.events.push_back(event);
        heard.threads.push_back(std::this_thread::get_id());
    };
}

class HttpSocialNetworkTest : public ::testing::Test {
protected:
    HttpSocialNetworkTest()
        : root_("brainlure-social"),
          files_(root_ / "documents", root_ / "temporary"),
          http_(std::make_unique<CurlHttp>(files_, queue_)),
          browser_(*http_, root_ / "browser.jsonl"),
          social_(makeClient(server_.host())) {}
    // Left to the reverse order of the members, browser_ would be destroyed before http_. The
    // resets end the client first and then the transfers it uses, while the browser, the queue and
    // the files still exist. A test may have reset social_ itself; a second reset of an empty
    // pointer does nothing.
    ~HttpSocialNetworkTest() override {
        social_.reset();
        http_.reset();
    }

    void settle() { testing::settle(*http_, queue_); }

    // Builds a further client on the fixture's transfers, queue, clock and browser. It starts with
    // no session of its own, even when another client has logged in, which the tests of failing
    // and waiting calls rely on.
    std::unique_ptr<HttpSocialNetwork> makeClient(const std::string& host,
                                                  std::filesystem::path sessionFile = {}) {
        return std::make_unique<HttpSocialNetwork>(*http_, queue_, clock_, host,
                                                   browser_.options(std::move(sessionFile)));
    }

    fs::path picture() {
        const fs::path file = root_ / "fb_share.jpg";
        EXPECT_TRUE(writeFileAtomically(file, kPicture));
        return file;
    }

    // Logs in and waits for the session.
    void logInAs(Heard& heard, std::vector<std::string> permissions = {"publish_actions"}) {
        // The check below ends this helper alone when it fails, not the test that called it; the
        // test then runs on without a session and its own checks fail too.
        social_->logIn(kAppId, std::move(permissions), recordInto(heard));
        settle();
        ASSERT_TRUE(social_->hasSession());
    }

    // The order of the members is the order of construction: http_ needs files_ and queue_,
    // browser_ needs http_ and root_, and social_ needs all of these with the clock and the
    // server's host. Moving one above something it uses would hand out an object that is not built
    // yet.
    SocialServer server_;
    testing::TempFolder root_;
    Files files_;
    TaskQueue queue_;
    Scheduler clock_;
    std::unique_ptr<CurlHttp> http_;
    testing::TestBrowser browser_;
    std::unique_ptr<HttpSocialNetwork> social_;
};

TEST_F(HttpSocialNetworkTest, LogInOpensASessionWhoseTokenEveryGraphRequestCarries) {
    Heard heard;
    social_->logIn(kAppId, {"publish_actions"}, recordInto(heard));
    settle();

    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0].type, Type::Session);
    EXPECT_EQ(heard.events[0].phase, "login");
    EXPECT_FALSE(heard.events[0].isError) << heard.events[0].response;
    // The page was asked for the application and the permission; the code was exchanged with
    // the verifier of the page's challenge (the server checks it).
    EXPECT_EQ(browser_.pagesOpened(), 1);
    EXPECT_NE(browser_.lastUrl().find("client_id=" + kAppId), std::string::npos);
    EXPECT_NE(browser_.lastUrl().find("&scope=publish_actions"), std::string::npos);
    EXPECT_EQ(server_.receivedOn("/social/oauth/token").size(), 1u);

    social_->request("me", "GET", {});
    // The leading slash is deliberate: "/me/friends" and "me/friends" both name a path below
    // /social/graph/.
    social_->request("/me/friends", "GET", {});
    settle();

    const auto results = heard.of(Type::Request);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& result : results) EXPECT_FALSE(result.isError) << result.response;
    // Either may answer first: they are in flight together.
    Json me = Json::parse(results[0].response);
    Json friends = Json::parse(results[1].response);
    // Only the friends answer has a "data" member, so finding it in the first result means the two
    // arrived in the other order.
    if (me.contains("data")) std::swap(me, friends);
    EXPECT_EQ(me, Json({{"name", testing::kPlayerName}, {"id", testing::kPlayerId}}));
    EXPECT_EQ(friends["summary"]["total_count"], 1);

    const auto tokens = server_.tokensIssued();
    ASSERT_EQ(tokens.size(), 1u);
    const auto graph = server_.receivedOn("/social/graph/");
    ASSERT_EQ(graph.size(), 2u);
    // The token belongs in the Authorization header alone. A target that held it would show up in
    // logs and histories of addresses.
    for (const auto& request : graph) {
        EXPECT_EQ(request.authorization, "Bearer " + tokens[0]) << request.target;
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target.find(tokens[0]), std::string::npos) << "the token is no parameter";
    }
}

TEST_F(HttpSocialNetworkTest, FailedLogInTellsItsOwnListenerWithTheErrorFlag) {
    // Lives outside the loop, so that the port it refuses on stays taken while the second case
    // runs.
    testing::RefusingPort refusing;
    struct Case {
        const char* name;
        std::string host;
        std::string appId;
    };
    for (const Case& c :
         {Case{"an unknown application", server_.host(), "999999999999999"},
          Case{"a host that refuses", "127.0.0.1:" + std::to_string(refusing.port()), kAppId}}) {
        SCOPED_TRACE(c.name);
        const int pagesBefore = browser_.pagesOpened();
        // A fresh client for each case, so that hasSession() below speaks of this log-in and of no
        // earlier one.
        const auto social = makeClient(c.host);
        Heard heard;
        social->logIn(c.appId, {}, recordInto(heard));
        settle();

        ASSERT_EQ(heard.events.size(), 1u);
        EXPECT_EQ(heard.events[0].type, Type::Session);
        EXPECT_TRUE(heard.events[0].isError);
        EXPECT_NE(heard.events[0].phase, "login")
            << "a game that only looks at the phase must not go on";
        EXPECT_FALSE(social->hasSession());
        EXPECT_EQ(browser_.pagesOpened(), pagesBefore) << "no browser opens for a refused page";
    }
}

TEST_F(HttpSocialNetworkTest, ResultsGoToTheListenerOfTheLatestLogIn) {
    Heard first, second;
    logInAs(first);
    // first and second belong to the same client. The new log-in replaces the listener at once,
    // but the old session goes on serving until the new one is there, so the request that follows
    // is neither held back for good nor reported to first.
    social_->logIn(kAppId, {}, recordInto(second));
    // Made while the second log-in is still in flight: the earlier session carries it, and its
    // result still goes to the latest log-in's listener.
    social_->request("me", "GET", {});
    settle();
    social_->showDialog("apprequests", {{"message", "Download this game and challenge me!"}});
    settle();

    EXPECT_EQ(first.of(Type::Session).size(), 1u);
    EXPECT_TRUE(first.of(Type::Request).empty());
    EXPECT_TRUE(first.of(Type::Dialog).empty());
    ASSERT_EQ(second.of(Type::Session).size(), 1u);
    EXPECT_EQ(second.of(Type::Session)[0].phase, "login");
    ASSERT_EQ(second.of(Type::Request).size(), 1u);
    EXPECT_FALSE(second.of(Type::Request)[0].isError);
    ASSERT_EQ(second.of(Type::Dialog).size(), 1u);
    EXPECT_EQ(second.of(Type::Dialog)[0].name, "apprequests");
    EXPECT_FALSE(second.of(Type::Dialog)[0].isError);
}

TEST_F(HttpSocialNetworkTest, RequestsMadeBeforeTheFirstSessionWaitForTheLogIn) {
    for (const bool logInSucceeds : {true, false}) {
        SCOPED_TRACE(logInSucceeds ? "the log-in succeeds" : "the log-in fails");
        const auto social = makeClient(server_.host());
        // The server outlives both passes of the loop and keeps counting, so the dialogs of the
        // pass that succeeds are subtracted from those of the pass that fails.
        const std::size_t before = server_.receivedOn("/social/dialog/").size();
        Heard heard;
        // The friend challenge: a log-in, and the dialog at once.
        social->logIn(logInSucceeds ? kAppId : "999999999999999", {}, recordInto(heard));
        social->request("me/friends", "GET", {});
        social->showDialog("apprequests", {{"message", "Download this game and challenge me!"}});
        settle();

        ASSERT_EQ(heard.events.size(), 3u);
        // The session event has to come first: the two waiting calls are sent, or failed, only
        // once the log-in has ended. Their own order is left open, hence the lookup by type.
        EXPECT_EQ(heard.events[0].type, Type::Session);
        const auto dialogs = heard.of(Type::Dialog);
        const auto requests = heard.of(Type::Request);
        ASSERT_EQ(dialogs.size(), 1u);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(dialogs[0].name, "apprequests");
        EXPECT_EQ(dialogs[0].isError, !logInSucceeds) << dialogs[0].response;
        EXPECT_EQ(requests[0].isError, !logInSucceeds) << requests[0].response;
        const auto sent = server_.receivedOn("/social/dialog/");
        if (logInSucceeds) {
            ASSERT_EQ(sent.size(), before + 1);
            // The body is compared whole, so an extra field such as the token would fail here as
            // well as a missing message.
            EXPECT_EQ(Json::parse(sent.back().body),
                      Json({{"message", "Download this game and challenge me!"}}));
            EXPECT_EQ(sent.back().method, "POST");
            EXPECT_EQ(sent.back().target, "/social/dialog/apprequests");
        } else {
            EXPECT_EQ(sent.size(), before) << "nothing is sent without a session";
        }
    }
}

TEST_F(HttpSocialNetworkTest, WithoutASessionARequestFailsAtTheNextDrainUnsent) {
    Heard heard;
    social_->logIn("999999999999999", {}, recordInto(heard));
    // Settling ends the log-in before the calls are made. Calls made while it was still running
    // would wait for it; after it has failed there is nothing to wait for.
    settle();
    ASSERT_EQ(heard.events.size(), 1u);

    social_->request("me", "GET", {});
    social_->showDialog("apprequests", {});
    EXPECT_EQ(heard.events.size(), 1u) << "never during the call";
    // A plain drain with no wait for transfers is enough, which shows that both failures were
    // already queued. They arrive in the order of the calls, so fixed indexes can be used below.
    queue_.drain();

    ASSERT_EQ(heard.events.size(), 3u);
    EXPECT_EQ(heard.events[1].type, Type::Request);
    EXPECT_TRUE(heard.events[1].isError);
    EXPECT_EQ(heard.events[2].type, Type::Dialog);
    EXPECT_EQ(heard.events[2].name, "apprequests");
    EXPECT_TRUE(heard.events[2].isError);
    EXPECT_EQ(server_.received().size(), 1u) << "only the log-in page was asked for";
}

TEST_F(HttpSocialNetworkTest, PicturePostIsAMultipartFormOfTheMessageAndTheImage) {
    Heard heard;
    logInAs(heard);
    social_->request("me/photos", "POST", {{"message", kShareText}},
                     SocialImage{picture(), "image/jpeg"});
    settle();

    const auto results = heard.of(Type::Request);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].isError) << results[0].response;
    EXPECT_EQ(Json::parse(results[0].response)["id"], "9001");
    // Asks for the full path, so the one entry is the post itself and not the log-in's traffic.
    const auto posts = server_.receivedOn("/social/graph/me/photos");
    ASSERT_EQ(posts.size(), 1u);
    const auto& post = posts[0];
    EXPECT_EQ(post.contentType.rfind("multipart/form-data; boundary=", 0), 0u) << post.contentType;
    ASSERT_EQ(post.parts.count("message"), 1u);
    EXPECT_EQ(post.parts.at("message").content, kShareText);
    // A part without a file name is an ordinary form field; with one, the server would take the
    // message for an uploaded file.
    EXPECT_TRUE(post.parts.at("message").filename.empty());
    ASSERT_EQ(post.parts.count("source"), 1u);
    // Equal bytes mean that the zero byte and the line ends in the picture came through, and that
    // its boundary-like line did not cut the part short. The count of two parts below shows that
    // this line started no extra part either.
    EXPECT_EQ(post.parts.at("source").content, kPicture);
    EXPECT_EQ(post.parts.at("source").filename, "fb_share.jpg");
    EXPECT_EQ(post.parts.at("source").content_type, "image/jpeg");
    EXPECT_EQ(post.parts.size(), 2u);
}

TEST_F(HttpSocialNetworkTest, PicturePostWithoutThePermissionIsAnError) {
    Heard heard;
    // The empty list asks for no permission, so the log-in succeeds and the refusal comes later,
    // from the server, when the post is made.
    logInAs(heard, {});
    social_->request("me/photos", "POST", {{"message", kShareText}}, SocialImage{picture()});
    settle();

    const auto results = heard.of(Type::Request);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].isError);
    EXPECT_EQ(Json::parse(results[0].response)["error"]["message"], "no permission to post");
    EXPECT_TRUE(social_->hasSession()) << "a refused post leaves the session open";
}

TEST_F(HttpSocialNetworkTest, NeitherPathsNorParametersCanChangeTheAddressTheyAreSentTo) {
    Heard heard;
    logInAs(heard);
    // Holds characters that would split a query if sent as they are. Encoded, the second pair
    // becomes a%20b=c%26d%3De%23f, one name and one value. It comes first in the expected target
    // because the parameters are sent in the order of their names.
    social_->request("me", "GET", {{"fields", "name,id"}, {"a b", "c&d=e#f"}});
    social_->request("me?fields=id", "GET", {});
    social_->showDialog("apprequests/../x", {});
    // None of these appears among the expected targets: dot segments, an empty segment and an
    // empty path are turned down before anything is sent, but each still reports an error to the
    // listener.
    for (const char* climbing : {"me/../../login", "./me", "me//friends", "", "/"}) {
        social_->request(climbing, "GET", {});
    }
    settle();

    std::set<std::string> targets;
    // The log-in's own traffic is left out, and the set drops order and repeats, so what remains
    // is each distinct address the calls above produced.
    for (const auto& request : server_.received()) {
        if (request.target.rfind("/social/oauth/", 0) != 0) targets.insert(request.target);
    }
    EXPECT_EQ(targets,
              (std::set<std::string>{
                  "/social/graph/me?a%20b=c%26d%3De%23f&fields=name%2Cid",
                  "/social/graph/me%3Ffields%3Did", "/social/dialog/apprequests%2F..%2Fx"}));
    const auto results = heard.of(Type::Request);
    // Two requests with odd characters and five climbing paths make seven; the dialog is of
    // another type. Of the six errors, five were never sent and one is the server's answer to
    // me%3Ffields%3Did.
    ASSERT_EQ(results.size(), 7u);
    EXPECT_EQ(std::count_if(results.begin(), results.end(),
                            [](const SocialEvent& e) { return e.isError; }),
              6)
        << "only the first is a graph object the server knows";
}

TEST_F(HttpSocialNetworkTest, RefusedTokenClosesTheSession) {
    Heard heard;
    logInAs(heard);
    // The server drops its tokens while the client still believes in its session, so the client
    // can learn of it only from the answer to the next request.
    server_.forgetSessions();
    social_->request("me", "GET", {});
    settle();

    ASSERT_EQ(heard.of(Type::Request).size(), 1u);
    EXPECT_TRUE(heard.of(Type::Request)[0].isError);
    EXPECT_FALSE(social_->hasSession());

    // Taken after the refused request, so that an unchanged count proves the following one was
    // stopped inside the client.
    const std::size_t sent = server_.received().size();
    social_->request("me", "GET", {});
    settle();
    EXPECT_EQ(heard.of(Type::Request).size(), 2u);
    EXPECT_TRUE(heard.of(Type::Request)[1].isError);
    EXPECT_EQ(server_.received().size(), sent) << "no request with a token known to be refused";

    // The same Heard is used again and keeps its earlier entries, so the result after the new
    // log-in is the third request event, at index 2.
    logInAs(heard);
    social_->request("me", "GET", {});
    settle();
    ASSERT_EQ(heard.of(Type::Request).size(), 3u);
    EXPECT_FALSE(heard.of(Type::Request)[2].isError) << "a new log-in opens a new session";
}

TEST_F(HttpSocialNetworkTest, RequestThatCannotBeMadeFailsAtTheNextDrainUnsent) {
    Heard heard;
    logInAs(heard);
    const std::size_t sent = server_.received().size();
    social_->request("me/photos", "POST", {{"message", kShareText}},
                     SocialImage{root_ / "no_such_picture.jpg"});
    // The first call names a picture that does not exist, this one a method the client does not
    // take. Both are known to be impossible without the server, yet the error still waits for the
    // drain instead of reaching the listener during the call.
    social_->request("me", "DELETE", {});
    EXPECT_TRUE(heard.of(Type::Request).empty());
    queue_.drain();

    ASSERT_EQ(heard.of(Type::Request).size(), 2u);
    for (const auto& event : heard.of(Type::Request)) EXPECT_TRUE(event.isError);
    // Settling once more gives a request that was sent by mistake the time to reach the server
    // before the count is compared.
    settle();
    EXPECT_EQ(server_.received().size(), sent);
}

TEST_F(HttpSocialNetworkTest, ListenersRunOnTheDrainingThreadAndNeverAfterTheClientIsGone) {
    Heard heard;
    logInAs(heard);
    social_->request("me", "GET", {});
    // Waits for the transfer but leaves its result in the queue, so the thread that drains next is
    // the one that must run the listener. Settling here would deliver it on the test's own thread.
    ASSERT_TRUE(http_->waitUntilIdle(60s));
    const std::thread::id drainer = testing::drainOnAnotherThread(queue_);
    ASSERT_EQ(heard.events.size(), 2u);
    EXPECT_EQ(heard.threads[1], drainer);

    social_->request("me", "GET", {});
    social_->showDialog("apprequests", {});
    ASSERT_TRUE(http_->waitUntilIdle(60s));
    // Both transfers have ended and their results may already be queued when the client goes. The
    // drain after it must drop them, so the count stays at the two events heard before.
    social_.reset();
    queue_.drain();
    EXPECT_EQ(heard.events.size(), 2u);
}

}  // namespace
}  // namespace brainlure
