// Requests whose answers the caller reads (the social network's and the leaderboard's), against
// real servers on 127.0.0.1.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/curl/CurlHttp.h"
#include "tests/platform/curl/TestServers.h"
#include "tests/support/SettleHttp.h"
#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::LocalServer;
using testing::RawServer;
using testing::RefusingPort;

constexpr std::uint64_t kTestLimit = 64 * 1024;

// A request as the server received it.
struct Received {
    std::string method;
    std::string target;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::optional<std::string> header(const std::string& lowerName) const {
        const auto found = headers.find(lowerName);
        if (found == headers.end()) return std::nullopt;
        return found->second;
    }
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Answers /echo with every method (201 for a POST), /missing with 404 and a JSON error,
// /moved with a redirect to /echo, /large with a body over the limit (announced or chunked),
// and /hold only once the test lets it; and keeps what it received.
class AnswerServer {
public:
    AnswerServer() : server_([this](httplib::Server& routes) { addRoutes(routes); }) {}
    ~AnswerServer() { release(); }

    std::string url(const std::string& path) const { return server_.url(path); }
    std::vector<Received> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        releasedChanged_.notify_all();
    }

private:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    void addRoutes(httplib::Server& routes) {
        const auto route = [&](const char* path, Handler handler) {
            auto recorded = [this, handler](const httplib::Request& request,
                                            httplib::Response& response) {
                {
                    std::lock_guard lock(mutex_);
                    Received seen{request.method, request.target, {}, request.body};
                    for (const auto& [name, value] : request.headers) {
                        seen.headers.emplace(lower(name), value);
                    }
                    received_.push_back(std::move(seen));
                }
                handler(request, response);
            };
            routes.Get(path, recorded);
            routes.Post(path, recorded);
            routes.Put(path, recorded);
            routes.Delete(path, recorded);
            routes.Patch(path, recorded);
        };
        route("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.status = request.method == "POST" ? 201 : 200;
            response.set_content(request.method + " " + request.body, "text/plain");
        });
        route("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content(R"({"error":{"message":"no such score","code":"not_found"}})",
                                 "application/json");
        });
        route("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/echo");
        });
        route("/large", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(4 * kTestLimit, 'x'), "text/plain");
        });
        route("/endless", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain",
                                                  [](std::size_t offset, httplib::DataSink& sink) {
                                                      if (offset >= 64 * kTestLimit) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      const std::string chunk(16 * 1024, 'x');
                                                      return sink.write(chunk.data(), chunk.size());
                                                  });
        });
        route("/hold", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            releasedChanged_.wait_for(lock, 30s, [this] { return released_; });
            response.set_content("held", "text/plain");
        });
    }

    mutable std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    std::vector<Received> received_;
    LocalServer server_;  // last: its threads use everything above
};

// What one listener was told, and on which thread.
struct Outcome {
    std::vector<HttpResult> results;
    std::vector<std::thread::id> threads;
    bool done() const { return !results.empty(); }
    const HttpResult& result() const { return results.front(); }
};

std::function<void(const HttpResult&)> recordInto(Outcome& outcome) {
    return [&outcome](const HttpResult& result) {
        outcome.results.push_back(result);
        outcome.threads.push_back(std::this_thread::get_id());
    };
}

class CurlRequestTest : public ::testing::Test {
protected:
    CurlRequestTest()
        : root_("brainlure-request"), files_(root_ / "documents", root_ / "temporary") {
        http_ = std::make_unique<CurlHttp>(files_, queue_);
    }
    ~CurlRequestTest() override {
        http_.reset();
    }

    // Drains as the frame loop does until the listener has heard; the limit only keeps a broken
    // build from hanging.
    Outcome send(HttpRequest request) {
        Outcome outcome;
        http_->request(std::move(request), recordInto(outcome));
        const auto giveUp = Clock::now() + 60s;
        while (!outcome.done() && Clock::now() < giveUp) {
            http_->waitUntilIdle(10ms);
            queue_.drain();
        }
        return outcome;
    }

    testing::TempFolder root_;
    Files files_;
    TaskQueue queue_;
    std::unique_ptr<CurlHttp> http_;
};

TEST_F(CurlRequestTest, SendsTheMethodHeadersAndBodyAsGivenAndReadsTheAnswer) {
    AnswerServer server;
    // Over a megabyte, where curl would otherwise ask for a "100 Continue" first, and with bytes
    // no text conversion would keep.
    const std::string body =
        std::string("{\"value\":42}\0\xff\r\n", 17) + std::string(1100 * 1024, 'b');
    struct Case {
        const char* method;
        std::string body;
        long status;
    };
    for (const Case& c :
         {Case{"GET", "", 200}, Case{"POST", body, 201}, Case{"PUT", body, 200},
          Case{"DELETE", "", 200}, Case{"PATCH", "{}", 200}, Case{"POST", "", 201}}) {
        SCOPED_TRACE(std::string(c.method) + " with " + std::to_string(c.body.size()) + " bytes");
        const std::size_t before = server.received().size();
        const Outcome outcome =
            send({.method = c.method,
                  .url = server.url("/echo?game=Brainlure&x=%2F"),
                  .headers = {{"X-Brainlure-Key", "k1"}, {"Content-Type", "application/json"}},
                  .body = c.body});

        ASSERT_TRUE(outcome.done());
        EXPECT_EQ(outcome.results.size(), 1u);
        EXPECT_FALSE(outcome.result().isError) << outcome.result().error;
        EXPECT_EQ(outcome.result().status, c.status);
        EXPECT_EQ(outcome.result().body, std::string(c.method) + " " + c.body);

        const auto received = server.received();
        ASSERT_EQ(received.size(), before + 1);
        const Received& seen = received.back();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.target, "/echo?game=Brainlure&x=%2F") << "the query goes out as given";
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.header("x-brainlure-key"), "k1");
        EXPECT_EQ(seen.headers.count("x-brainlure-key"), 1u);
        EXPECT_EQ(seen.header("content-type"), "application/json");
        EXPECT_EQ(seen.header("expect"), std::nullopt);
        EXPECT_EQ(seen.header("user-agent"), "Brainlure/1.0");
    }
    EXPECT_EQ(http_->inFlight(), 0u);
}

TEST_F(CurlRequestTest, BodyWithoutAContentTypeGoesOutWithNone) {
    AnswerServer server;
    const Outcome outcome = send({.method = "POST", .url = server.url("/echo"), .body = "a=1"});

    ASSERT_TRUE(outcome.done());
    EXPECT_FALSE(outcome.result().isError) << outcome.result().error;
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].header("content-type"), std::nullopt)
        << "no form type the caller did not ask for";
    EXPECT_EQ(received[0].body, "a=1");
}

// Where a case's address points.
enum class Where { Answers, Raw, Refused };

struct ResultCase {
    const char* name;
    Where where;
    std::string target;  // Answers: the path; Raw: the reply as sent (none: never answers)
    bool isError;
    long status;  // unchecked when negative
    std::string body;
    const char* errorMentions = nullptr;
    std::chrono::milliseconds timeout = 20s;
};

void PrintTo(const ResultCase& c, std::ostream* out) {
    *out << c.name;
}

const ResultCase kResults[] = {
    {.name = "client_error_is_an_answer",
     .where = Where::Answers,
     .target = "/missing",
     .isError = false,
     .status = 404,
     .body = R"({"error":{"message":"no such score","code":"not_found"}})"},
    {.name = "server_error_is_an_answer",
     .where = Where::Raw,
     .target = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy",
     .isError = false,
     .status = 503,
     .body = "busy"},
    {.name = "redirect_is_an_answer_not_followed",
     .where = Where::Answers,
     .target = "/moved",
     .isError = false,
     .status = 302},
    {.name = "refused",
     .where = Where::Refused,
     .isError = true,
     .status = 0,
     .errorMentions = "connect"},
    {.name = "never_answers",
     .where = Where::Raw,
     .target = "",
     .isError = true,
     .status = 0,
     .errorMentions = "timed out",
     .timeout = 300ms},
    {.name = "announced_length_over_the_limit",
     .where = Where::Answers,
     .target = "/large",
     .isError = true,
     .status = -1,
     .errorMentions = "larger"},
    {.name = "endless_body_over_the_limit",
     .where = Where::Answers,
     .target = "/endless",
     .isError = true,
     .status = -1,
     .errorMentions = "larger"},
    {.name = "body_cut_short",
     .where = Where::Raw,
     .target = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x'),
     .isError = true,
     .status = -1,
     .errorMentions = "cut off"},
};

class RequestResultTest : public CurlRequestTest,
                          public ::testing::WithParamInterface<ResultCase> {};

TEST_P(RequestResultTest, AnyStatusIsAnAnswerAndNoAnswerIsAnErrorThatSaysWhy) {
    const ResultCase& c = GetParam();
    AnswerServer answers;
    RefusingPort refusing;
    std::optional<RawServer> raw;
    std::string url;
    switch (c.where) {
        case Where::Answers:
            url = answers.url(c.target);
            break;
        case Where::Raw:
            raw.emplace(c.target);
            url = raw->url("/scores");
            break;
        case Where::Refused:
            url = testing::localUrl(refusing.port(), "/scores");
            break;
    }

    const auto before = Clock::now();
    const Outcome outcome = send({.method = "POST",
                                  .url = url,
                                  .body = "{}",
                                  .timeout = c.timeout,
                                  .sizeLimit = kTestLimit});
    // Generous: this only catches a timeout that is not applied at all.
    EXPECT_LT(Clock::now() - before, c.timeout + 10s);

    ASSERT_TRUE(outcome.done());
    EXPECT_EQ(outcome.results.size(), 1u);
    const HttpResult& result = outcome.result();
    EXPECT_EQ(result.isError, c.isError) << result.error;
    if (c.status >= 0) {
        EXPECT_EQ(result.status, c.status);
    }
    if (!c.isError) {
        EXPECT_EQ(result.body, c.body);
        EXPECT_TRUE(result.error.empty());
    } else {
        EXPECT_TRUE(result.body.empty()) << "no half an answer";
        EXPECT_FALSE(result.error.empty());
    }
    if (c.errorMentions) {
        EXPECT_NE(result.error.find(c.errorMentions), std::string::npos) << result.error;
    }
    EXPECT_EQ(http_->inFlight(), 0u);
    if (c.where == Where::Answers) {
        EXPECT_EQ(answers.received().size(), 1u) << "one request, and no redirect followed";
    }
}

INSTANTIATE_TEST_SUITE_P(EachKindOfAnswer, RequestResultTest, ::testing::ValuesIn(kResults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CurlRequestTest, MalformedRequestFailsAtTheNextDrainWithoutAConnection) {
    AnswerServer server;
    const std::vector<HttpRequest> requests = {
        {.method = "", .url = server.url("/echo")},
        {.method = "GET /other HTTP/1.1\r\nX:", .url = server.url("/echo")},
        {.url = server.url("/echo"), .headers = {{"X-Brainlure-Key", "k\r\nX-Injected: 1"}}},
        {.url = server.url("/echo"), .headers = {{"X-Brainlure-Key", std::string("k\0x", 3)}}},
        {.url = server.url("/echo"), .headers = {{"X Key", "k"}}},
        {.url = server.url("/echo"), .headers = {{"", "k"}}},
    };
    for (const HttpRequest& request : requests) {
        Outcome outcome;
        http_->request(request, recordInto(outcome));
        EXPECT_EQ(http_->inFlight(), 0u);
        EXPECT_FALSE(outcome.done()) << "a listener runs only from the queue";
        queue_.drain();
        ASSERT_TRUE(outcome.done());
        EXPECT_TRUE(outcome.result().isError);
        EXPECT_FALSE(outcome.result().error.empty());
    }
    EXPECT_TRUE(server.received().empty());
}

TEST_F(CurlRequestTest, RequestsAndDownloadsShareTheWorkerAndTheIdleWait) {
    AnswerServer server;
    Outcome held, quick;
    std::optional<DownloadEvent> downloaded;
    http_->request({.url = server.url("/hold")}, recordInto(held));
    http_->request({.method = "PUT", .url = server.url("/echo"), .body = "1"}, recordInto(quick));
    http_->download({.url = server.url("/echo"), .file = "echo.txt"},
                    [&](const DownloadEvent& event) {
                        if (event.phase == DownloadEvent::Phase::Ended) downloaded = event;
                    });
    EXPECT_EQ(http_->inFlight(), 3u);

    const auto giveUp = Clock::now() + 60s;
    while (!(quick.done() && downloaded) && Clock::now() < giveUp) {
        http_->waitUntilIdle(10ms);
        queue_.drain();
    }
    ASSERT_TRUE(quick.done());
    ASSERT_TRUE(downloaded);
    EXPECT_FALSE(downloaded->isError) << downloaded->error;
    EXPECT_EQ(quick.result().body, "PUT 1");
    EXPECT_FALSE(held.done());
    EXPECT_EQ(http_->inFlight(), 1u);
    EXPECT_FALSE(http_->waitUntilIdle(20ms)) << "a request in flight keeps the worker busy";

    server.release();
    ASSERT_TRUE(http_->waitUntilIdle(60s));
    EXPECT_FALSE(held.done()) << "the result waits in the queue until a drain";
    const std::thread::id drainer = testing::drainOnAnotherThread(queue_);
    ASSERT_TRUE(held.done());
    EXPECT_EQ(held.result().body, "held");
    EXPECT_EQ(held.threads.front(), drainer);
    EXPECT_EQ(quick.threads.front(), std::this_thread::get_id());
}

TEST_F(CurlRequestTest, DestroyingCancelsRequestsAndCallsNoListenerAfterwards) {
    AnswerServer server;
    RawServer silent("");
    Outcome finished, cancelled;
    http_->request({.url = server.url("/echo")}, recordInto(finished));
    http_->request({.url = silent.url("/scores"), .timeout = 60s}, recordInto(cancelled));
    const auto giveUp = Clock::now() + 60s;
    while (!(http_->inFlight() == 1 && silent.requestsSeen() == 1) && Clock::now() < giveUp) {
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(http_->inFlight(), 1u);
    ASSERT_FALSE(queue_.empty()) << "the finished request's result waits in the queue";

    const auto before = Clock::now();
    http_.reset();
    EXPECT_LT(Clock::now() - before, 10s) << "cancelled, not waited for";
    queue_.drain();
    EXPECT_FALSE(finished.done());
    EXPECT_FALSE(cancelled.done());
}

}  // namespace
}  // namespace brainlure
