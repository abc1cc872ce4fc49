/*
 * Runs CurlHttp against servers on this machine and checks what reaches the disk, the listeners
 * and the task queue. Transfers run in the background and post their events to queue_, so a test
 * starts one, drains the queue until Ended is recorded, and then looks at the Recording and the
 * folders. Listeners hold their Recording by reference, which must therefore outlive the transfer
 * or the queued events. Two tables run one test body each over many cases: failed downloads, and
 * answers to the blocking GET. The last tests hold the curl library back or name one that cannot
 * be loaded.
 */
#include "platform/curl/CurlHttp.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/curl/TestServers.h"
#include "tests/support/SettleHttp.h"
#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Phase = DownloadEvent::Phase;
using testing::LocalServer;
using testing::RawServer;
using testing::RefusingPort;

// The old copy holds bytes that no text conversion would keep, so "unchanged" means unchanged.
const std::string kOldBank("{\"question\":[\"old\"]}\0\xff\r\n", 24);
// The three bodies differ, so the contents of a file show which address it came from.
const std::string kNewBank = R"({"question":["What is 7 x 8?"],"correct":["56"]})";
const std::string kOtherBank = R"({"question":["Which gas do plants take in?"]})";
const std::string kHeldBank = R"({"question":["Who built the Hypogeum?"]})";
const std::string kSecret = "SECRET-KEY-42";

// 40 chunks of 1024 bytes make 40,960 bytes; at 25 ms each the slow body takes at least a second.
constexpr int kSlowChunks = 40;
constexpr std::size_t kSlowChunkSize = 1024;
// 65,536 bytes, passed as the size limit in the failure cases. The small banks fit well below it,
// and going over it takes little data.
constexpr std::uint64_t kTestLimit = 64 * 1024;

// The local file-hosting server the tests download from: good banks, error pages, redirects,
// an endless body, a slow body and one that waits until the test lets it answer.
class BankServer {
public:
    BankServer() : server_([this](httplib::Server& routes) { addRoutes(routes); }) {}
    // Wakes a handler still waiting in /hold before server_ is destroyed; a server thread could
    // otherwise sit there for up to 30 s.
    ~BankServer() { release(); }

    // The game's addresses may carry a key one day; no error text may repeat it.
    std::string url(const std::string& path) const { return server_.url(path) + "?key=" + kSecret; }
    // The flag stays set, so a /hold request that arrives after the release is answered at once.
    void release() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex that the waiting handler checks it with; without the lock the
            // handler could miss the wake-up between its check and its wait.
            released_ = true;
        }
        releasedChanged_.notify_all();
    }
    // Counts arrivals at a route, redirect hops included: a download of /to-bank adds 2, one for
    // the redirect and one for /bank.json. The handlers run on server threads, hence the lock.
    int requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Holds the header of the latest request only, and returns a copy made under the lock.
    std::string userAgent() const {
        std::lock_guard lock(mutex_);
        return userAgent_;
    }

private:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Sixty-four times the test limit in 16 KiB chunks.
    static bool endlessBody(std::size_t offset, httplib::DataSink& sink) {
        // The offset is what has been sent so far. The body stops at 64 x 65,536 = 4,194,304
        // bytes, or 256 chunks, so a client that ignores its limit finishes and fails the test
        // instead of running on.
        if (offset >= 64 * kTestLimit) {
            sink.done();
            return true;
        }
        const std::string chunk(16 * 1024, 'x');
        // A false from write means the client has gone; passing it on ends the response.
        return sink.write(chunk.data(), chunk.size());
    }

    // kSlowChunks chunks, 25 ms apart.
    static bool slowBody(std::size_t offset, httplib::DataSink& sink) {
        if (offset >= kSlowChunks * kSlowChunkSize) {
            sink.done();
            return true;
        }
        std::this_thread::sleep_for(25ms);
        const std::string chunk(kSlowChunkSize, 's');
        return sink.write(chunk.data(), chunk.size());
    }

    void addRoutes(httplib::Server& routes) {
        // Wraps each handler so that the request is counted first. The inner lambda copies the
        // handler because the server keeps it long after addRoutes has returned.
        const auto route = [&](const char* path, Handler handler) {
            routes.Get(path, [this, handler](const httplib::Request& request,
                                             httplib::Response& response) {
                {
                    // This lock must end before the handler runs: /hold takes the same mutex, and
                    // a std::mutex cannot be locked twice by one thread.
                    std::lock_guard lock(mutex_);
                    ++requests_;
                    userAgent_ = request.get_header_value("User-Agent");
                }
                handler(request, response);
            });
        };
        const auto content = [](std::string body) {
            // The body is captured by value, since the argument of content() is gone by the time a
            // request comes in.
            return [body](const httplib::Request&, httplib::Response& response) {
                response.set_content(body, "application/json");
            };
        };
        const auto redirect = [](std::string target) {
            return [target](const httplib::Request&, httplib::Response& response) {
                response.set_redirect(target);
            };
        };
        route("/bank.json", content(kNewBank));
        route("/other.json", content(kOtherBank));
        // 262,144 bytes with a Content-Length, so the client can learn from the header alone that
        // the body is over the limit, unlike with /endless.
        route("/large.json", content(std::string(4 * kTestLimit, 'x')));
        route("/missing", [](const httplib::Request&, httplib::Response& response) {
            // The error page has a body of its own, which must not end up in the bank's file.
            response.status = 404;
            response.set_content("no such file", "text/plain");
        });
        route("/no-target", [](const httplib::Request&, httplib::Response& response) {
            // A redirect status without a Location header: there is nothing to follow, so 302 is
            // the final answer.
            response.status = 302;
            response.set_content("moved somewhere", "text/plain");
        });
        route("/to-bank", redirect("/bank.json"));
        // Leaves http: following it would copy a file of this machine instead of downloading one.
        route("/to-file", redirect("file:///etc/passwd"));
        // The target is put together per request, not captured in advance like the others, because
        // it needs the port of server_, and addRoutes is handed to that server's constructor.
        route("/to-ftp", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("ftp://127.0.0.1:" + std::to_string(server_.port()) +
                                  "/bank.json");
        });
        // Points back to itself, so only a cap on the number of redirects, or the timeout, can end
        // the transfer.
        route("/loop", redirect("/loop"));
        // Chunked, so no length is announced: only counting the bytes can stop it.
        route("/endless", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/json", &endlessBody);
        });
        route("/slow", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/json", &slowBody);
        });
        route("/hold", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            // Waiting gives up the mutex, so the other routes can go on counting and answering
            // meanwhile. If nobody calls release(), the held bank is sent after 30 s anyway.
            releasedChanged_.wait_for(lock, 30s, [this] { return released_; });
            response.set_content(kHeldBank, "application/json");
        });
    }

    mutable std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    int requests_ = 0;
    std::string userAgent_;
    LocalServer server_;  // last: its threads use everything above
};

// What one listener was told, in order, and on which threads.
struct Recording {
    std::vector<DownloadEvent> events;
    // Runs parallel to events: the thread at index i is the one that delivered event i.
    std::vector<std::thread::id> threads;

    // Looks at the last event only, so it is false for an empty recording and turns false again if
    // anything follows Ended.
    bool ended() const { return !events.empty() && events.back().phase == Phase::Ended; }
    // Needs at least one event; the tests assert ended() before they use it.
    const DownloadEvent& end() const { return events.back(); }
    std::vector<Phase> phases() const {
        std::vector<Phase> phases;
        for (const auto& event : events) phases.push_back(event.phase);
        return phases;
    }
    long count(Phase phase) const {
        return std::count_if(events.begin(), events.end(),
                             [phase](const DownloadEvent& event) { return event.phase == phase; });
    }
    // Ended alone, or Began, any number of Progress, Ended: nothing else, in no other order.
    bool wellFormed() const {
        const auto all = phases();
        if (all.empty() || all.back() != Phase::Ended) return false;
        if (all.size() == 1) return true;
        // For Began, Ended the range between the two is empty and all_of holds. Began, Progress,
        // Progress, Ended passes as well, while Progress, Ended fails on its front and Began,
        // Ended, Ended on its middle.
        return all.front() == Phase::Began &&
               std::all_of(all.begin() + 1, all.end() - 1,
                           [](Phase phase) { return phase == Phase::Progress; });
    }
};

// The listener keeps a reference, so the Recording must stay where it is until its last event has
// run. There is no lock, which relies on listeners being called only inside a drain.
std::function<void(const DownloadEvent&)> recordInto(Recording& recording) {
    return [&recording](const DownloadEvent& event) {
        recording.events.push_back(event);
        recording.threads.push_back(std::this_thread::get_id());
    };
}

class CurlHttpTest : public ::testing::Test {
protected:
    CurlHttpTest() : root_("brainlure-http"), files_(root_ / "documents", root_ / "temporary") {
        restart({});
    }
    ~CurlHttpTest() override {
        http_.reset();
    }

    // Replaces the client with one made from exactly these options; whatever the caller leaves out
    // has its default, not the value of the client before.
    void restart(CurlHttp::Options options) {
        // The old client goes first. Assigning alone would build the new one while the old one
        // still works on the same queue and folders.
        http_.reset();
        http_ = std::make_unique<CurlHttp>(files_, queue_, options);
    }

    // Drains the queue as the frame loop does until `done` holds; the limit only keeps a broken
    // build from hanging.
    void pumpUntil(const std::function<bool()>& done) {
        const auto giveUp = Clock::now() + 60s;
        while (!done() && Clock::now() < giveUp) {
            // Serves as the pause of the loop and returns early once no transfer is left. Idle
            // does not mean finished here: the events still sit in the queue until the drain below
            // runs them on this thread.
            http_->waitUntilIdle(10ms);
            queue_.drain();
        }
    }

    // Unlike pumpUntil this drains nothing, for conditions that must be reached while the events
    // stay queued. It also returns when the 60 s are over, so callers check the condition again.
    static void waitFor(const std::function<bool()>& done) {
        const auto giveUp = Clock::now() + 60s;
        while (!done() && Clock::now() < giveUp) std::this_thread::sleep_for(2ms);
    }

    Recording download(DownloadRequest request) {
        Recording recording;
        http_->download(std::move(request), recordInto(recording));
        // The listener refers to the local recording, so the function pumps until Ended has been
        // delivered. If the limit runs out first, the recording comes back without an end, which
        // is why the tests assert ended().
        pumpUntil([&] { return recording.ended(); });
        return recording;
    }

    // Every entry of a folder, temporary files included.
    std::set<std::string> namesIn(Folder folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(files_.folder(folder))) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    testing::TempFolder root_;
    Files files_;
    TaskQueue queue_;
    // Declared last and so destroyed first, while the queue and the folders it works with still
    // exist.
    std::unique_ptr<CurlHttp> http_;
};

TEST_F(CurlHttpTest, GoodFileReplacesTheOldOneAndLeavesNothingElse) {
    BankServer server;
    // With an old copy in place, the new contents below prove a replacement and not just a first
    // write.
    ASSERT_TRUE(files_.writeAtomically(Folder::Documents, "math_questions.json", kOldBank));
    std::string checked;
    const Recording recording = download({
        .url = server.url("/bank.json"),
        .file = "math_questions.json",
        .validate =
            [&checked](const std::string& body) {
                checked = body;
                // An empty string accepts the body; any other text rejects it and becomes part of
                // the error.
                return std::string();
            },
    });

    ASSERT_TRUE(recording.ended());
    // There is no Progress between the two because the request does not ask for it.
    EXPECT_EQ(recording.phases(), (std::vector{Phase::Began, Phase::Ended}));
    const DownloadEvent& end = recording.end();
    EXPECT_FALSE(end.isError) << end.error;
    EXPECT_EQ(end.status, 200);
    EXPECT_EQ(end.bytes, kNewBank.size());
    // The server announces a Content-Length here, so the expected size is known and equals what
    // arrived; a chunked body would give 0.
    EXPECT_EQ(end.expected, kNewBank.size());
    EXPECT_EQ(end.file, "math_questions.json");
    // The event carries the address as it was asked for, key included. Only the error text has to
    // leave the key out.
    EXPECT_EQ(end.url, server.url("/bank.json"));
    EXPECT_EQ(checked, kNewBank);
    EXPECT_EQ(files_.read(Folder::Documents, "math_questions.json"), kNewBank);
    // The exact set of names also rules out a temporary file left under any other name.
    EXPECT_EQ(namesIn(Folder::Documents), std::set<std::string>{"math_questions.json"});
    EXPECT_EQ(server.userAgent(), "Brainlure/1.0");
    EXPECT_EQ(http_->inFlight(), 0u);
}

TEST_F(CurlHttpTest, RedirectedDownloadLandsInTheTemporaryFolder) {
    BankServer server;
    const Recording recording = download(
        {.url = server.url("/to-bank"), .file = "profile_pic.jpg", .folder = Folder::Temporary});

    ASSERT_TRUE(recording.ended());
    EXPECT_FALSE(recording.end().isError) << recording.end().error;
    // The status is that of the final answer, not the 302 that led to it.
    EXPECT_EQ(recording.end().status, 200);
    EXPECT_EQ(files_.read(Folder::Temporary, "profile_pic.jpg"), kNewBank);
    EXPECT_EQ(namesIn(Folder::Temporary), std::set<std::string>{"profile_pic.jpg"});
    // Nothing passes through Documents and stays there when the request names the other folder.
    EXPECT_TRUE(namesIn(Folder::Documents).empty());
}

// Where a case's address points.
enum class Where { Bank, Raw, Refused, Literal };

struct FailureCase {
    const char* name;
    Where where;
    std::string target;  // Bank: the path; Raw: the reply, sent as is (none: never answers);
                         // Literal: the address
    const char* errorMentions = nullptr;  // nothing to check when null
    std::optional<bool> began;            // whether a Began comes first; unchecked when unset
    long status = -1;                     // unchecked when negative
    // Gives the request a check that turns down whatever it receives.
    bool rejectBody = false;
    // Long enough for the local servers to answer; a case that is meant to run out of time sets a
    // short limit of its own.
    std::chrono::milliseconds totalTimeout = 20s;
};

void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.name;
}

// Each row is one way for a download to fail. The first cut body announces 1000 bytes and sends
// 100. The chunked one sends a full chunk, 64 in hexadecimal being 100 bytes, but never the
// zero-length chunk that ends such a body. The unknown host leaves the error text unchecked, since
// the lookup may fail at once or run into the 3 s limit. For the announced length, Began is left
// open. The table uses kSecret and must stay below it, because constants in one file are built in
// order.
const FailureCase kFailures[] = {
    {.name = "not_found",
     .where = Where::Bank,
     .target = "/missing",
     .errorMentions = "404",
     .began = false,
     .status = 404},
    {.name = "redirect_without_target",
     .where = Where::Bank,
     .target = "/no-target",
     .errorMentions = "302",
     .began = false,
     .status = 302},
    {.name = "body_cut_short",
     .where = Where::Raw,
     .target = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x'),
     .errorMentions = "cut off",
     .began = true,
     .status = 200},
    {.name = "chunked_body_cut_short",
     .where = Where::Raw,
     .target = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n64\r\n" +
               std::string(100, 'x') + "\r\n",
     .errorMentions = "cut off",
     .began = true},
    {.name = "endless_body_over_the_limit",
     .where = Where::Bank,
     .target = "/endless",
     .errorMentions = "larger",
     .began = true},
    {.name = "announced_length_over_the_limit",
     .where = Where::Bank,
     .target = "/large.json",
     .errorMentions = "larger"},
    {.name = "connection_refused",
     .where = Where::Refused,
     .errorMentions = "connect",
     .began = false,
     .status = 0},
    {.name = "server_never_answers",
     .where = Where::Raw,
     .target = "",
     .errorMentions = "timed out",
     .began = false,
     .totalTimeout = 300ms},
    {.name = "unknown_host",
     .where = Where::Literal,
     .target = "http://banks.brainlure.invalid/math_questions.json?key=" + kSecret,
     .began = false,
     .totalTimeout = 3s},
    {.name = "redirect_to_a_file_address",
     .where = Where::Bank,
     .target = "/to-file",
     .errorMentions = "http or https",
     .began = false},
    {.name = "redirect_to_ftp",
     .where = Where::Bank,
     .target = "/to-ftp",
     .errorMentions = "http or https",
     .began = false},
    {.name = "file_address",
     .where = Where::Literal,
     .target = "file:///etc/hostname",
     .errorMentions = "http or https",
     .began = false},
    {.name = "endless_redirects",
     .where = Where::Bank,
     .target = "/loop",
     .errorMentions = "redirects",
     .began = false},
    {.name = "rejected_by_the_check",
     .where = Where::Bank,
     .target = "/bank.json",
     .errorMentions = "rejected: not a question bank",
     .began = true,
     .status = 200,
     .rejectBody = true},
};

class FailedDownloadTest : public CurlHttpTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedDownloadTest, KeepsTheOldFileLeavesNoTemporaryFileAndEndsOnceWithAnError) {
    const FailureCase& failure = GetParam();
    // The fixture has already made a client with default options; this one takes its total timeout
    // from the case.
    restart({.connectTimeout = 2s, .totalTimeout = failure.totalTimeout});
    BankServer bank;
    RefusingPort refusing;
    // Created only for the Raw cases, since its constructor needs the reply to send. It lives
    // outside the switch so that it is still there when the download runs.
    std::optional<RawServer> raw;
    std::string url;
    switch (failure.where) {
        case Where::Bank:
            url = bank.url(failure.target);
            break;
        case Where::Raw:
            raw.emplace(failure.target);
            url = raw->url("/bank.json?key=" + kSecret);
            break;
        case Where::Refused:
            url = testing::localUrl(refusing.port(), "/bank.json?key=" + kSecret);
            break;
        case Where::Literal:
            url = failure.target;
            break;
    }

    // Both rounds use the same address and servers. Over an old file the failure must leave its
    // bytes alone; with no file before, it must not create one.
    for (const bool hadOldFile : {true, false}) {
        SCOPED_TRACE(hadOldFile ? "over an old file" : "with no file before");
        // In the first round there is no such file yet, and remove has to return true for that
        // too.
        ASSERT_TRUE(files_.remove(Folder::Documents, "bank.json"));
        if (hadOldFile) {
            ASSERT_TRUE(files_.writeAtomically(Folder::Documents, "bank.json", kOldBank));
        }
        // Built anew in each round because download takes the request by move. Progress is
        // switched on so that wellFormed() also covers the events in the middle.
        DownloadRequest request{
            .url = url, .file = "bank.json", .reportProgress = true, .sizeLimit = kTestLimit};
        if (failure.rejectBody) {
            request.validate = [](const std::string&) {
                // This text comes back behind "rejected: " in the error, as the last row of the
                // table expects.
                return std::string("not a question bank");
            };
        }

        const Recording recording = download(std::move(request));

        ASSERT_TRUE(recording.ended());
        EXPECT_TRUE(recording.wellFormed());
        EXPECT_EQ(recording.count(Phase::Ended), 1);
        const DownloadEvent& end = recording.end();
        EXPECT_TRUE(end.isError);
        EXPECT_FALSE(end.error.empty());
        if (failure.errorMentions) {
            EXPECT_NE(end.error.find(failure.errorMentions), std::string::npos) << end.error;
        }
        // Error texts may end up in a log or on screen, so the address must not be quoted with its
        // query.
        EXPECT_EQ(end.error.find(kSecret), std::string::npos) << end.error;
        // Tests whether the case has an expectation at all; a stored false is one too, and demands
        // that no Began was sent.
        if (failure.began) {
            EXPECT_EQ(recording.count(Phase::Began), *failure.began ? 1 : 0);
        }
        // 0 is a real expectation, meaning no answer came, as for the refused connection. Only a
        // negative number skips the check.
        if (failure.status >= 0) {
            EXPECT_EQ(end.status, failure.status);
        }
        // Holds for the endless body as well, which offers 4 MiB: bytes beyond the limit are not
        // counted as received.
        EXPECT_LE(end.bytes, kTestLimit);

        if (hadOldFile) {
            EXPECT_EQ(files_.read(Folder::Documents, "bank.json"), kOldBank);
            EXPECT_EQ(namesIn(Folder::Documents), std::set<std::string>{"bank.json"});
        } else {
            EXPECT_TRUE(namesIn(Folder::Documents).empty());
        }
        EXPECT_EQ(http_->inFlight(), 0u);
    }
}

// The case names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(EachWayToFail, FailedDownloadTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CurlHttpTest, FailedRenameKeepsWhatWasThereAndRemovesTheTemporaryFile) {
    BankServer server;
    // A folder where the bank should go cannot be replaced by a file.
    const fs::path blocking = files_.folder(Folder::Documents) / "bank.json";
    fs::create_directory(blocking);
    // A file inside makes the folder non-empty and later shows that its contents were not touched.
    ASSERT_TRUE(writeFileAtomically(blocking / "keep.txt", "kept"));

    const Recording recording = download({.url = server.url("/bank.json"), .file = "bank.json"});

    ASSERT_TRUE(recording.ended());
    EXPECT_TRUE(recording.end().isError);
    // The download itself succeeds, so the error has to come from the last step, putting the file
    // in place.
    EXPECT_NE(recording.end().error.find("replace"), std::string::npos) << recording.end().error;
    EXPECT_TRUE(fs::is_directory(blocking));
    EXPECT_EQ(readFile(blocking / "keep.txt"), "kept");
    // The only entry is the blocking folder itself; the temporary file with the downloaded body is
    // gone.
    EXPECT_EQ(namesIn(Folder::Documents), std::set<std::string>{"bank.json"});
}

TEST_F(CurlHttpTest, NameThatIsNotAPlainFileNameEndsAtTheNextDrainWithoutARequest) {
    BankServer server;
    // Covers the empty name, the two special folder names, a path that climbs out of Documents and
    // one that goes into a subfolder.
    for (const std::string name : {"", ".", "..", "../escape.json", "banks/bank.json"}) {
        SCOPED_TRACE("file name \"" + name + "\"");
        Recording recording;
        http_->download({.url = server.url("/bank.json"), .file = name}, recordInto(recording));
        // The refusal happens inside download(), so no transfer is ever counted.
        EXPECT_EQ(http_->inFlight(), 0u);
        EXPECT_TRUE(recording.events.empty()) << "a listener runs only from the queue";
        // One drain without any waiting is enough, because the event was queued before download()
        // returned.
        queue_.drain();
        EXPECT_EQ(recording.phases(), std::vector{Phase::Ended});
        ASSERT_TRUE(recording.ended());
        EXPECT_TRUE(recording.end().isError);
        // The refused name is reported unchanged, so a listener can tell which request failed.
        EXPECT_EQ(recording.end().file, name);
    }
    EXPECT_EQ(server.requests(), 0);
    // This is where "../escape.json" would have landed, seen from the documents folder.
    EXPECT_FALSE(fs::exists(root_ / "escape.json"));
    EXPECT_TRUE(namesIn(Folder::Documents).empty());
}

TEST_F(CurlHttpTest, ProgressIsReportedOnlyWhenAskedAndAFewTimesASecond) {
    BankServer server;
    for (const bool reportProgress : {false, true}) {
        SCOPED_TRACE(reportProgress ? "progress asked for" : "progress not asked for");
        const Recording recording = download(
            {.url = server.url("/slow"), .file = "slow.json", .reportProgress = reportProgress});

        ASSERT_TRUE(recording.ended());
        EXPECT_TRUE(recording.wellFormed());
        EXPECT_EQ(recording.count(Phase::Began), 1);
        EXPECT_FALSE(recording.end().isError) << recording.end().error;
        EXPECT_EQ(recording.end().bytes, kSlowChunks * kSlowChunkSize);
        EXPECT_EQ(recording.end().expected, 0u) << "a chunked body announces no length";

        const long progress = recording.count(Phase::Progress);
        if (!reportProgress) {
            EXPECT_EQ(progress, 0);
            continue;
        }
        // The body trickles in over about a second in 40 pieces: a progress event per piece
        // would be 40; four a second is about four.
        EXPECT_GE(progress, 1);
        // Fewer than 20 events for 40 chunks: the reports follow the clock and not the arrival of
        // data, with room for a slow machine.
        EXPECT_LT(progress, kSlowChunks / 2);
        std::uint64_t previous = 0;
        for (const auto& event : recording.events) {
            if (event.phase != Phase::Progress) continue;
            // Each report must show more bytes than the one before. As the count starts from 0,
            // the first report must already have data behind it.
            EXPECT_GT(event.bytes, previous);
            EXPECT_LE(event.bytes, recording.end().bytes);
            previous = event.bytes;
        }
    }
}

TEST_F(CurlHttpTest, ListenersRunOnlyInADrainAndOnTheThreadThatDrains) {
    BankServer server;
    Recording slow;
    Recording missing;
    http_->download({.url = server.url("/slow"), .file = "slow.json", .reportProgress = true},
                    recordInto(slow));
    http_->download({.url = server.url("/missing"), .file = "missing.json"}, recordInto(missing));
    // True means that both transfers are over. Their events are still undelivered, since nothing
    // has drained the queue yet.
    ASSERT_TRUE(http_->waitUntilIdle(60s));
    EXPECT_TRUE(slow.events.empty());
    EXPECT_TRUE(missing.events.empty());

    // Draining on a third thread tells the cases apart: a listener run by the transfer or by the
    // thread that called download() would record another id.
    const std::thread::id drainer = testing::drainOnAnotherThread(queue_);

    ASSERT_TRUE(slow.ended());
    ASSERT_TRUE(missing.ended());
    // Makes sure that a Progress event is among those whose thread is checked below.
    EXPECT_GE(slow.count(Phase::Progress), 1);
    for (const auto* recording : {&slow, &missing}) {
        for (const auto& thread : recording->threads) EXPECT_EQ(thread, drainer);
    }
}

TEST_F(CurlHttpTest, SeveralDownloadsRunAtOnceAndEndIndependently) {
    BankServer server;
    Recording held, first, missing, second;
    // The held download starts first. If transfers ran one after another, the three behind it
    // could not end before the release.
    http_->download({.url = server.url("/hold"), .file = "held.json"}, recordInto(held));
    http_->download({.url = server.url("/bank.json"), .file = "first.json"}, recordInto(first));
    http_->download({.url = server.url("/missing"), .file = "missing.json"}, recordInto(missing));
    http_->download({.url = server.url("/other.json"), .file = "second.json"}, recordInto(second));
    EXPECT_EQ(http_->inFlight(), 4u);

    // Ends on the three quick downloads alone; waiting for held here would last until the server's
    // own 30 s are over.
    pumpUntil([&] { return first.ended() && missing.ended() && second.ended(); });
    ASSERT_TRUE(first.ended() && missing.ended() && second.ended());
    EXPECT_FALSE(held.ended());
    EXPECT_EQ(http_->inFlight(), 1u);
    // False says that time ran out with a transfer still open, here the held one.
    EXPECT_FALSE(http_->waitUntilIdle(20ms));
    EXPECT_FALSE(first.end().isError) << first.end().error;
    EXPECT_FALSE(second.end().isError) << second.end().error;
    EXPECT_TRUE(missing.end().isError);
    EXPECT_EQ(files_.read(Folder::Documents, "first.json"), kNewBank);
    EXPECT_EQ(files_.read(Folder::Documents, "second.json"), kOtherBank);

    server.release();
    pumpUntil([&] { return held.ended(); });
    ASSERT_TRUE(held.ended());
    EXPECT_FALSE(held.end().isError) << held.end().error;
    EXPECT_EQ(files_.read(Folder::Documents, "held.json"), kHeldBank);
    EXPECT_EQ(http_->inFlight(), 0u);
    // There is no missing.json: a failed download creates no file under its name.
    EXPECT_EQ(namesIn(Folder::Documents),
              (std::set<std::string>{"first.json", "second.json", "held.json"}));
}

TEST_F(CurlHttpTest, TwoDownloadsOfTheSameFileEachWriteTheirOwnTemporaryFile) {
    BankServer server;
    Recording one, two;
    http_->download({.url = server.url("/bank.json"), .file = "bank.json"}, recordInto(one));
    http_->download({.url = server.url("/other.json"), .file = "bank.json"}, recordInto(two));
    pumpUntil([&] { return one.ended() && two.ended(); });

    ASSERT_TRUE(one.ended() && two.ended());
    EXPECT_FALSE(one.end().isError) << one.end().error;
    EXPECT_FALSE(two.end().isError) << two.end().error;
    const auto bank = files_.read(Folder::Documents, "bank.json");
    // Either transfer may finish last, so both contents are right, but it must be one of them
    // whole. A shared temporary file could mix the two.
    EXPECT_TRUE(bank == kNewBank || bank == kOtherBank);
    EXPECT_EQ(namesIn(Folder::Documents), std::set<std::string>{"bank.json"});
}

TEST_F(CurlHttpTest, DestroyingCancelsTransfersAndCallsNoListenerAfterwards) {
    BankServer bank;
    // With an empty reply this server takes the request and never answers, which keeps the second
    // transfer open.
    RawServer silent("");
    ASSERT_TRUE(files_.writeAtomically(Folder::Documents, "bank.json", kOldBank));
    Recording finished, cancelled;
    http_->download({.url = bank.url("/bank.json"), .file = "finished.json"}, recordInto(finished));
    http_->download({.url = silent.url("/bank.json"), .file = "bank.json", .reportProgress = true},
                    recordInto(cancelled));
    // Waits until one transfer is finished and the other has reached its server, without draining,
    // so that the finished one's events are still queued when the client goes.
    waitFor([&] { return http_->inFlight() == 1 && silent.requestsSeen() == 1; });
    ASSERT_EQ(http_->inFlight(), 1u);
    ASSERT_FALSE(queue_.empty()) << "the finished download's events wait in the queue";

    const auto before = Clock::now();
    http_.reset();
    // Cancelling, not waiting for the silent server until the transfer times out (a minute).
    EXPECT_LT(Clock::now() - before, 10s);

    // Events queued before the client was destroyed are still there to run, and must no longer
    // reach their listeners.
    queue_.drain();
    EXPECT_TRUE(finished.events.empty());
    EXPECT_TRUE(cancelled.events.empty());
    EXPECT_EQ(files_.read(Folder::Documents, "bank.json"), kOldBank);
    // The finished download keeps its file although its listener never heard of it; the cancelled
    // one leaves the old bank and no temporary file.
    EXPECT_EQ(namesIn(Folder::Documents), (std::set<std::string>{"bank.json", "finished.json"}));
}

// The desktop holds the library back until its first frame is on screen: what is asked for
// meanwhile waits, and runs once the library is let in.
TEST_F(CurlHttpTest, HeldLibraryLetsTransfersWaitUntilItIsLoaded) {
    BankServer bank;
    restart({.deferLibrary = true});
    Recording recording;
    http_->download({.url = bank.url("/bank.json"), .file = "math_questions.json"},
                    recordInto(recording));
    // A transfer waiting for the library counts as unfinished, so the client does not report
    // itself idle.
    EXPECT_FALSE(http_->waitUntilIdle(100ms));
    queue_.drain();
    EXPECT_TRUE(recording.events.empty());
    EXPECT_EQ(bank.requests(), 0);

    // The waiting download starts from here without being asked for again.
    http_->loadLibrary();
    pumpUntil([&] { return recording.ended(); });
    ASSERT_TRUE(recording.ended());
    EXPECT_FALSE(recording.end().isError) << recording.end().error;
    EXPECT_EQ(files_.read(Folder::Documents, "math_questions.json"), kNewBank);
}

// A blocking GET cannot wait for a frame: it lets the held library in itself.
TEST_F(CurlHttpTest, BlockingGetLoadsAHeldLibrary) {
    BankServer bank;
    restart({.deferLibrary = true});
    const auto response = http_->getBlocking(bank.url("/bank.json"), 10s);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, kNewBank);
}

// Without libcurl the game is offline: every transfer ends as an error that says why, the
// old files stay, and the reason is reported once.
TEST_F(CurlHttpTest, WithoutTheLibraryEveryTransferFailsAndTheReasonIsReportedOnce) {
    BankServer bank;
    std::vector<std::string> reports;
    // A library name that cannot be found makes loading fail, whether or not curl is installed on
    // the machine.
    restart({.library = "libbrainlure-no-such-curl.so.4",
             .libraryMissing = [&](const std::string& reason) { reports.push_back(reason); }});
    ASSERT_TRUE(files_.writeAtomically(Folder::Documents, "math_questions.json", kOldBank));
    Recording first, second;
    // Stays empty until the callback runs, which lets the pump below wait for it.
    std::optional<HttpResult> answer;
    http_->download({.url = bank.url("/bank.json"), .file = "math_questions.json"},
                    recordInto(first));
    http_->request({.url = bank.url("/bank.json")},
                   [&](const HttpResult& result) { answer = result; });
    EXPECT_FALSE(http_->getBlocking(bank.url("/bank.json"), 10s));
    // Asked for after the blocking call has already failed, to show that later transfers end the
    // same way and add no second report.
    http_->download({.url = bank.url("/other.json"), .file = "other.json"}, recordInto(second));
    // Waits for the report as well as the three answers, since nothing here fixes the order in
    // which they arrive.
    pumpUntil([&] { return first.ended() && second.ended() && answer && !reports.empty(); });

    for (const Recording* recording : {&first, &second}) {
        ASSERT_TRUE(recording->ended());
        EXPECT_EQ(recording->phases(), std::vector{Phase::Ended});
        EXPECT_TRUE(recording->end().isError);
        // Searching backwards from position 0 can only match at the start, so this checks that the
        // error begins with the reason and the library name.
        EXPECT_EQ(recording->end().error.rfind("no network: libbrainlure-no-such-curl.so.4", 0), 0u)
            << recording->end().error;
    }
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isError);
    EXPECT_EQ(answer->error, first.end().error);
    // Four calls needed the library, two downloads, a request and a blocking GET, yet the reason
    // is passed on once.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("libbrainlure-no-such-curl.so.4"), std::string::npos) << reports[0];
    EXPECT_EQ(files_.read(Folder::Documents, "math_questions.json"), kOldBank);
    EXPECT_EQ(bank.requests(), 0);
    EXPECT_EQ(http_->inFlight(), 0u);
}

struct ProbeCase {
    const char* name;
    Where where;
    std::string target;          // as in FailureCase
    // An error status such as 404 is still a response; only a transfer that brings no complete
    // answer has nothing here.
    std::optional<long> status;  // nothing: no response expected
    std::string body;
    std::chrono::milliseconds timeout = 10s;
};

void PrintTo(const ProbeCase& probe, std::ostream* out) {
    *out << probe.name;
}

// The missing page comes back with its status and body, where a download would end as an error.
// The last row does receive a 200, but only 100 of the 1000 announced bytes, and so counts as no
// response.
const ProbeCase kProbes[] = {
    {.name = "ok", .where = Where::Bank, .target = "/bank.json", .status = 200, .body = kNewBank},
    {.name = "not_found",
     .where = Where::Bank,
     .target = "/missing",
     .status = 404,
     .body = "no such file"},
    {.name = "redirected",
     .where = Where::Bank,
     .target = "/to-bank",
     .status = 200,
     .body = kNewBank},
    {.name = "refused", .where = Where::Refused},
    {.name = "never_answers", .where = Where::Raw, .target = "", .timeout = 300ms},
    {.name = "body_cut_short",
     .where = Where::Raw,
     .target = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x')},
};

class BlockingGetTest : public CurlHttpTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(BlockingGetTest, AnyStatusIsAResponseAndNoResponseIsNothingWithinTheTimeout) {
    const ProbeCase& probe = GetParam();
    BankServer bank;
    RefusingPort refusing;
    std::optional<RawServer> raw;
    std::string url;
    switch (probe.where) {
        case Where::Bank:
            url = bank.url(probe.target);
            break;
        case Where::Raw:
            // Built only when a case needs it, and kept outside the switch so that it is still
            // listening during the call below.
            raw.emplace(probe.target);
            url = raw->url("/");
            break;
        case Where::Refused:
            url = testing::localUrl(refusing.port(), "/");
            break;
        case Where::Literal:
            url = probe.target;
            break;
    }

    const auto before = Clock::now();
    const auto response = http_->getBlocking(url, probe.timeout);
    // Generous: this only catches a timeout that is not applied at all.
    EXPECT_LT(Clock::now() - before, probe.timeout + 10s);

    // Stops the test when one side has a response and the other has not, so the expected status
    // can be read below whenever a response exists.
    ASSERT_EQ(response.has_value(), probe.status.has_value());
    if (response) {
        EXPECT_EQ(response->status, *probe.status);
        EXPECT_EQ(response->body, probe.body);
    }
    // The blocking call leaves no transfer behind, even after it has timed out.
    EXPECT_EQ(http_->inFlight(), 0u);
    EXPECT_TRUE(queue_.empty()) << "the blocking GET posts nothing";
}

INSTANTIATE_TEST_SUITE_P(EachKindOfAnswer, BlockingGetTest, ::testing::ValuesIn(kProbes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brainlure
