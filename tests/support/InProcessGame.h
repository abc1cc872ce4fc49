#pragma once

// The game in the test's own process, on a virtual clock, over the fakes of FakeServices.h and
// fresh folders: either the whole game from its app entry (`start`), or one part of it that a
// test puts on the stage itself with the game's services (`services`). For what the automation
// driver cannot do: drag a list, hold a row down, read where a control sits or which font a
// text has.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/Engine.h"
#include "game/app/BrainlureApp.h"
#include "game/app/Config.h"
#include "game/app/Services.h"
#include "game/social/SocialSession.h"
#include "platform/api/App.h"
#include "platform/api/Files.h"
#include "platform/memory/MemoryPreferenceStore.h"
#include "tests/support/FakeResources.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FrameClock.h"
#include "tests/support/TestFiles.h"

namespace brainlure::testing {

struct GameOptions {
    int width = 640;
    int height = 1136;
    std::string model;
    std::string platform = "Android";
    // The banks the game ships with: the source tree's, or none at all (so that a missing file
    // stays missing).
    bool shippedBanks = true;
    // The social network, reachability and leaderboard: the platform's offline stand-ins (every
    // call fails at the next drain, every host is unreachable), or the fakes `network`,
    // `reachability` and `board`, which answer only when the test says so.
    bool fakeNetwork = false;
    // The screen whose controls the names given to `control`, `tap` and the others are of
    // ("InfoView" makes "done" mean "InfoView.done"); empty: names are given in full.
    std::string screen;
};

class InProcessGame {
public:
    explicit InProcessGame(const GameOptions& options = {})
        : scope_(options.screen.empty() ? std::string() : options.screen + "."),
          engine_(resources, Layout(options.width, options.height, options.model)),
          files(folder_ / "documents", folder_ / "temporary",
                options.shippedBanks
                    ? std::filesystem::path(BRAINLURE_SOURCE_DIR) / "content" / "banks"
                    : folder_ / "bundle"),
          config_(shippedConfig()) {
        system.platform = options.platform;
        system.model = options.model;
        if (options.fakeNetwork) {
            platform_.emplace(engine_, prefs, audio, system, console, http, files, notifications,
                              adverts, network, reachability, board, 7);
        } else {
            platform_.emplace(engine_, prefs, audio, system, console, http, files, notifications,
                              adverts, 7);
        }
    }
    ~InProcessGame() {
        engine_.stage().shutDown();
        app_.reset();
    }
    InProcessGame(const InProcessGame&) = delete;
    InProcessGame& operator=(const InProcessGame&) = delete;

    // The whole game: its app entry, then the first frame.
    void start() {
        app_ = std::make_unique<BrainlureApp>(*platform_, config_);
        app_->start();
        wait(16);
    }

    // What the game's screens work with, for a test that puts one of them on the stage itself:
    // the services above, the shipped settings and the player's social session on the platform's
    // social network.
    Services& services() {
        if (!services_) {
            session_.emplace(platform_->social, platform_->reachability, http, prefs,
                             engine_.stage().alerts(), console, config_.social);
            services_.emplace(*platform_, config_, *session_);
        }
        return *services_;
    }

    // Advances the clock by `ms`, frame by frame at 60 frames a second.
    void wait(TimeMs ms) { clock_.advance(engine_, ms); }

    Stage& stage() { return engine_.stage(); }
    const Layout& layout() { return engine_.stage().layout(); }
    const Config& config() const { return config_; }
    std::string currentScreen() {
        const Screen* screen = stage().current();
        return screen ? screen->name() : std::string();
    }
    bool isBuilt(const std::string& name) { return stage().isBuilt(name); }
    // Whether an overlay is up.
    bool isOpen() { return stage().overlay() != nullptr; }

    Node& control(const std::string& name) {
        std::string why;
        Node* node = stage().findControl(scope_ + name, &why);
        if (!node) throw std::runtime_error(why);
        return *node;
    }
    template <typename T>
    T& control(const std::string& name) {
        auto* typed = dynamic_cast<T*>(&control(name));
        if (!typed) throw std::runtime_error(name + " is not of the expected kind");
        return *typed;
    }
    bool hasControl(const std::string& name) { return stage().findControl(scope_ + name) != nullptr; }
    bool onDisplay(const std::string& name) { return stage().isControlOnDisplay(control(name)); }

    // A tap at the control's centre, as a finger would.
    void tap(const std::string& name) { tapAt(control(name).contentBounds().centre()); }
    void tapAt(Vec2 point) {
        stage().dispatch(TouchEvent{nextTouch_, TouchEvent::Phase::Began, point});
        stage().dispatch(TouchEvent{nextTouch_, TouchEvent::Phase::Ended, point});
        ++nextTouch_;
    }
    // A finger put down on the control and kept there; returns the touch's id.
    int press(const std::string& name) {
        const Vec2 point = control(name).contentBounds().centre();
        stage().dispatch(TouchEvent{nextTouch_, TouchEvent::Phase::Began, point});
        return nextTouch_++;
    }
    void move(int touch, Vec2 point) {
        stage().dispatch(TouchEvent{touch, TouchEvent::Phase::Moved, point});
    }
    void lift(int touch, Vec2 point) {
        stage().dispatch(TouchEvent{touch, TouchEvent::Phase::Ended, point});
    }
    // A finger drag from `from` by `by`, in small steps a frame apart, then let go; the list
    // is given time to come to rest.
    void drag(Vec2 from, Vec2 by, int steps = 20) {
        const int id = nextTouch_++;
        stage().dispatch(TouchEvent{id, TouchEvent::Phase::Began, from});
        Vec2 at = from;
        for (int i = 1; i <= steps; ++i) {
            wait(16);
            at = {from.x + by.x * static_cast<float>(i) / static_cast<float>(steps),
                  from.y + by.y * static_cast<float>(i) / static_cast<float>(steps)};
            stage().dispatch(TouchEvent{id, TouchEvent::Phase::Moved, at});
        }
        // Held still before letting go, so the list does not glide on.
        wait(200);
        stage().dispatch(TouchEvent{id, TouchEvent::Phase::Moved, at});
        stage().dispatch(TouchEvent{id, TouchEvent::Phase::Ended, at});
        wait(1500);
    }

    // One change per character, as the keyboard sends them.
    void type(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            std::size_t next = i + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
                ++next;
            }
            stage().dispatchTextInput(text.substr(i, next - i));
            i = next;
        }
    }
    void submitKey() {
        stage().dispatch(KeyEvent{Key::Return, true});
        stage().dispatch(KeyEvent{Key::Return, false});
    }
    // The back key pressed and let go; one the game does not take goes to the platform.
    void backKey() {
        stage().dispatch(KeyEvent{Key::Back, true});
        if (!stage().dispatch(KeyEvent{Key::Back, false})) system.defaultBackAction();
    }

    // The message of the alert in front, or nothing when none is shown.
    std::string alertMessage() {
        const Alert* alert = stage().alerts().front();
        return alert ? alert->message : std::string();
    }
    // Closes the alert in front by its button; false when none is shown.
    bool answerAlert(const std::string& button) { return stage().alerts().press(button); }
    // Every alert shown and not yet answered, oldest first; each is answered "OK".
    std::vector<std::string> answerAlerts() {
        std::vector<std::string> messages;
        Alerts& alerts = stage().alerts();
        while (const Alert* alert = alerts.front()) {
            messages.push_back(alert->message);
            alerts.press("OK");
        }
        return messages;
    }
    // The button clicks played so far.
    std::size_t clicks() const {
        return static_cast<std::size_t>(std::count(audio.played.begin(), audio.played.end(),
                                                   std::pair<int, std::string>{1, "select.mp3"}));
    }

    std::filesystem::path documentsFolder() const { return folder_ / "documents"; }
    std::filesystem::path temporaryFolder() const { return folder_ / "temporary"; }

private:
    static Config shippedConfig() {
        auto loaded =
            loadConfig(std::filesystem::path(BRAINLURE_SOURCE_DIR) / "config" / "brainlure.toml");
        if (auto* config = std::get_if<Config>(&loaded)) return std::move(*config);
        throw std::runtime_error(std::get<ConfigError>(loaded).message);
    }

    // First, so that the folders exist before the members that use them and go after them.
    TempFolder folder_{"brainlure-game"};
    std::string scope_;

public:
    FakeResources resources;

private:
    Engine engine_;

public:
    MemoryPreferenceStore prefs;
    FakeAudio audio;
    FakeSystem system;
    FakeConsole console;
    FakeHttp http;
    Files files;
    FakeNotifications notifications;
    FakeAdverts adverts;
    FakeSocialNetwork network;
    FakeReachability reachability;
    FakeLeaderboard board;

private:
    Config config_;
    std::optional<PlatformServices> platform_;
    std::optional<SocialSession> session_;
    std::optional<Services> services_;
    std::unique_ptr<App> app_;
    FrameClock clock_;
    int nextTouch_ = 1;
};

}  // namespace brainlure::testing
