#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/api/Adverts.h"
#include "platform/api/Audio.h"
#include "platform/api/Http.h"
#include "platform/api/Notifications.h"
#include "platform/api/PreferenceStore.h"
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

private:
    PreferenceStore& store_;
    Trace& trace_;
};

nlohmann::ordered_json toJson(const PrefValue& value);
// A preference value written as JSON in a script (`3`, `true`, `"text"`, `["a","b"]`).
std::optional<PrefValue> prefValueFromJson(const nlohmann::json& json);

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
