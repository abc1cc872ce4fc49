// The social network and the reachability watches as a scripted run has them: traced, and
// switched off with the script's network.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

#include "platform/curl/CurlHttp.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/social/HttpSocialNetwork.h"
#include "platform/social/ProbingReachability.h"
#include "tests/platform/social/SocialServer.h"
#include "tests/support/SettleHttp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TraceFile.h"

namespace brainlure {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using Type = SocialEvent::Type;
using testing::kAppId;

// Wires real HTTP to the local server with one switch, network_, in between. The client sends
// through switched_, which obeys that switch; the browser and the probes use curl_ directly, and
// reachability_ applies the switch to the watches. Members are built in the order declared, so
// server_ comes first: its port is part of the host given to the client.
class TracedSocialTest : public ::testing::Test {
protected:
    TracedSocialTest()
        : root_("brainlure-traced"),
          files_(root_ / "documents", root_ / "temporary"),
          trace_(root_ / "trace.jsonl"),
          curl_(files_, queue_),
          network_(curl_, queue_, trace_),
          switched_(curl_, queue_, network_),
          browser_(curl_, root_ / "browser.jsonl"),
          client_(switched_, queue_, scheduler_, server_.host(), browser_.options()),
          social_(client_, trace_),
          probing_(curl_, scheduler_, {.interval = 5'000, .timeout = 3s}),
          reachability_(probing_, queue_, trace_, network_) {}
    // Knows nothing of scheduler_, so settling finishes requests and queued tasks but moves no
    // game clock.
    void settle() { testing::settle(curl_, queue_); }
    // The state changes first and the watches are told after, so that they find the new state when
    // they look.
    void switchNetwork(bool on) {
        network_.setNetworkOn(on);
        reachability_.networkSwitched();
    }
    // One probe interval of the game's clock, and what it brings.
    void nextProbe() {
        // The same 5'000 as the interval given to probing_ above; the two have to change together.
        scheduler_.advanceTo(scheduler_.now() + 5'000);
        settle();
    }
    fs::path traceFile() const { return root_ / "trace.jsonl"; }

    testing::SocialServer server_;
    testing::TempFolder root_;
    Files files_;
    Trace trace_;
    TaskQueue queue_;
    Scheduler scheduler_;
    CurlHttp curl_;
    TracingHttp network_;
    SwitchedHttp switched_;
    testing::TestBrowser browser_;
    HttpSocialNetwork client_;
    TracingSocialNetwork social_;
    ProbingReachability probing_;
    TracingReachability reachability_;
};

TEST_F(TracedSocialTest, LogInsRequestsAndDialogsAreTracedAsCalledAndTheTokenNever) {
    std::vector<SocialEvent> heard;
    // This one listener hears the later answers too: the log-in, two requests and a dialog make
    // the four events counted below.
    social_.logIn(kAppId, {"publish_actions"}, [&](const SocialEvent& e) { heard.push_back(e); });
    // The log-in has to be finished here, since the server refuses the calls below without its
    // token.
    settle();
    const fs::path picture = root_ / "fb_share.jpg";
    ASSERT_TRUE(writeFileAtomically(picture, "\xff\xd8 picture \xff\xd9"));
    social_.request("me", "GET", {});
    social_.request("me/photos", "POST", {{"message", "Download 'Brainlure' today !"}},
                    SocialImage{picture});
    social_.showDialog("apprequests", {{"message", "Download this game and challenge me!"}});
    settle();

    ASSERT_EQ(heard.size(), 4u);
    // The picture post passes only because the log-in asked for "publish_actions"; the server
    // would answer 403 otherwise.
    for (const auto& event : heard) EXPECT_FALSE(event.isError) << event.response;
    // One entry for each call, in call order. The image stands there by file name alone, so the
    // expected text does not depend on the temporary folder.
    EXPECT_EQ(
        testing::traceEventsOf(traceFile(), "social"),
        (std::vector<Json>{
            {{"action", "login"}, {"permissions", {"publish_actions"}}, {"app_id", kAppId}},
            {{"action", "request"}, {"path", "me"}, {"method", "GET"}, {"params", Json::object()}},
            {{"action", "request"},
             {"path", "me/photos"},
             {"method", "POST"},
             {"params", {{"message", "Download 'Brainlure' today !"}}},
             {"image", "fb_share.jpg"}},
            {{"action", "dialog"},
             {"name", "apprequests"},
             {"params", {{"message", "Download this game and challenge me!"}}}},
        }));
    const auto tokens = server_.tokensIssued();
    ASSERT_EQ(tokens.size(), 1u);
    // Searches the whole trace file and not just its "social" events, so a token written by
    // another traced part would be found as well.
    EXPECT_EQ(testing::readFile(traceFile()).find(tokens[0]), std::string::npos);
}

TEST_F(TracedSocialTest, WithTheNetworkOffLogInsAndRequestsFailAtOnceUnsent) {
    std::vector<SocialEvent> heard;
    auto listener = [&](const SocialEvent& e) { heard.push_back(e); };
    switchNetwork(false);
    social_.logIn(kAppId, {}, listener);
    // Checked before the queue runs: the call itself gave curl nothing to send. The failure waits
    // in the queue, and the listener hears it at the drain.
    EXPECT_EQ(curl_.inFlight(), 0u);
    queue_.drain();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].type, Type::Session);
    EXPECT_TRUE(heard[0].isError);

    // A log-in that works in between gives the client a session, so the failures after it come
    // from the switch and not from a missing log-in.
    switchNetwork(true);
    social_.logIn(kAppId, {}, listener);
    settle();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[1].isError);

    switchNetwork(false);
    social_.request("me", "GET", {});
    social_.showDialog("apprequests", {});
    EXPECT_EQ(curl_.inFlight(), 0u);
    queue_.drain();
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_TRUE(heard[2].isError);
    EXPECT_TRUE(heard[3].isError);
    // The server's own view of the same thing. The log-in that worked went to paths under
    // "/social/oauth/", which these two do not count.
    EXPECT_TRUE(server_.receivedOn("/social/graph/").empty());
    EXPECT_TRUE(server_.receivedOn("/social/dialog/").empty());
}

TEST_F(TracedSocialTest, WatchesReportNeitherAndProbeNothingWhileTheNetworkIsOff) {
    std::vector<Reachability> reports;
    const Handle handle =
        reachability_.watch(server_.host(), [&](const Reachability& r) { reports.push_back(r); });
    EXPECT_TRUE(reachability_.isSupported());
    settle();
    // A second probe with the same answer, to show that only a change is reported.
    nextProbe();
    ASSERT_EQ(reports.size(), 1u) << "once at the start; the same answer again is no report";
    EXPECT_EQ(reports[0], (Reachability{.cellular = false, .wifi = true}));

    // The report comes from the switch itself, so draining the queue is enough and no time has to
    // pass.
    switchNetwork(false);
    queue_.drain();  // at once: no probe needed
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], Reachability{});
    EXPECT_EQ(scheduler_.pendingTimers(), 0u) << "no probe is due while off";
    // Two intervals, 10'000 on the game's clock, and then a second switching off of a network
    // already off: none of them may add a report.
    nextProbe();
    nextProbe();
    switchNetwork(false);
    queue_.drain();
    EXPECT_EQ(reports.size(), 2u) << "neither, and nothing else, while off";

    // Back on, the watch probes afresh and reports what its first answer says.
    switchNetwork(true);
    settle();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2], (Reachability{.cellular = false, .wifi = true}));

    const Json host = server_.host();
    // One traced event for each of the three reports, with the repeated answers left out here as
    // well.
    EXPECT_EQ(testing::traceEventsOf(traceFile(), "reachability"),
              (std::vector<Json>{{{"host", host}, {"cellular", false}, {"wifi", true}},
                                 {{"host", host}, {"cellular", false}, {"wifi", false}},
                                 {{"host", host}, {"cellular", false}, {"wifi", true}}}));
}

TEST_F(TracedSocialTest, WatchStartedWhileTheNetworkIsOffReportsNeitherAtTheNextDrain) {
    switchNetwork(false);
    std::vector<Reachability> reports;
    Handle handle =
        reachability_.watch(server_.host(), [&](const Reachability& r) { reports.push_back(r); });
    // The listener is not called from inside watch(), so the caller has its handle before the
    // first report.
    EXPECT_TRUE(reports.empty());
    queue_.drain();
    EXPECT_EQ(reports, std::vector{Reachability{}});
    settle();
    nextProbe();
    EXPECT_EQ(reports.size(), 1u);

    // Cancelled before the network returns, when a living watch would report wifi as in the test
    // above. The trace must stay at one event too.
    handle.cancel();
    switchNetwork(true);
    settle();
    nextProbe();
    EXPECT_EQ(reports.size(), 1u) << "a watch that has gone reports nothing";
    EXPECT_EQ(testing::traceEventsOf(traceFile(), "reachability").size(), 1u);
}

}  // namespace
}  // namespace brainlure
