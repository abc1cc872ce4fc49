/*
 * Serves question banks over a local HTTP server, so that tests can swap an answer, delay it and
 * count the requests. The server's handlers and the test's calls run on different threads and
 * share three maps and sets keyed by file name, all under one mutex. A request is counted first,
 * then waits while its file is held, and only then gets its answer.
 */
#pragma once

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "tests/platform/curl/TestServers.h"
#include "tests/support/Scenario.h"

namespace brainlure::testing {

// The file-hosting server: each bank from content/banks, unless a test gives a file another
// answer; a held file is answered only once the test releases it.
class BankHost {
public:
    struct Answer {
        int status = 200;
        std::string body;
    };

    BankHost()
        : server_([this](httplib::Server& routes) {
              routes.Get(R"(/banks/([^/]+))",
                         [this](const httplib::Request& request, httplib::Response& response) {
                             answer(request.matches[1], response);
                         });
              routes.Get("/", [](const httplib::Request&, httplib::Response& response) {
                  response.set_content("ok", "text/plain");
              });
          }) {}
    // Wakes any handler still waiting on a hold; otherwise it would never return while the server
    // is being stopped.
    ~BankHost() { release(); }

    int port() const { return server_.port(); }
    void set(const std::string& file, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[file] = std::move(answer);
    }
    void hold(const std::string& file) {
        std::lock_guard lock(mutex_);
        held_.insert(file);
    }
    // Lifts the holds on all files at once, hence the wake-up of every waiter.
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_.clear();
        }
        changed_.notify_all();
    }
    // Counts held and 404 requests too; a file never asked for gives 0.
    int requests(const std::string& file) const {
        std::lock_guard lock(mutex_);
        const auto it = requests_.find(file);
        return it == requests_.end() ? 0 : it->second;
    }

private:
    void answer(const std::string& file, httplib::Response& response) {
        std::unique_lock lock(mutex_);
        // Counted before the wait, so a test can see that a held request has arrived.
        ++requests_[file];
        changed_.wait(lock, [&] { return held_.count(file) == 0; });
        // Looked up after the wait, so an answer set during the hold is the one sent.
        const auto it = answers_.find(file);
        if (it != answers_.end()) {
            response.status = it->second.status;
            response.set_content(it->second.body, "application/json");
            return;
        }
        const std::filesystem::path shipped = sourceFolder() / "content" / "banks" / file;
        if (!std::filesystem::exists(shipped)) {
            response.status = 404;
            return;
        }
        response.set_content(readFile(shipped), "application/json");
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Answer> answers_;
    std::set<std::string> held_;
    std::map<std::string, int> requests_;
    LocalServer server_;  // last: it stops before the state its handlers use goes
};

}  // namespace brainlure::testing
