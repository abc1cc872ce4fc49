/*
 * Checks that ProbingReachability turns repeated HTTP probes of a host into reports of reachable
 * or not, given once at the start and then on changes. Most tests use a hand-answered Http and a
 * Scheduler moved by hand, so no real time passes: a watch sends a probe, the test answers it,
 * draining the queue delivers the answer, and advancing the clock by one interval sends the next.
 * The last test runs the same cycle over CurlHttp with real ports.
 */
#include "platform/social/ProbingReachability.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "platform/curl/CurlHttp.h"
#include "tests/platform/curl/TestServers.h"
#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr TimeMs kInterval = 5'000;
// The two reports a watch makes here: an answering host counts as wifi and not as cellular, and a
// silent one as neither.
const Reachability kWifi{.cellular = false, .wifi = true};
const Reachability kNone{};

// An Http whose requests wait until the test answers them; the answer comes through the queue
// as a real client's would.
class AnsweringHttp final : public Http {
public:
    explicit AnsweringHttp(TaskQueue& queue) : queue_(queue) {}

    void download(DownloadRequest, std::function<void(const DownloadEvent&)>) override {
        // Marks the test as failed but lets it run on, so an unexpected call shows up next to the
        // other results.
        ADD_FAILURE() << "a watch downloads nothing";
    }
    void request(HttpRequest request, std::function<void(const HttpResult&)> listener) override {
        // sent keeps a record of each probe for the whole test, while open_ holds just the
        // listeners still waiting. Their difference is the number of probes already answered.
        sent.push_back(request);
        open_.push_back(std::move(listener));
    }
    std::optional<HttpResponse> getBlocking(const std::string&,
                                            std::chrono::milliseconds) override {
        ADD_FAILURE() << "a watch never blocks";
        return std::nullopt;
    }

    std::size_t unanswered() const { return open_.size(); }
    // Answers the oldest request: any status, or no answer at all.
    void answer(bool answered, long status = 200) {
        ASSERT_FALSE(open_.empty()) << "no request to answer";
        auto listener = std::move(open_.front());
        open_.erase(open_.begin());
        const HttpResult result = answered ? HttpResult{false, status, "{}", {}}
                                           : HttpResult{true, 0, {}, "could not connect"};
        // The listener runs at the next drain and not inside answer(), so a test can cancel a
        // watch or queue a second answer in between.
        queue_.post([listener = std::move(listener), result] { listener(result); });
    }

    std::vector<HttpRequest> sent;

private:
    TaskQueue& queue_;
    std::vector<std::function<void(const HttpResult&)>> open_;
};

class ProbingReachabilityTest : public ::testing::Test {
protected:
    ProbingReachabilityTest()
        : http_(queue_), reachability_(http_, scheduler_, {.interval = kInterval, .timeout = 3s}) {}

    // The watch writes to reports by reference, so the vector is declared before the Handle and
    // outlives it. The Handle has to be kept: once it is gone, the watch stops.
    Handle watch(std::vector<Reachability>& reports, std::string host = "127.0.0.1:8470") {
        return reachability_.watch(std::move(host),
                                   [&reports](const Reachability& r) { reports.push_back(r); });
    }
    void advance(TimeMs ms) { scheduler_.advanceTo(scheduler_.now() + ms); }

    TaskQueue queue_;
    Scheduler scheduler_;
    AnsweringHttp http_;
    // Declared last and so destroyed first, before the Http and the Scheduler it works with.
    ProbingReachability reachability_;
};

struct ChangeCase {
    const char* name;
    std::vector<bool> answers;  // one a probe: whether the host answered
    std::vector<Reachability> reports;
};

// GoogleTest finds this by its name and uses it to print the parameter, which gives a readable
// case name in a failure message.
void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

// Repeated answers add nothing. In goes_down_and_comes_back the six answers up, up, down, down,
// up, up give three reports: kWifi at the first, kNone at the third and kWifi at the fifth.
const ChangeCase kChanges[] = {
    {"always_up", {true, true, true, true}, {kWifi}},
    {"always_down", {false, false, false}, {kNone}},
    {"goes_down_and_comes_back", {true, true, false, false, true, true}, {kWifi, kNone, kWifi}},
    {"starts_down", {false, true, true, false}, {kNone, kWifi, kNone}},
};

class ReachabilityChangeTest : public ProbingReachabilityTest,
                               public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ReachabilityChangeTest, ReportsOnceAtTheStartAndThenOnlyChanges) {
    const ChangeCase& c = GetParam();
    std::vector<Reachability> reports;
    const Handle handle = watch(reports);
    for (const bool answered : c.answers) {
        // Each round must begin with exactly one open probe: none would mean the watch had
        // stopped, two that it probes without waiting for its answer.
        ASSERT_EQ(http_.unanswered(), 1u);
        http_.answer(answered);
        queue_.drain();
        advance(kInterval);
    }
    EXPECT_EQ(reports, c.reports);
}

INSTANTIATE_TEST_SUITE_P(EachRunOfAnswers, ReachabilityChangeTest, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProbingReachabilityTest, ProbesTheHostAtOnceAndThenAnIntervalAfterEachAnswer) {
    std::vector<Reachability> reports;
    const Handle handle = watch(reports, "social.example:8080");
    ASSERT_EQ(http_.sent.size(), 1u) << "the first probe goes when the watch starts";
    EXPECT_EQ(http_.sent[0].url, "http://social.example:8080/");
    EXPECT_EQ(http_.sent[0].method, "GET");
    EXPECT_TRUE(reports.empty()) << "the first report comes with the first answer";

    // An unanswered probe is not repeated, however long it takes.
    advance(3 * kInterval);
    EXPECT_EQ(http_.sent.size(), 1u);
    http_.answer(true, 404);  // any status: the host answered
    queue_.drain();
    EXPECT_EQ(reports, std::vector{kWifi});

    // The interval runs from the answer and not from the probe. Of its 5000 ms, 4999 leave the
    // count at one and the last sends the second probe. That one stays unanswered, so a further
    // interval sends no third.
    advance(kInterval - 1);
    EXPECT_EQ(http_.sent.size(), 1u);
    advance(1);
    EXPECT_EQ(http_.sent.size(), 2u);
    advance(kInterval);
    EXPECT_EQ(http_.sent.size(), 2u);
}

TEST_F(ProbingReachabilityTest, DroppedWatchProbesAndReportsNoMore) {
    std::vector<Reachability> reports;
    Handle handle = watch(reports);
    http_.answer(true);
    queue_.drain();
    advance(kInterval);
    ASSERT_EQ(http_.unanswered(), 1u);

    // Cancelled with a probe still open: its late answer would have been a change to kNone, yet no
    // report may come of it. It must start no new timer either, which the zero pending timers
    // confirm.
    handle.cancel();
    http_.answer(false);  // the probe in flight when the watch went
    queue_.drain();
    advance(10 * kInterval);
    EXPECT_EQ(reports, std::vector{kWifi});
    EXPECT_EQ(http_.sent.size(), 2u);
    EXPECT_EQ(scheduler_.pendingTimers(), 0u);
}

TEST_F(ProbingReachabilityTest, WatchCanStopFromItsOwnListenerAndOthersCarryOn) {
    Handle stopping, staying;
    int stoppingReports = 0;
    std::vector<Reachability> stayingReports;
    // Clears its own Handle from inside the callback, so the watch has to survive until that call
    // returns. Both probes are answered before a single drain, so the other watch gets its report
    // right after this one has gone.
    stopping = reachability_.watch("127.0.0.1:8470", [&](const Reachability&) {
        ++stoppingReports;
        stopping = Handle();  // the last owner of the watch goes while it reports
    });
    staying = watch(stayingReports);
    http_.answer(true);
    http_.answer(true);
    queue_.drain();
    advance(kInterval);
    ASSERT_EQ(http_.unanswered(), 1u) << "only the remaining watch probes again";
    http_.answer(false);
    queue_.drain();

    EXPECT_EQ(stoppingReports, 1);
    EXPECT_EQ(stayingReports, (std::vector{kWifi, kNone}));
}

TEST(ProbingReachabilityOnCurl, HostThatAnswersIsReachableAndOneThatRefusesIsNot) {
    const testing::TempFolder root("brainlure-reach");
    {
        Files files(root / "documents", root / "temporary");
        TaskQueue queue;
        Scheduler scheduler;
        CurlHttp http(files, queue);
        ProbingReachability reachability(http, scheduler);
        EXPECT_TRUE(reachability.isSupported());
        // Answers its root with an error status: reachable all the same.
        testing::LocalServer server([](httplib::Server& routes) {
            routes.Get("/", [](const httplib::Request&, httplib::Response& response) {
                response.status = 503;
            });
        });
        testing::RefusingPort refusing;

        std::vector<Reachability> answering, refused;
        const Handle one =
            reachability.watch("127.0.0.1:" + std::to_string(server.port()),
                               [&](const Reachability& r) { answering.push_back(r); });
        const Handle two = reachability.watch("127.0.0.1:" + std::to_string(refusing.port()),
                                              [&](const Reachability& r) { refused.push_back(r); });
        // Three rounds repeat the same answer for each host, and each list must still hold one
        // report. waitUntilIdle ends the real transfers, the drain delivers their results, and
        // moving the clock lets the next probes go without waiting in real time.
        for (int probe = 0; probe < 3; ++probe) {
            ASSERT_TRUE(http.waitUntilIdle(60s));
            queue.drain();
            scheduler.advanceTo(scheduler.now() + 5'000);
        }
        EXPECT_EQ(answering, std::vector{kWifi});
        EXPECT_EQ(refused, std::vector{kNone});
    }
}

}  // namespace
}  // namespace brainlure
