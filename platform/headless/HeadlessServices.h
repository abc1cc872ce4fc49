#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/Adverts.h"
#include "platform/api/Audio.h"
#include "platform/api/Http.h"
#include "platform/api/Leaderboard.h"
#include "platform/api/Notifications.h"
#include "platform/api/PreferenceStore.h"
#include "platform/api/SocialNetwork.h"
#include "platform/api/System.h"
#include "platform/headless/Trace.h"

namespace brainlure {

class TaskQueue;

// Sounds and music are recorded in the trace; nothing is played.
class HeadlessAudio final : public Audio {
public:
    explicit HeadlessAudio(Trace& trace) : trace_(trace) {}
    void play(int channel, std::string_view file) override;
    void loop(int channel, std::string_view file, int fadeInMs, float volume) override;
    void stop(int channel) override;

private:
    Trace& trace_;
};

// The system as the script sets it up (platform name, device model); every action is traced.
class HeadlessSystem final : public System {
public:
    HeadlessSystem(Trace& trace, std::string platformName, std::string deviceModel)
        : trace_(trace), platform_(std::move(platformName)), model_(std::move(deviceModel)) {}

    std::string platformName() const override { return platform_; }
    std::string deviceModel() const override { return model_; }
    void openUrl(std::string_view url) override;
    void requestClose() override;
    void defaultBackAction() override;
    void setStatusBarVisible(bool visible) override;
    void vibrate() override;
    void keepScreenAwake(bool awake) override;

    bool closeRequested() const { return closeRequested_; }

private:
    Trace& trace_;
    std::string platform_;
    std::string model_;
    bool closeRequested_ = false;
};

class TraceConsole final : public Console {
public:
    explicit TraceConsole(Trace& trace) : trace_(trace) {}
    void line(std::string_view text) override;

private:
    Trace& trace_;
};

// Every save is traced with its value; reads go straight to the store underneath.
class TracingPreferenceStore final : public PreferenceStore {
public:
    using PreferenceStore::save;
    TracingPreferenceStore(PreferenceStore& store, Trace& trace) : store_(store), trace_(trace) {}

    std::optional<PrefValue> get(std::string_view key) const override { return store_.get(key); }
    void save(std::string_view key, PrefValue value) override;
    std::vector<std::pair<std::string, PrefValue>> snapshot() const override {
        return store_.snapshot();
    }
    Handle listenToSaving(std::function<void(const SavingState&)> listener) override {
        return store_.listenToSaving(std::move(listener));
    }

private:
    PreferenceStore& store_;
    Trace& trace_;
};

nlohmann::ordered_json toJson(const PrefValue& value);
// A preference value written as JSON in a script (`3`, `true`, `"text"`, `["a","b"]`).
std::optional<PrefValue> prefValueFromJson(const nlohmann::json& json);

// Real HTTP underneath whose results are held back and handed to the event queue only when the
// driver says, in the order the requests and downloads were made, not in the order their
// answers came back: two answers racing on the wire reach the game in the same order every run.
// The real client must report into `arrivals`, a queue of its own that nothing else drains.
class InOrderHttp final : public Http {
public:
    InOrderHttp(Http& http, TaskQueue& arrivals, TaskQueue& events)
        : http_(http), arrivals_(arrivals), events_(events) {}

    void download(DownloadRequest request,
                  std::function<void(const DownloadEvent&)> listener) override;
    void request(HttpRequest request, std::function<void(const HttpResult&)> listener) override;
    std::optional<HttpResponse> getBlocking(const std::string& url,
                                            std::chrono::milliseconds timeout) override {
        return http_.getBlocking(url, timeout);
    }

    // Posts what has arrived so far to the event queue, the earliest made first (the events of
    // one download keep their order). Called on the event thread, between frames.
    void handOver();

private:
    struct Arrived {
        std::uint64_t made;
        std::function<void()> deliver;
    };

    Http& http_;
    TaskQueue& arrivals_;
    TaskQueue& events_;
    std::uint64_t made_ = 0;
    std::vector<Arrived> arrived_;
};

// Real HTTP underneath, traced, with the script's switch: while the network is off every
// request fails at once.
class TracingHttp final : public Http {
public:
    TracingHttp(Http& http, TaskQueue& events, Trace& trace)
        : http_(http), events_(events), trace_(trace) {}

    void setNetworkOn(bool on) { networkOn_ = on; }
    bool networkOn() const { return networkOn_; }

    void download(DownloadRequest request,
                  std::function<void(const DownloadEvent&)> listener) override;
    void request(HttpRequest request, std::function<void(const HttpResult&)> listener) override;
    std::optional<HttpResponse> getBlocking(const std::string& url,
                                            std::chrono::milliseconds timeout) override;

private:
    Http& http_;
    TaskQueue& events_;
    Trace& trace_;
    bool networkOn_ = true;
};

// The script's network switch of `network` without its trace, under the clients that trace
// their own calls (the social network, the leaderboard): while the network is off every
// request fails at once.
class SwitchedHttp final : public Http {
public:
    SwitchedHttp(Http& http, TaskQueue& events, const TracingHttp& network)
        : http_(http), events_(events), network_(network) {}

    void download(DownloadRequest request,
                  std::function<void(const DownloadEvent&)> listener) override;
    void request(HttpRequest request, std::function<void(const HttpResult&)> listener) override;
    std::optional<HttpResponse> getBlocking(const std::string& url,
                                            std::chrono::milliseconds timeout) override;

private:
    Http& http_;
    TaskQueue& events_;
    const TracingHttp& network_;
};

// The social network's client underneath, its calls traced: log-ins with their permissions,
// graph requests with path, method and parameters, dialogs with name and parameters; and every
// result the client reports (`social-result`: the session, a request's or a dialog's answer).
// The session's token is the client's own and never reaches the trace.
class TracingSocialNetwork final : public SocialNetwork {
public:
    TracingSocialNetwork(SocialNetwork& social, Trace& trace) : social_(social), trace_(trace) {}
    void logIn(std::string_view appId, std::vector<std::string> permissions,
               SocialListener listener) override;
    void request(std::string_view path, std::string_view method,
                 std::map<std::string, std::string> params,
                 std::optional<SocialImage> image = std::nullopt) override;
    void showDialog(std::string_view name, std::map<std::string, std::string> params) override;

private:
    void traceResult(const SocialEvent& event);
    SocialNetwork& social_;
    Trace& trace_;
};

// Reachability watches of the real watch underneath, each report traced; while the script's
// network is off every watch sees neither cellular nor Wi-Fi and nothing is probed. A switch of
// the network makes every watch report what it now sees at the next drain, when that differs
// from its last report; switched on, each watch starts afresh underneath and reports again once
// its first probe has answered.
class TracingReachability final : public ReachabilityWatch {
public:
    TracingReachability(ReachabilityWatch& watch, TaskQueue& events, Trace& trace,
                        const TracingHttp& network)
        : watch_(watch), events_(events), trace_(trace), network_(network) {}

    bool isSupported() const override { return watch_.isSupported(); }
    [[nodiscard]] Handle watch(std::string host,
                               std::function<void(const Reachability&)> listener) override;
    // Call after the network was switched on or off.
    void networkSwitched();

    struct Watched;

private:
    void startUnderneath(const std::shared_ptr<Watched>& watched);

    ReachabilityWatch& watch_;
    TaskQueue& events_;
    Trace& trace_;
    const TracingHttp& network_;
    std::vector<std::weak_ptr<Watched>> watches_;
};

// The leaderboard client underneath, traced: each call with its arguments, then its outcome
// ("result" ok or error, with what came back). The keys given to `configure` are not traced.
class TracingLeaderboard final : public Leaderboard {
public:
    TracingLeaderboard(Leaderboard& leaderboard, Trace& trace)
        : leaderboard_(leaderboard), trace_(trace) {}
    void configure(std::string appKey, std::string secretKey) override;
    void submitScore(const std::string& game, const std::string& user, std::int64_t value,
                     std::function<void(const std::string& game, const ScoreEntry&)> success,
                     Failure failure) override;
    void updateScore(const std::string& scoreId, std::int64_t value,
                     std::function<void(const std::string& game, const ScoreEntry&)> success,
                     Failure failure) override;
    void topRankings(
        const std::string& game,
        std::function<void(const std::string& game, const std::vector<ScoreEntry>&)> success,
        Failure failure) override;

private:
    using EntrySuccess = std::function<void(const std::string& game, const ScoreEntry&)>;
    // The handlers handed on underneath: each traces the outcome of `op`, then tells the game.
    EntrySuccess tracedEntry(std::string op, EntrySuccess success);
    Failure tracedFailure(std::string op, Failure failure);
    Leaderboard& leaderboard_;
    Trace& trace_;
};

// Adverts as the game asks for them, traced, drawn by the real advert client underneath.
class TracingAdverts final : public Adverts {
public:
    TracingAdverts(Adverts& adverts, Trace& trace) : adverts_(adverts), trace_(trace) {}
    void startSession(std::string_view appId) override;
    void showFullscreen() override;
    void showPopup() override;
    void createBanner() override;
    void showBanner() override;
    void hideBanner() override;
    void createMoreGamesLink() override;
    void openMoreGames() override;

private:
    void record(std::string_view kind, std::string_view action);
    Adverts& adverts_;
    Trace& trace_;
};

// Local notifications as scheduled, traced, kept by the real scheduler underneath.
class TracingNotifications final : public Notifications {
public:
    TracingNotifications(Notifications& notifications, Trace& trace)
        : notifications_(notifications), trace_(trace) {}
    void schedule(const LocalNotification& notification) override;
    void setBadge(int number) override;
    int badge() const override { return notifications_.badge(); }
    Handle listen(std::function<void(const NotificationEvent&)> listener) override {
        return notifications_.listen(std::move(listener));
    }

private:
    Notifications& notifications_;
    Trace& trace_;
};

}  // namespace brainlure
