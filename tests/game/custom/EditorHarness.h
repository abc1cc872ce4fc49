#pragma once

// The question editor on its own, in the test's process: a blank screen beneath it, services
// that record what they are asked, the custom bank file in a fresh documents folder, and no
// copy shipped with the game (so a missing file stays missing). For what the automation driver
// cannot tell: where a control sits, which font a text has, a row held down.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "game/app/Config.h"
#include "game/app/Screens.h"
#include "game/app/Services.h"
#include "game/custom/CustomScreens.h"
#include "game/social/Social.h"
#include "platform/api/Adverts.h"
#include "platform/api/Audio.h"
#include "platform/api/Files.h"
#include "platform/api/Http.h"
#include "platform/api/Notifications.h"
#include "platform/api/System.h"
#include "platform/memory/MemoryPreferenceStore.h"
#include "tests/support/FakeResources.h"

namespace brainlure::testing {

namespace editor_fakes {

class Audio final : public brainlure::Audio {
public:
    void play(int channel, std::string_view file) override { played.emplace_back(channel, file); }
    void loop(int, std::string_view, int, float) override {}
    void stop(int) override {}
    std::vector<std::pair<int, std::string>> played;
};

class System final : public brainlure::System {
public:
    std::string platformName() const override { return "Android"; }
    std::string deviceModel() const override { return model; }
    void openUrl(std::string_view) override {}
    void requestClose() override {}
    void defaultBackAction() override { ++defaultBacks; }
    void setStatusBarVisible(bool) override {}
    void vibrate() override {}
    void keepScreenAwake(bool) override {}
    std::string model;
    int defaultBacks = 0;
};

class Console final : public brainlure::Console {
public:
    void line(std::string_view text) override { lines.emplace_back(text); }
    bool saw(std::string_view text) const {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    bool sawStartingWith(std::string_view start) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    }
    std::vector<std::string> lines;
};

class Http final : public brainlure::Http {
public:
    void download(DownloadRequest, std::function<void(const DownloadEvent&)>) override {}
    std::optional<HttpResponse> getBlocking(const std::string&, std::chrono::milliseconds) override {
        return std::nullopt;
    }
};

class Notifications final : public brainlure::Notifications {
public:
    void schedule(const LocalNotification&) override {}
    void setBadge(int) override {}
    int badge() const override { return 0; }
    Handle listen(std::function<void(const NotificationEvent&)>) override { return Handle(); }
};

class Adverts final : public brainlure::Adverts {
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

class Social final : public brainlure::Social {
public:
    void logIn(LoginVariant) override {}
    Handle watchAndLogIn(LoginVariant, std::function<void()>) override { return Handle(); }
    void postPicture() override {}
    void challengeFriends() override {}
};

}  // namespace editor_fakes

struct EditorDevice {
    int width = 640;
    int height = 1136;
    std::string model;
};

class EditorHarness {
    // First, so that the folders exist before the members that use them.
    std::filesystem::path root_;

public:
    explicit EditorHarness(const EditorDevice& device = {})
        : root_(std::filesystem::temp_directory_path() /
                ("brainlure-editor-" + std::to_string(std::random_device{}()))),
          files(root_ / "documents", root_ / "temporary", root_ / "bundle"),
          engine_(resources, Layout(device.width, device.height, device.model)),
          platform_{engine_, prefs, audio, system_, console, http_, files, notifications_, adverts_, 7},
          services_(platform_, config_, social_) {
        system_.model = device.model;
        // The art's natural sizes, as the game's manifest gives them.
        resources.images["answers_choice.png"] = {580, 110};
        resources.images["answers_green.png"] = {580, 110};
        resources.images["addquestions.png"] = {340, 96};
        resources.images["tick_game.png"] = {64, 64};
        resources.images["bg_row.png"] = {640, 114};
        resources.images["row_questions_over.png"] = {640, 114};
        resources.images["viewquestionsdown.png"] = {640, 140};
        resources.images["white_line_leaderboard.png"] = {640, 8};
        prefs.save("sound_effects", true);
        prefs.save("submitcounter", 1);
        registerCustomScreens(services_);
        engine_.stage().registerScreen("CustomView", ScreenKind::Full,
                                       [] { return std::make_unique<Blank>(); });
        engine_.stage().goTo("CustomView");
        wait(16);
    }
    ~EditorHarness() {
        engine_.stage().shutDown();
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    EditorHarness(const EditorHarness&) = delete;
    EditorHarness& operator=(const EditorHarness&) = delete;

    // Opens the editor as the custom subject's screen does and waits until it has risen.
    void open() {
        stage().showOverlay(screens::kQuestions, Effect::FromBottom, 300);
        wait(320);
    }

    void wait(TimeMs ms) {
        const TimeMs end = engine_.scheduler().now() + ms;
        while (engine_.scheduler().now() < end) {
            remainder_ += 1000;
            const TimeMs step = remainder_ / kFramesPerSecond;
            remainder_ %= kFramesPerSecond;
            engine_.frame(std::min(end, engine_.scheduler().now() + step));
        }
    }

    Stage& stage() { return engine_.stage(); }
    const Layout& layout() { return engine_.stage().layout(); }

    Node& control(const std::string& name) {
        std::string why;
        Node* node = stage().findControl("View_Questions_View." + name, &why);
        if (!node) throw std::runtime_error(why);
        return *node;
    }
    template <typename T>
    T& control(const std::string& name) {
        auto* typed = dynamic_cast<T*>(&control(name));
        if (!typed) throw std::runtime_error(name + " is not of the expected kind");
        return *typed;
    }
    bool onDisplay(const std::string& name) { return stage().isControlOnDisplay(control(name)); }
    bool isOpen() { return stage().overlay() != nullptr; }

    void tap(const std::string& name) {
        const Vec2 point = control(name).contentBounds().centre();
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
    void move(int touch, Vec2 point) { stage().dispatch(TouchEvent{touch, TouchEvent::Phase::Moved, point}); }
    void lift(int touch, Vec2 point) { stage().dispatch(TouchEvent{touch, TouchEvent::Phase::Ended, point}); }

    // One change per character, as the keyboard sends them.
    void type(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            std::size_t next = i + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
            stage().dispatchTextInput(text.substr(i, next - i));
            i = next;
        }
    }
    void submitKey() {
        stage().dispatch(KeyEvent{Key::Return, true});
        stage().dispatch(KeyEvent{Key::Return, false});
    }
    void backKey() {
        stage().dispatch(KeyEvent{Key::Back, true});
        if (!stage().dispatch(KeyEvent{Key::Back, false})) system_.defaultBackAction();
    }
    std::string alertMessage() {
        const Alert* alert = stage().alerts().front();
        return alert ? alert->message : std::string();
    }
    bool answerAlert(const std::string& button) { return stage().alerts().press(button); }

    std::filesystem::path bankFile() const { return root_ / "documents" / "custom_questions.json"; }
    void writeBank(const std::string& text) {
        std::ofstream(bankFile(), std::ios::binary | std::ios::trunc) << text;
    }
    std::string readBank() const {
        std::ifstream in(bankFile(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int defaultBacks() const { return system_.defaultBacks; }

    FakeResources resources;
    MemoryPreferenceStore prefs;
    editor_fakes::Audio audio;
    editor_fakes::Console console;
    Files files;

private:
    class Blank final : public Screen {
    public:
        void build() override {}
    };

    Engine engine_;
    editor_fakes::System system_;
    editor_fakes::Http http_;
    editor_fakes::Notifications notifications_;
    editor_fakes::Adverts adverts_;
    editor_fakes::Social social_;
    Config config_;
    PlatformServices platform_;
    Services services_;
    int nextTouch_ = 1;
    TimeMs remainder_ = 0;
};

}  // namespace brainlure::testing
