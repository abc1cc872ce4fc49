#include "platform/headless/HeadlessServices.h"

#include <cstdio>

#include "engine/core/TaskQueue.h"

namespace brainlure {

using Json = nlohmann::ordered_json;

void HeadlessAudio::play(int channel, std::string_view file) {
    trace_.emit("sound", {{"channel", channel}, {"file", file}});
}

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
    if (closeRequested_) return;
    closeRequested_ = true;
    trace_.emit("exit");
}

void HeadlessSystem::defaultBackAction() { trace_.emit("back-default"); }

void HeadlessSystem::setStatusBarVisible(bool visible) {
    trace_.emit("status-bar", {{"visible", visible}});
}

void HeadlessSystem::vibrate() { trace_.emit("vibrate"); }

void HeadlessSystem::keepScreenAwake(bool awake) {
    trace_.emit("screen-awake", {{"value", awake}});
}

void TraceConsole::line(std::string_view text) { trace_.emit("console", {{"line", text}}); }

Json toJson(const PrefValue& value) {
    return std::visit([](const auto& v) { return Json(v); }, value);
}

std::optional<PrefValue> prefValueFromJson(const nlohmann::json& json) {
    if (json.is_boolean()) return PrefValue{json.get<bool>()};
    if (json.is_number_integer()) return PrefValue{json.get<std::int64_t>()};
    if (json.is_string()) return PrefValue{json.get<std::string>()};
    if (json.is_array()) {
        TextList list;
        for (const auto& item : json) {
            if (!item.is_string()) return std::nullopt;
            list.push_back(item.get<std::string>());
        }
        return PrefValue{std::move(list)};
    }
    return std::nullopt;
}

void TracingPreferenceStore::save(std::string_view key, PrefValue value) {
    trace_.emit("pref", {{"key", key}, {"value", toJson(value)}});
    store_.save(key, std::move(value));
}

void TracingHttp::download(DownloadRequest request,
                           std::function<void(const DownloadEvent&)> listener) {
    trace_.emit("download", {{"url", request.url}, {"file", request.file}, {"result", "started"}});
    auto traced = [this, url = request.url, file = request.file,
                   listener = std::move(listener)](const DownloadEvent& event) {
        if (event.phase == DownloadEvent::Phase::Ended) {
            Json fields{{"url", url}, {"file", file}, {"result", event.isError ? "error" : "ok"}};
            if (event.status != 0) fields["status"] = event.status;
            if (event.isError && !event.error.empty()) fields["reason"] = event.error;
            trace_.emit("download", fields);
        }
        if (listener) listener(event);
    };
    if (!networkOn_) {
        DownloadEvent failed;
        failed.phase = DownloadEvent::Phase::Ended;
        failed.isError = true;
        failed.url = request.url;
        failed.file = request.file;
        failed.error = "the network is off";
        events_.post([traced, failed] { traced(failed); });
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
    const std::string url = withoutQuery(request.url);
    trace_.emit("http", {{"method", method}, {"url", url}, {"result", "started"}});
    auto traced = [this, method, url, listener = std::move(listener)](const HttpResult& result) {
        Json fields{{"method", method}, {"url", url}, {"result", result.isError ? "error" : "ok"}};
        if (!result.isError) fields["status"] = result.status;
        trace_.emit("http", fields);
        if (listener) listener(result);
    };
    if (!networkOn_) {
        HttpResult failed;
        failed.isError = true;
        failed.error = "the network is off";
        events_.post([traced, failed] { traced(failed); });
        return;
    }
    http_.request(std::move(request), std::move(traced));
}

std::optional<HttpResponse> TracingHttp::getBlocking(const std::string& url,
                                                     std::chrono::milliseconds timeout) {
    std::optional<HttpResponse> response;
    if (networkOn_) response = http_.getBlocking(url, timeout);
    Json fields{{"url", withoutQuery(url)}, {"result", response ? "ok" : "error"}};
    if (response) fields["status"] = response->status;
    trace_.emit("http-get", fields);
    return response;
}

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
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", at.year, at.month, at.day,
                  at.hour, at.minute, at.second);
    return text;
}

}  // namespace

void TracingNotifications::schedule(const LocalNotification& notification) {
    Json fields;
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
