#pragma once

// Fakes of the platform's services for the game in the test's own process. Each records what
// the game asks of it; nothing is played, shown or sent, and whatever would come back later
// (a download, a social-network answer, a leaderboard result) comes only when the test says so.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/api/Adverts.h"
#include "platform/api/Audio.h"
#include "platform/api/Http.h"
#include "platform/api/Leaderboard.h"
#include "platform/api/Notifications.h"
#include "platform/api/SocialNetwork.h"
#include "platform/api/System.h"

namespace brainlure::testing {

// Sounds as (channel, file), in order; music loops apart from them.
class FakeAudio final : public Audio {
public:
    void play(int channel, std::string_view file) override { played.emplace_back(channel, file); }
    void loop(int channel, std::string_view file, int, float) override {
        looped.emplace_back(channel, file);
    }
    void stop(int) override {}

    std::vector<std::pair<int, std::string>> played;
    std::vector<std::pair<int, std::string>> looped;
};

// A device of a given platform and model; it counts the back keys left to the platform.
class FakeSystem final : public System {
public:
    std::string platformName() const override { return platform; }
    std::string deviceModel() const override { return model; }
    void openUrl(std::string_view) override {}
    void requestClose() override { closeRequested = true; }
    void defaultBackAction() override { ++defaultBacks; }
    void setStatusBarVisible(bool) override {}
    void vibrate() override {}
    void keepScreenAwake(bool) override {}

    std::string platform = "Android";
    std::string model;
    bool closeRequested = false;
    int defaultBacks = 0;
};

// Every console line, in order.
class FakeConsole final : public Console {
public:
    void line(std::string_view text) override { lines.emplace_back(text); }

    std::size_t count(std::string_view text) const {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
    }
    bool saw(std::string_view text) const { return count(text) > 0; }
    bool sawStartingWith(std::string_view start) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    }

    std::vector<std::string> lines;
};

// Downloads and requests wait until the test ends them; a blocking request gets no answer.
class FakeHttp final : public Http {
public:
    struct Download {
        DownloadRequest request;
        std::function<void(const DownloadEvent&)> listener;
    };
    struct Request {
        HttpRequest request;
        std::function<void(const HttpResult&)> listener;
    };

    void download(DownloadRequest request,
                  std::function<void(const DownloadEvent&)> listener) override {
        downloads.push_back({std::move(request), std::move(listener)});
    }
    void request(HttpRequest request, std::function<void(const HttpResult&)> listener) override {
        requests.push_back({std::move(request), std::move(listener)});
    }
    std::optional<HttpResponse> getBlocking(const std::string&,
                                            std::chrono::milliseconds timeout) override {
        ++probes;
        longestProbe = std::max(longestProbe, timeout);
        return std::nullopt;
    }

    // Ends download `index`, with an error or without.
    void finish(std::size_t index, bool error) {
        Download& d = downloads.at(index);
        DownloadEvent event;
        event.phase = DownloadEvent::Phase::Ended;
        event.isError = error;
        event.url = d.request.url;
        event.file = d.request.file;
        d.listener(event);
    }

    std::vector<Download> downloads;
    std::vector<Request> requests;
    int probes = 0;
    std::chrono::milliseconds longestProbe{0};  // the longest a probe was allowed to block
};

// Nothing is scheduled; the badge holds its number.
class FakeNotifications final : public Notifications {
public:
    void schedule(const LocalNotification&) override {}
    void setBadge(int number) override { badge_ = number; }
    int badge() const override { return badge_; }
    Handle listen(std::function<void(const NotificationEvent&)>) override { return Handle(); }

private:
    int badge_ = 0;
};

// The advert calls that matter to a screen, and whether the banner is up.
class FakeAdverts final : public Adverts {
public:
    void startSession(std::string_view) override { calls.push_back("session"); }
    void showFullscreen() override {}
    void showPopup() override {}
    void createBanner() override { calls.push_back("create banner"); }
    void showBanner() override {
        calls.push_back("show banner");
        bannerShown = true;
    }
    void hideBanner() override {
        calls.push_back("hide banner");
        bannerShown = false;
    }
    void createMoreGamesLink() override {}
    void openMoreGames() override {}

    std::vector<std::string> calls;
    bool bannerShown = false;
};

// The social network's client: log-ins, requests and dialogs are kept, and each log-in's
// listener hears only what the test delivers.
class FakeSocialNetwork final : public SocialNetwork {
public:
    struct LogIn {
        std::string appId;
        std::vector<std::string> permissions;
        SocialListener listener;
    };
    struct Request {
        std::string path;
        std::string method;
        std::map<std::string, std::string> params;
        std::optional<SocialImage> image;
    };
    struct Dialog {
        std::string name;
        std::map<std::string, std::string> params;
    };

    void logIn(std::string_view appId, std::vector<std::string> permissions,
               SocialListener listener) override {
        logIns.push_back({std::string(appId), std::move(permissions), std::move(listener)});
    }
    void request(std::string_view path, std::string_view method,
                 std::map<std::string, std::string> params,
                 std::optional<SocialImage> image) override {
        requests.push_back(
            {std::string(path), std::string(method), std::move(params), std::move(image)});
    }
    void showDialog(std::string_view name, std::map<std::string, std::string> params) override {
        dialogs.push_back({std::string(name), std::move(params)});
    }

    // What the client reports to the listener of log-in `index` (the latest by default).
    void sessionOpens(std::size_t index = npos) {
        deliver(index, {SocialEvent::Type::Session, "login", false, {}, {}});
    }
    void logInFails(std::size_t index = npos) {
        deliver(index, {SocialEvent::Type::Session, "loginFailed", true, {}, {}});
    }
    void answer(const std::string& json, std::size_t index = npos) {
        deliver(index, {SocialEvent::Type::Request, {}, false, json, {}});
    }
    void requestFails(std::size_t index = npos) {
        deliver(index,
                {SocialEvent::Type::Request, {}, true, R"({"error":{"message":"refused"}})", {}});
    }
    void dialogEnds(bool error, std::size_t index = npos) {
        deliver(index, {SocialEvent::Type::Dialog, {}, error, "{}", "apprequests"});
    }
    void deliver(std::size_t index, const SocialEvent& event) {
        LogIn& target = logIns.at(index == npos ? logIns.size() - 1 : index);
        target.listener(event);
    }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::vector<LogIn> logIns;
    std::vector<Request> requests;
    std::vector<Dialog> dialogs;
};

// Reachability watches that hear only the reports the test sends.
class FakeReachability final : public ReachabilityWatch {
public:
    struct Watch final : Cancellable {
        std::string host;
        std::function<void(const Reachability&)> listener;
        bool stopped = false;
        void cancel() override { stopped = true; }
        bool finished() const override { return stopped; }
    };

    bool isSupported() const override { return supported; }
    Handle watch(std::string host, std::function<void(const Reachability&)> listener) override {
        auto watch = std::make_shared<Watch>();
        watch->host = std::move(host);
        watch->listener = std::move(listener);
        watches.push_back(watch);
        return Handle(watch);
    }

    // A report to every watch still running.
    void report(Reachability reachability) {
        const auto running = watches;
        for (const auto& watch : running) {
            if (!watch->stopped) watch->listener(reachability);
        }
    }
    std::size_t running() const {
        return static_cast<std::size_t>(std::count_if(watches.begin(), watches.end(),
                                                      [](const auto& w) { return !w->stopped; }));
    }

    bool supported = true;
    std::vector<std::shared_ptr<Watch>> watches;
};

// Every call waits for the test to answer it through its handlers.
class FakeLeaderboard final : public Leaderboard {
public:
    using EntrySuccess = std::function<void(const std::string&, const ScoreEntry&)>;
    using RankingSuccess = std::function<void(const std::string&, const std::vector<ScoreEntry>&)>;
    struct Call {
        std::string op;  // submit, update, rankings
        std::string game;
        std::string user;
        std::string scoreId;
        std::int64_t value = 0;
        EntrySuccess entrySuccess;
        RankingSuccess rankingSuccess;
        Failure failure;
    };

    void configure(std::string appKey, std::string secretKey) override {
        configured.emplace_back(std::move(appKey), std::move(secretKey));
    }
    void submitScore(const std::string& game, const std::string& user, std::int64_t value,
                     EntrySuccess success, Failure failure) override {
        calls.push_back(
            {"submit", game, user, {}, value, std::move(success), {}, std::move(failure)});
    }
    void updateScore(const std::string& scoreId, std::int64_t value, EntrySuccess success,
                     Failure failure) override {
        calls.push_back(
            {"update", {}, {}, scoreId, value, std::move(success), {}, std::move(failure)});
    }
    void topRankings(const std::string& game, RankingSuccess success, Failure failure) override {
        calls.push_back({"rankings", game, {}, {}, 0, {}, std::move(success), std::move(failure)});
    }

    std::vector<std::string> ops() const {
        std::vector<std::string> out;
        for (const Call& call : calls) out.push_back(call.op);
        return out;
    }
    Call& last(const std::string& op) {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->op == op) return *it;
        }
        throw std::runtime_error("no " + op + " call");
    }

    std::vector<std::pair<std::string, std::string>> configured;
    std::vector<Call> calls;
};

}  // namespace brainlure::testing
