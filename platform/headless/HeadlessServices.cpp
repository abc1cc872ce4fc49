/*
 * Stands between the app and the platform services and writes what passes in both directions to
 * the trace. Audio, system and console calls end here as trace events, while the other layers
 * record a call, forward it and wrap its listener so that the result is recorded before the app
 * hears of it. TracingHttp holds the script's network switch, and SwitchedHttp and
 * TracingReachability ask it for the current state. InOrderHttp makes results repeatable by
 * numbering requests as they are made and handing over their answers in that order. Failures made
 * up for a switched-off network are posted to the event queue and not delivered inside the call.
 */
#include "platform/headless/HeadlessServices.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/TaskQueue.h"

namespace brainlure {

using Json = nlohmann::ordered_json;

void HeadlessAudio::play(int channel, std::string_view file) {
    trace_.emit("sound", {{"channel", channel}, {"file", file}});
}

// Adding 0.5 before the cast rounds to the nearest hundredth, because the cast cuts off the
// fraction: 0.333f becomes 33.3, then 33.8, then 33, and is traced as 0.33. This holds for volumes
// of zero and above.
void HeadlessAudio::loop(int channel, std::string_view file, int fadeInMs, float volume) {
    // The volume is traced as given, rounded to hundredths so 0.75f reads 0.75.
    const double rounded = static_cast<double>(static_cast<long>(volume * 100.0f + 0.5f)) / 100.0;
    trace_.emit("music", {{"action", "start"},
                          {"channel", channel},
                          {"file", file},
                          {"loops", -1},
                          {"fade_ms", fadeInMs},
                          {"volume", rounded}});
}

void HeadlessAudio::stop(int channel) {
    trace_.emit("music", {{"action", "stop"}, {"channel", channel}});
}

void HeadlessSystem::openUrl(std::string_view url) { trace_.emit("open-url", {{"url", url}}); }

void HeadlessSystem::requestClose() {
    // Later requests are ignored, so the trace has a single exit event. The Driver polls the flag
    // to end its waits and the script.
    if (closeRequested_) return;
    closeRequested_ = true;
    trace_.emit("exit");
}

// Only records that the key was left to the system; whether a screen's own back action follows is
// the Driver's decision.
void HeadlessSystem::defaultBackAction() { trace_.emit("back-default"); }

void HeadlessSystem::setStatusBarVisible(bool visible) {
    trace_.emit("status-bar", {{"visible", visible}});
}

void HeadlessSystem::vibrate() { trace_.emit("vibrate"); }

void HeadlessSystem::keepScreenAwake(bool awake) {
    trace_.emit("screen-awake", {{"value", awake}});
}

void TraceConsole::line(std::string_view text) { trace_.emit("console", {{"line", text}}); }

// The generic lambda turns whichever alternative the value holds into its own JSON type, so a
// number stays a number and a list becomes an array.
Json toJson(const PrefValue& value) {
    return std::visit([](const auto& v) { return Json(v); }, value);
}

// Accepts just the kinds a preference can be given in a script. Fractions such as 3.5, null,
// objects and the discarded result of a failed parse all give nullopt.
std::optional<PrefValue> prefValueFromJson(const nlohmann::json& json) {
    if (json.is_boolean()) return PrefValue{json.get<bool>()};
    if (json.is_number_integer()) return PrefValue{json.get<std::int64_t>()};
    if (json.is_string()) return PrefValue{json.get<std::string>()};
    if (json.is_array()) {
        TextList list;
        for (const auto& item : json) {
            // One element that is not a string refuses the whole list, so no shortened list is
            // ever saved. An empty array passes and gives an empty list.
            if (!item.is_string()) return std::nullopt;
            list.push_back(item.get<std::string>());
        }
        return PrefValue{std::move(list)};
    }
    return std::nullopt;
}

void TracingPreferenceStore::save(std::string_view key, PrefValue value) {
    // Must come before the save, which moves the value away.
    trace_.emit("pref", {{"key", key}, {"value", toJson(value)}});
    store_.save(key, std::move(value));
}

namespace {

constexpr const char* kNetworkOff = "the network is off";

// How a download ends while the script's network is off.
DownloadEvent failedOffline(const DownloadRequest& request) {
    // Built to look like the end of a real transfer, with the address and file of the request, so
    // that a listener can match it to its download as usual.
    DownloadEvent failed;
    failed.phase = DownloadEvent::Phase::Ended;
    failed.isError = true;
    failed.url = request.url;
    failed.file = request.file;
    failed.error = kNetworkOff;
    return failed;
}

}  // namespace

void InOrderHttp::download(DownloadRequest request,
                           std::function<void(const DownloadEvent&)> listener) {
    // A download can report many times, and each report waits in the queue as its own task.
    // Sharing the listener lets all of them call the same function object, with whatever state it
    // keeps, instead of separate copies.
    auto shared = std::make_shared<const std::function<void(const DownloadEvent&)>>(
        std::move(listener));
    // The number is taken while the call is being made, not when an answer comes, so it records
    // the order of the requests.
    http_.download(std::move(request),
                   [this, made = made_++, shared](const DownloadEvent& event) {
                       // All events of one download carry the same number. The event is copied
                       // into the task, as it is delivered only after this callback has returned.
                       arrived_.push_back({made, [shared, event] {
                                               if (*shared) (*shared)(event);
                                           }});
                   });
}

void InOrderHttp::request(HttpRequest request, std::function<void(const HttpResult&)> listener) {
    // Shares the counter with downloads, so requests and downloads are put into one common order.
    http_.request(std::move(request), [this, made = made_++, listener = std::move(listener)](
                                          const HttpResult& result) {
        arrived_.push_back({made, [listener, result] {
                                if (listener) listener(result);
                            }});
    });
}

// To be called once before each frame's drain, on the thread that drains the event queue. An
// answer that is not in yet does not hold up the others; it goes out with a later call.
void InOrderHttp::handOver() {
    // Runs the callbacks the client has posted, and these fill arrived_. Sorting first would miss
    // the answers of this round.
    arrivals_.drain();
    // If requests 0, 1 and 2 are answered in the order 2, 0, 1, they are still handed over as 0,
    // 1, 2. The sort has to be stable because the events of one download have equal numbers and
    // must keep the order in which they came.
    std::stable_sort(arrived_.begin(), arrived_.end(),
                     [](const Arrived& a, const Arrived& b) { return a.made < b.made; });
    for (Arrived& arrived : arrived_) events_.post(std::move(arrived.deliver));
    // The tasks have been moved out, so what is left must not be posted again by the next call.
    arrived_.clear();
}

void TracingHttp::download(DownloadRequest request,
                           std::function<void(const DownloadEvent&)> listener) {
    trace_.emit("download", {{"url", request.url}, {"file", request.file}, {"result", "started"}});
    // Copies the address and file out of the request, which is moved away further down while the
    // end of the download still has to be traced with them.
    auto traced = [this, url = request.url, file = request.file,
                   listener = std::move(listener)](const DownloadEvent& event) {
        // Only the end is traced; other phases reach the listener without an event, so the trace
        // does not depend on how many progress reports a transfer makes.
        if (event.phase == DownloadEvent::Phase::Ended) {
            Json fields{{"url", url}, {"file", file}, {"result", event.isError ? "error" : "ok"}};
            if (event.status != 0) fields["status"] = event.status;
            if (event.isError && !event.error.empty()) fields["reason"] = event.error;
            trace_.emit("download", fields);
        }
        if (listener) listener(event);
    };
    // The switch is read when the download is asked for. One that is already under way when the
    // network goes off is not stopped here and ends in its own time.
    if (!networkOn_) {
        // Posted and not called directly, so that the caller gets its failure after download() has
        // returned, as with a real one.
        events_.post([traced, failed = failedOffline(request)] { traced(failed); });
        return;
    }
    http_.download(std::move(request), std::move(traced));
}

namespace {

// An address as the trace shows it: without its query, which may carry a token.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

void TracingHttp::request(HttpRequest request, std::function<void(const HttpResult&)> listener) {
    const std::string method = request.method;
    // Used for the trace alone; the request itself goes out with its full address.
    const std::string url = withoutQuery(request.url);
    trace_.emit("http", {{"method", method}, {"url", url}, {"result", "started"}});
    auto traced = [this, method, url, listener = std::move(listener)](const HttpResult& result) {
        Json fields{{"method", method}, {"url", url}, {"result", result.isError ? "error" : "ok"}};
        // The result is "ok" whenever isError is false, whatever the status, so the status is
        // traced beside it. A failed request has no status to show.
        if (!result.isError) fields["status"] = result.status;
        trace_.emit("http", fields);
        if (listener) listener(result);
    };
    if (!networkOn_) {
        events_.post([traced] { traced(HttpResult{true, 0, {}, kNetworkOff}); });
        return;
    }
    http_.request(std::move(request), std::move(traced));
}

std::optional<HttpResponse> TracingHttp::getBlocking(const std::string& url,
                                                     std::chrono::milliseconds timeout) {
    std::optional<HttpResponse> response;
    // With the network off nothing is asked and nothing waits for the timeout; the missing
    // response is then traced as an error like any other.
    if (networkOn_) response = http_.getBlocking(url, timeout);
    Json fields{{"url", withoutQuery(url)}, {"result", response ? "ok" : "error"}};
    if (response) fields["status"] = response->status;
    trace_.emit("http-get", fields);
    return response;
}

void SwitchedHttp::download(DownloadRequest request,
                            std::function<void(const DownloadEvent&)> listener) {
    // Writes nothing to the trace, since the services above it trace their own calls. The switch
    // is asked afresh each time, so `net on` and `net off` take effect from the next call.
    if (network_.networkOn()) return http_.download(std::move(request), std::move(listener));
    events_.post([listener = std::move(listener), failed = failedOffline(request)] {
        if (listener) listener(failed);
    });
}

void SwitchedHttp::request(HttpRequest request, std::function<void(const HttpResult&)> listener) {
    if (network_.networkOn()) return http_.request(std::move(request), std::move(listener));
    // The same outcome as TracingHttp gives offline, and likewise posted, so that the social
    // network and the leaderboard never hear of a failure in the middle of their own call.
    events_.post([listener = std::move(listener)] {
        if (listener) listener(HttpResult{true, 0, {}, kNetworkOff});
    });
}

std::optional<HttpResponse> SwitchedHttp::getBlocking(const std::string& url,
                                                      std::chrono::milliseconds timeout) {
    if (!network_.networkOn()) return std::nullopt;
    return http_.getBlocking(url, timeout);
}

namespace {

// Parameters as the trace shows them: as given, but never a token.
Json paramsJson(const std::map<std::string, std::string>& params) {
    Json fields = Json::object();
    for (const auto& [name, value] : params) {
        if (name != "access_token") fields[name] = value;
    }
    return fields;
}

}  // namespace

void TracingSocialNetwork::logIn(std::string_view appId, std::vector<std::string> permissions,
                                 SocialListener listener) {
    // Traced before the permissions are moved into the real call.
    trace_.emit("social", {{"action", "login"}, {"permissions", permissions}, {"app_id", appId}});
    // The wrapper stays in use after the log-in: request() and showDialog() take no listener, and
    // their results are events of the types "request" and "dialog" that traceResult() names.
    social_.logIn(appId, std::move(permissions),
                  [this, listener = std::move(listener)](const SocialEvent& event) {
                      traceResult(event);
                      if (listener) listener(event);
                  });
}

void TracingSocialNetwork::traceResult(const SocialEvent& event) {
    // Indexed by the numeric value of the event's type, so the words must keep the order of that
    // enum.
    static constexpr const char* kTypes[] = {"session", "request", "dialog"};
    Json fields{{"type", kTypes[static_cast<int>(event.type)]}, {"error", event.isError}};
    if (!event.phase.empty()) fields["phase"] = event.phase;
    if (!event.name.empty()) fields["name"] = event.name;
    // The social network's answers carry names, ids and errors, never the session's token.
    const Json answer = Json::parse(event.response, nullptr, false);
    // JSON is traced as structure and other text as a plain string; an empty response is left out,
    // so that it does not appear as a parse failure.
    if (!event.response.empty()) fields["response"] = answer.is_discarded() ? Json(event.response) : answer;
    trace_.emit("social-result", fields);
}

void TracingSocialNetwork::request(std::string_view path, std::string_view method,
                                   std::map<std::string, std::string> params,
                                   std::optional<SocialImage> image) {
    Json fields{
        {"action", "request"}, {"path", path}, {"method", method}, {"params", paramsJson(params)}};
    // Only the file's name is traced, so the trace does not change with the folder the run uses.
    if (image) fields["image"] = image->file.filename().string();
    trace_.emit("social", fields);
    social_.request(path, method, std::move(params), std::move(image));
}

void TracingSocialNetwork::showDialog(std::string_view name,
                                      std::map<std::string, std::string> params) {
    trace_.emit("social", {{"action", "dialog"}, {"name", name}, {"params", paramsJson(params)}});
    social_.showDialog(name, std::move(params));
}

// One watch as the game holds it: what the real watch last said and what the game was last
// told. The real watch underneath runs only while the network is on.
struct TracingReachability::Watched final : Cancellable {
    // The game's Handle keeps this object alive; the list in TracingReachability and the queued
    // tasks hold weak pointers to it.
    std::string host;
    std::function<void(const Reachability&)> listener;
    // Empty until the current real watch has reported, which is different from a report of no
    // connection.
    std::optional<Reachability> real;
    // Empty until the game has been told something; after that it is used to suppress repeats.
    std::optional<Reachability> shown;
    Handle underneath;
    bool cancelled = false;

    void cancel() override {
        // Set along with stopping the real watch, because a refresh that is already queued would
        // otherwise still reach the listener.
        cancelled = true;
        underneath.cancel();
    }
    bool finished() const override { return cancelled; }
};

namespace {

// Tells the game what the watch sees now, unless that is what it was told last.
void refresh(TracingReachability::Watched& watched, bool networkOn, Trace& trace) {
    if (watched.cancelled) return;
    std::optional<Reachability> seen = networkOn ? watched.real : Reachability{};
    // Nothing is said while the network is on but the real watch has not reported yet, nor when
    // the state is the one last told.
    if (!seen || watched.shown == seen) return;
    // Recorded before the listener runs, so a refresh set off from inside the listener does not
    // tell the same state again.
    watched.shown = seen;
    trace.emit("reachability",
               {{"host", watched.host}, {"cellular", seen->cellular}, {"wifi", seen->wifi}});
    if (watched.listener) watched.listener(*seen);
}

}  // namespace

void TracingReachability::startUnderneath(const std::shared_ptr<Watched>& watched) {
    // What an earlier watch said may no longer hold, so the game waits for a new report.
    watched->real.reset();
    // A weak pointer, because the object owns the handle of this very watch: a strong one in the
    // callback could keep both alive for ever.
    watched->underneath = watch_.watch(
        watched->host, [this, weak = std::weak_ptr<Watched>(watched)](const Reachability& report) {
            const auto watched = weak.lock();
            if (!watched) return;
            watched->real = report;
            refresh(*watched, network_.networkOn(), trace_);
        });
}

Handle TracingReachability::watch(std::string host,
                                  std::function<void(const Reachability&)> listener) {
    auto watched = std::make_shared<Watched>();
    watched->host = std::move(host);
    watched->listener = std::move(listener);
    std::weak_ptr<Watched> weak = watched;
    // Clears out watches the game has dropped, so the list does not grow with every new one.
    std::erase_if(watches_, [](const std::weak_ptr<Watched>& w) { return w.expired(); });
    watches_.push_back(watched);
    if (network_.networkOn()) {
        startUnderneath(watched);
    } else {
        // Offline there is no real watch to report, so the listener is told through the queue,
        // after the caller has received its handle. If the handle is gone by then, lock() fails
        // and nothing happens.
        events_.post([this, weak] {
            if (const auto watched = weak.lock()) refresh(*watched, network_.networkOn(), trace_);
        });
    }
    // Moves the only strong pointer into the handle, so dropping the handle ends the watch.
    return Handle(std::move(watched));
}

// Expects the switch to be set already. Off stops the real watches; on starts one only where none
// is active, so a second `net on` does not start another.
void TracingReachability::networkSwitched() {
    for (const auto& weak : watches_) {
        const auto watched = weak.lock();
        if (!watched || watched->cancelled) continue;
        if (!network_.networkOn()) {
            watched->underneath.cancel();
        } else if (!watched->underneath.isActive()) {
            startUnderneath(watched);
        }
        // The refresh reads the switch when it runs, not when it is posted. After `net off` and
        // `net on` within one frame, both queued refreshes see the network on and the game hears
        // of no gap.
        events_.post([this, weak] {
            if (const auto watched = weak.lock()) refresh(*watched, network_.networkOn(), trace_);
        });
    }
}

namespace {

Json entryJson(const ScoreEntry& entry) {
    return {{"user", entry.user}, {"value", entry.value}, {"id", entry.scoreId}};
}

}  // namespace

// Passed on without an event, so neither key is written to the trace.
void TracingLeaderboard::configure(std::string appKey, std::string secretKey) {
    leaderboard_.configure(std::move(appKey), std::move(secretKey));
}

// Wraps the caller's failure listener so that the error is traced under the same `op` as the call
// it belongs to. The caller may pass an empty listener; the event is written all the same.
Leaderboard::Failure TracingLeaderboard::tracedFailure(std::string op, Failure failure) {
    return [this, op = std::move(op), failure = std::move(failure)](const LeaderboardFailure& why) {
        trace_.emit("leaderboard", {{"op", op},
                                    {"result", "error"},
                                    {"message", why.message},
                                    {"code", why.appErrorCode},
                                    {"status", why.httpErrorCode},
                                    {"details", why.details}});
        if (failure) failure(why);
    };
}

// Shared by submitScore and updateScore, whose successes both bring back a single entry.
TracingLeaderboard::EntrySuccess TracingLeaderboard::tracedEntry(std::string op,
                                                                EntrySuccess success) {
    return [this, op = std::move(op), success = std::move(success)](const std::string& game,
                                                                    const ScoreEntry& entry) {
        trace_.emit("leaderboard",
                    {{"op", op}, {"result", "ok"}, {"game", game}, {"score", entryJson(entry)}});
        if (success) success(game, entry);
    };
}

void TracingLeaderboard::submitScore(
    const std::string& game, const std::string& user, std::int64_t value,
    std::function<void(const std::string& game, const ScoreEntry&)> success, Failure failure) {
    trace_.emit("leaderboard",
                {{"op", "submit"}, {"args", {{"game", game}, {"user", user}, {"value", value}}}});
    leaderboard_.submitScore(game, user, value, tracedEntry("submit", std::move(success)),
                             tracedFailure("submit", std::move(failure)));
}

void TracingLeaderboard::updateScore(
    const std::string& scoreId, std::int64_t value,
    std::function<void(const std::string& game, const ScoreEntry&)> success, Failure failure) {
    trace_.emit("leaderboard", {{"op", "update"}, {"args", {{"id", scoreId}, {"value", value}}}});
    leaderboard_.updateScore(scoreId, value, tracedEntry("update", std::move(success)),
                             tracedFailure("update", std::move(failure)));
}

void TracingLeaderboard::topRankings(
    const std::string& game,
    std::function<void(const std::string& game, const std::vector<ScoreEntry>&)> success,
    Failure failure) {
    trace_.emit("leaderboard", {{"op", "rankings"}, {"args", {{"game", game}}}});
    leaderboard_.topRankings(
        game,
        [this, success = std::move(success)](const std::string& game,
                                             const std::vector<ScoreEntry>& ranking) {
            // Made as an array from the start: an untouched Json is null, and an empty ranking
            // should read as [] in the trace.
            Json entries = Json::array();
            for (const auto& entry : ranking) entries.push_back(entryJson(entry));
            trace_.emit(
                "leaderboard",
                {{"op", "rankings"}, {"result", "ok"}, {"game", game}, {"ranking", entries}});
            if (success) success(game, ranking);
        },
        tracedFailure("rankings", std::move(failure)));
}

// The methods below record before they forward, so whatever an advert sets off, such as a screen
// event, follows its cause in the trace.
void TracingAdverts::record(std::string_view kind, std::string_view action) {
    trace_.emit("ad", {{"kind", kind}, {"action", action}});
}

void TracingAdverts::startSession(std::string_view appId) {
    trace_.emit("ad", {{"kind", "session"}, {"action", "start"}, {"app_id", appId}});
    adverts_.startSession(appId);
}
void TracingAdverts::showFullscreen() {
    record("fullscreen", "show");
    adverts_.showFullscreen();
}
void TracingAdverts::showPopup() {
    record("popup", "show");
    adverts_.showPopup();
}
void TracingAdverts::createBanner() {
    record("banner", "create");
    adverts_.createBanner();
}
void TracingAdverts::showBanner() {
    record("banner", "show");
    adverts_.showBanner();
}
void TracingAdverts::hideBanner() {
    record("banner", "hide");
    adverts_.hideBanner();
}
void TracingAdverts::createMoreGamesLink() {
    record("more-games", "create");
    adverts_.createMoreGamesLink();
}
void TracingAdverts::openMoreGames() {
    record("more-games", "open");
    adverts_.openMoreGames();
}

namespace {

std::string formatUtc(const UtcTime& at) {
    char text[32];
    // Pads each part with zeros, so month 3 reads 03 and times line up and sort as text. A year of
    // four digits gives 20 characters, well within the buffer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", at.year, at.month, at.day,
                  at.hour, at.minute, at.second);
    return text;
}

}  // namespace

void TracingNotifications::schedule(const LocalNotification& notification) {
    // The JSON type keeps keys in the order they are added, so the order of the lines below is the
    // order seen in the trace.
    Json fields;
    // The delay and the fixed time are both optional, and each is traced only when it is set.
    if (notification.afterSeconds) fields["after_s"] = *notification.afterSeconds;
    if (notification.at) fields["utc"] = formatUtc(*notification.at);
    fields["alert"] = notification.alert;
    fields["badge"] = notification.badge;
    fields["sound"] = notification.sound;
    fields["data"] = Json(notification.data);
    trace_.emit("notification", fields);
    notifications_.schedule(notification);
}

void TracingNotifications::setBadge(int number) {
    trace_.emit("badge", {{"value", number}});
    notifications_.setBadge(number);
}

}  // namespace brainlure
