#pragma once

// The whole game in the test's own process, on a virtual clock, with platform services that
// only record what the game asks of them: no network (every request fails), no advert layer,
// no sound. For what the automation driver cannot do: drag a list, read where a control sits.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "game/app/BrainlureApp.h"
#include "game/app/Config.h"
#include "platform/api/Adverts.h"
#include "platform/api/Audio.h"
#include "platform/api/Files.h"
#include "platform/api/Http.h"
#include "platform/api/Notifications.h"
#include "platform/api/System.h"
#include "platform/memory/MemoryPreferenceStore.h"
#include "tests/support/FakeResources.h"

namespace brainlure::testing {

// Played and looped sounds go into one list in the order of the calls, so a test cannot tell them
// apart there, and a stop leaves no trace.
class RecordingAudio final : public Audio {
public:
    void play(int channel, std::string_view file) override { played.emplace_back(channel, file); }
    void loop(int channel, std::string_view file, int, float) override {
        played.emplace_back(channel, file);
    }
    void stop(int) override {}
    std::vector<std::pair<int, std::string>> played;
};

// Answers with the platform and model given at construction. A request to close is only noted, so
// the test goes on running after it.
class FixedSystem final : public System {
public:
    FixedSystem(std::string platform, std::string model)
        : platform_(std::move(platform)), model_(std::move(model)) {}
    std::string platformName() const override { return platform_; }
    std::string deviceModel() const override { return model_; }
    void openUrl(std::string_view) override {}
    void requestClose() override { closeRequested = true; }
    void defaultBackAction() override {}
    void setStatusBarVisible(bool) override {}
    void vibrate() override {}
    void keepScreenAwake(bool) override {}
    bool closeRequested = false;

private:
    std::string platform_;
    std::string model_;
};

class RecordingConsole final : public Console {
public:
    void line(std::string_view text) override { lines.emplace_back(text); }
    // Counts whole lines equal to the text; a line that merely starts with it is not counted.
    std::size_t count(std::string_view text) const {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
    }
    std::vector<std::string> lines;
};

// Downloads and requests are recorded and never end; a blocking request gets no answer.
class OfflineHttp final : public Http {
public:
    // The callback is dropped, so the caller hears of neither progress nor failure. Only the file
    // name is kept.
    void download(DownloadRequest request, std::function<void(const DownloadEvent&)>) override {
        downloads.push_back(request.file);
    }
    void request(HttpRequest request, std::function<void(const HttpResult&)>) override {
        requests.push_back(request.url);
    }
    // Returns at once whatever the time limit, and counts the call so that a test can show that no
    // probe was made.
    std::optional<HttpResponse> getBlocking(const std::string&,
                                            std::chrono::milliseconds) override {
        ++probes;
        return std::nullopt;
    }
    std::vector<std::string> downloads;
    std::vector<std::string> requests;
    int probes = 0;
};

// The badge number is kept so that reading it back agrees with the last setting. A listener is
// dropped and never called.
class QuietNotifications final : public Notifications {
public:
    void schedule(const LocalNotification&) override {}
    void setBadge(int number) override { badge_ = number; }
    int badge() const override { return badge_; }
    Handle listen(std::function<void(const NotificationEvent&)>) override { return Handle(); }

private:
    int badge_ = 0;
};

class QuietAdverts final : public Adverts {
public:
    void startSession(std::string_view) override {}
    void showFullscreen() override {}
    void showPopup() override {}
    void createBanner() override {}
    void showBanner() override {}
    void hideBanner() override {}
    void createMoreGamesLink() override {}
    void openMoreGames() override {}
};

// The model goes to both the layout and the system service, so the two agree on the device.
struct HarnessOptions {
    int width = 640;
    int height = 1136;
    std::string model;
    std::string platform = "Android";
};

class GameHarness {
public:
    // Members are initialised in the order of their declaration, not of this list, so platform_
    // must stay declared after everything it is given. The random folder name keeps harnesses that
    // run side by side out of each other's files. If the shipped configuration does not load, the
    // constructor throws.
    explicit GameHarness(const HarnessOptions& options = {})
        : root_(std::filesystem::temp_directory_path() /
                ("brainlure-harness-" + std::to_string(std::random_device{}()))),
          engine_(resources_, Layout(options.width, options.height, options.model)),
          system_(options.platform, options.model),
          files_(root_ / "documents", root_ / "temporary",
                 std::filesystem::path(BRAINLURE_SOURCE_DIR) / "content" / "banks"),
          config_(loadShippedConfig()),
          platform_{engine_, prefs,  audio,          system_,  console,
                    http,    files_, notifications_, adverts_, 7} {
        app_ = std::make_unique<BrainlureApp>(platform_, config_);
    }
    // The stage is shut down while the app still exists, then the app goes, and the folder last.
    // The error code form of remove_all reports a failed removal without throwing, which a
    // destructor must not do.
    ~GameHarness() {
        engine_.stage().shutDown();
        app_.reset();
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    // The app entry, then the first frame.
    void start() {
        app_->start();
        wait(16);
    }

    // Advances the clock by `ms`, frame by frame at 60 frames a second.
    void wait(TimeMs ms) {
        // A frame lasts 1000/60 ms, which is not whole, so the rest is carried over: the steps run
        // 16, 17, 17, making 50 ms for three frames. Dropping the rest would run every frame at 16
        // ms. A wait of zero runs no frame.
        const TimeMs end = engine_.scheduler().now() + ms;
        while (engine_.scheduler().now() < end) {
            remainder_ += 1000;
            const TimeMs step = remainder_ / kFramesPerSecond;
            remainder_ %= kFramesPerSecond;
            // The last frame is cut short at the end time, so the clock advances by exactly what
            // was asked.
            engine_.frame(std::min(end, engine_.scheduler().now() + step));
        }
    }

    Stage& stage() { return engine_.stage(); }
    const Layout& layout() { return engine_.stage().layout(); }

    // A name that is not found throws with the stage's own reason, so a test stops there instead
    // of following a null pointer.
    Node& control(const std::string& name) {
        std::string why;
        Node* node = stage().findControl(name, &why);
        if (!node) throw std::runtime_error(why);
        return *node;
    }
    // False means that the control exists but is not on display; a name that is not found throws.
    bool onDisplay(const std::string& name) { return stage().isControlOnDisplay(control(name)); }

    // A tap at the control's centre, as a finger would.
    void tap(const std::string& name) { tapAt(control(name).contentBounds().centre()); }
    // Both phases share one touch number and one moment of the clock, so the tap is never long
    // enough to count as a hold.
    void tapAt(Vec2 point) {
        stage().dispatch(TouchEvent{nextTouch_, TouchEvent::Phase::Began, point});
        stage().dispatch(TouchEvent{nextTouch_, TouchEvent::Phase::Ended, point});
        ++nextTouch_;
    }

    // A finger drag from `from` by `by`, in small steps a frame apart, then let go; the list
    // is given time to come to rest.
    void drag(Vec2 from, Vec2 by, int steps = 20) {
        const int id = nextTouch_++;
        stage().dispatch(TouchEvent{id, TouchEvent::Phase::Began, from});
        Vec2 at = from;
        for (int i = 1; i <= steps; ++i) {
            wait(16);
            // Each point is worked out from the start, not from the last point, so rounding does
            // not build up and the final step lands on the full distance. For 100 down in 20
            // steps, step 1 is at 5 and step 20 at 100.
            at = {from.x + by.x * static_cast<float>(i) / static_cast<float>(steps),
                  from.y + by.y * static_cast<float>(i) / static_cast<float>(steps)};
            stage().dispatch(TouchEvent{id, TouchEvent::Phase::Moved, at});
        }
        // Held still before letting go, so the list does not glide on.
        wait(200);
        // Repeats the last point after the pause, so the latest movement the list sees has no
        // distance.
        stage().dispatch(TouchEvent{id, TouchEvent::Phase::Moved, at});
        stage().dispatch(TouchEvent{id, TouchEvent::Phase::Ended, at});
        wait(1500);
    }

    std::string currentScreen() {
        const Screen* screen = engine_.stage().current();
        return screen ? screen->name() : std::string();
    }
    bool isBuilt(const std::string& name) { return stage().isBuilt(name); }

    // Closes the alert in front by its button; false when none is shown.
    bool answerAlert(const std::string& button) { return stage().alerts().press(button); }
    // Reads only the alert in front. Empty means no alert, or one without a message.
    std::string alertMessage() {
        const Alert* alert = stage().alerts().front();
        return alert ? alert->message : std::string();
    }

    // Declared ahead of the engine and the app and so destroyed after them, which keeps these
    // services usable throughout the teardown.
    MemoryPreferenceStore prefs;
    RecordingAudio audio;
    RecordingConsole console;
    OfflineHttp http;

private:
    // Static because it runs while the harness is still being initialised.
    static Config loadShippedConfig() {
        auto loaded =
            loadConfig(std::filesystem::path(BRAINLURE_SOURCE_DIR) / "config" / "brainlure.toml");
        if (auto* config = std::get_if<Config>(&loaded)) return std::move(*config);
        throw std::runtime_error(std::get<ConfigError>(loaded).message);
    }

    std::filesystem::path root_;
    FakeResources resources_;
    Engine engine_;
    FixedSystem system_;
    Files files_;
    QuietNotifications notifications_;
    QuietAdverts adverts_;
    Config config_;
    PlatformServices platform_;
    std::unique_ptr<BrainlureApp> app_;
    // Shared by taps and drags, so no touch number is used twice in one harness.
    int nextTouch_ = 1;
    // Kept between waits, so many short waits keep the same frame rhythm as a long one.
    TimeMs remainder_ = 0;
};

}  // namespace brainlure::testing
