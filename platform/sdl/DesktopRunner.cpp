#include "platform/sdl/DesktopRunner.h"

#include <SDL.h>
#include <libnotify/notify.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/Engine.h"
#include "platform/ads/HouseAdverts.h"
#include "platform/api/Files.h"
#include "platform/curl/CurlHttp.h"
#include "platform/leaderboard/SignedLeaderboard.h"
#include "platform/notify/ScheduledNotifications.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlPainter.h"
#include "platform/sdl/SdlResources.h"
#include "platform/social/HttpSocialNetwork.h"
#include "platform/social/ProbingReachability.h"
#include "platform/social/SystemBrowser.h"
#include "platform/sqlite/SqlitePreferenceStore.h"

namespace brainlure {
namespace {

class StdoutConsole final : public Console {
public:
    void line(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
};

// The operating system as the desktop sees it.
class DesktopSystem final : public System {
public:
    DesktopSystem(std::string platformName, std::string deviceModel)
        : platform_(platformName.empty() ? SDL_GetPlatform() : std::move(platformName)),
          model_(deviceModel.empty() ? "Desktop" : std::move(deviceModel)) {}

    std::string platformName() const override { return platform_; }
    std::string deviceModel() const override { return model_; }
    void openUrl(std::string_view url) override { openInSystemBrowser(std::string(url)); }
    void requestClose() override { closeRequested = true; }
    void defaultBackAction() override {}  // a desktop window has no default back action
    void setStatusBarVisible(bool) override {}  // a window has no status bar
    void vibrate() override {
        if (rumble()) return;
        shakeUntil = SDL_GetTicks64() + 250;  // no motor: the screen shakes instead
    }
    void keepScreenAwake(bool awake) override {
        awake ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
    }

    // The screen's shake offset in pixels at this moment.
    Vec2 shakeOffset() const {
        const Uint64 now = SDL_GetTicks64();
        if (now >= shakeUntil) return {};
        const float left = static_cast<float>(shakeUntil - now) / 250.0f;
        return {std::sin(static_cast<float>(now) * 0.12f) * 9.0f * left, 0};
    }

    bool closeRequested = false;
    Uint64 shakeUntil = 0;

private:
    bool rumble() {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (!SDL_IsGameController(i)) continue;
            if (SDL_GameController* pad = SDL_GameControllerOpen(i)) {
                const bool done = SDL_GameControllerRumble(pad, 0xA000, 0xA000, 200) == 0;
                SDL_GameControllerClose(pad);
                if (done) return true;
            }
        }
        return false;
    }

    std::string platform_;
    std::string model_;
};

void showDesktopNotification(const LocalNotification& notification) {
    if (!notify_is_initted()) notify_init("Brainlure");
    NotifyNotification* shown =
        notify_notification_new("Brainlure", notification.alert.c_str(), nullptr);
    notify_notification_show(shown, nullptr);
    g_object_unref(G_OBJECT(shown));
}

// A window of 9:16 that fits the display, the content area's shape.
SDL_Point initialWindowSize(const DesktopOptions& options) {
    if (options.width > 0 && options.height > 0) return {options.width, options.height};
    SDL_Rect usable{0, 0, 720, 1280};
    SDL_GetDisplayUsableBounds(0, &usable);
    const int height = std::min(1136, static_cast<int>(usable.h * 0.92));
    return {height * 640 / 1136, height};
}

}  // namespace

int runDesktop(const DesktopOptions& options, const AppFactory& makeApp) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "brainlure: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    const SDL_Point size = initialWindowSize(options);
    SDL_Window* window = SDL_CreateWindow("Brainlure", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          size.x, size.y, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "brainlure: cannot open a window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::fprintf(stderr, "brainlure: cannot draw: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    int exitCode = 0;
    {
        auto pixelSize = [&] {
            SDL_Point pixels{};
            SDL_GetRendererOutputSize(renderer, &pixels.x, &pixels.y);
            return pixels;
        };
        StdoutConsole console;
        SdlResources resources(options.assetFolder, console);
        SDL_Point pixels = pixelSize();
        DesktopSystem system(options.platformName, options.deviceModel);
        Engine engine(resources, Layout(pixels.x, pixels.y, system.deviceModel()));
        Files files(options.dataFolder, options.tempFolder, options.contentFolder);
        SqlitePreferenceStore prefs(files.folder(Folder::Documents) / "preferences.db", console);
        SdlAudio audio(options.assetFolder, console);
        CurlHttp http(files, engine.tasks());
        HttpSocialNetwork social(
            http, engine.tasks(), engine.scheduler(), options.socialHost,
            HttpSocialNetwork::Options{
                .assetFolder = options.assetFolder,
                .sessionFile = files.folder(Folder::Documents) / kSocialSessionFile,
                .openLogInPage = [](const std::string& url,
                                    std::function<void()> cannotOpen) {
                    openInSystemBrowser(url, std::move(cannotOpen));
                }});
        ProbingReachability reachability(http, engine.scheduler());
        SignedLeaderboard leaderboard(http, engine.tasks(), options.leaderboardUrl);
        ScheduledNotifications notifications(
            files,
            [] {
                return std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                    .count();
            },
            showDesktopNotification);
        HouseAdverts adverts(engine.stage(), system, options.moreGamesUrl);
        SdlPainter painter(renderer, resources);

        engine.stage().onTextInputChanged = [&](bool active, Rect area) {
            if (!active) {
                SDL_StopTextInput();
                return;
            }
            const float scale = engine.stage().layout().scale();
            SDL_Rect where{static_cast<int>(area.x * scale), static_cast<int>(area.y * scale),
                           static_cast<int>(area.width * scale), static_cast<int>(area.height * scale)};
            SDL_SetTextInputRect(&where);
            SDL_StartTextInput();
        };
        SDL_StopTextInput();

        PlatformServices services{engine,       prefs,       audio,         system,  console,
                                  http,         files,       notifications, adverts, social,
                                  reachability, leaderboard, options.seed};
        std::unique_ptr<App> app = makeApp(services);
        app->start();

        // Window pixels to content units (the renderer may have more pixels than the window).
        auto toContent = [&](float windowX, float windowY) {
            int windowW = 1;
            int windowH = 1;
            SDL_GetWindowSize(window, &windowW, &windowH);
            const SDL_Point out = pixelSize();
            const float ratio = static_cast<float>(out.x) / static_cast<float>(std::max(windowW, 1));
            const float scale = engine.stage().layout().scale();
            return Vec2{windowX * ratio / scale, windowY * ratio / scale};
        };

        const Uint64 started = SDL_GetTicks64();
        Uint64 last = started;
        TimeMs now = 0;
        bool running = true;
        while (running && !system.closeRequested) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                Stage& stage = engine.stage();
                switch (event.type) {
                    case SDL_QUIT:
                        running = false;
                        break;
                    case SDL_MOUSEBUTTONDOWN:
                    case SDL_MOUSEBUTTONUP:
                        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                            stage.dispatch(TouchEvent{0,
                                                      event.type == SDL_MOUSEBUTTONDOWN ? TouchEvent::Phase::Began
                                                                                        : TouchEvent::Phase::Ended,
                                                      toContent(static_cast<float>(event.button.x),
                                                                static_cast<float>(event.button.y))});
                        }
                        break;
                    case SDL_MOUSEMOTION:
                        if ((event.motion.state & SDL_BUTTON_LMASK) && event.motion.which != SDL_TOUCH_MOUSEID) {
                            stage.dispatch(TouchEvent{0, TouchEvent::Phase::Moved,
                                                      toContent(static_cast<float>(event.motion.x),
                                                                static_cast<float>(event.motion.y))});
                        }
                        break;
                    case SDL_FINGERDOWN:
                    case SDL_FINGERMOTION:
                    case SDL_FINGERUP: {
                        int windowW = 1;
                        int windowH = 1;
                        SDL_GetWindowSize(window, &windowW, &windowH);
                        const auto phase = event.type == SDL_FINGERDOWN   ? TouchEvent::Phase::Began
                                           : event.type == SDL_FINGERUP   ? TouchEvent::Phase::Ended
                                                                          : TouchEvent::Phase::Moved;
                        stage.dispatch(TouchEvent{static_cast<int>(event.tfinger.fingerId % 100000) + 1, phase,
                                                  toContent(event.tfinger.x * static_cast<float>(windowW),
                                                            event.tfinger.y * static_cast<float>(windowH))});
                        break;
                    }
                    case SDL_MOUSEWHEEL: {
                        int x = 0;
                        int y = 0;
                        SDL_GetMouseState(&x, &y);
                        // SDL's y grows as the wheel turns away from the player, which shows
                        // what lies above; the game's delta grows with what lies below.
                        const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                        constexpr float kUnitsPerNotch = 60;
                        stage.dispatch(WheelEvent{toContent(static_cast<float>(x), static_cast<float>(y)),
                                                  {event.wheel.preciseX * kUnitsPerNotch * flip,
                                                   -event.wheel.preciseY * kUnitsPerNotch * flip}});
                        break;
                    }
                    case SDL_KEYDOWN:
                    case SDL_KEYUP:
                        if (const auto key = toKeyEvent(event.key)) {
                            const bool handled = stage.dispatch(*key);
                            if (!handled && key->key == Key::Back && !key->down) system.defaultBackAction();
                        }
                        break;
                    case SDL_TEXTINPUT:
                        stage.dispatchTextInput(event.text.text);
                        break;
                    case SDL_TEXTEDITING:
                        stage.dispatchComposition(event.edit.text);
                        break;
                    case SDL_APP_WILLENTERBACKGROUND:
                        stage.appSuspended.emit();
                        break;
                    case SDL_APP_DIDENTERFOREGROUND:
                        stage.appResumed.emit();
                        break;
                    case SDL_WINDOWEVENT:
                        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) stage.appSuspended.emit();
                        if (event.window.event == SDL_WINDOWEVENT_RESTORED) stage.appResumed.emit();
                        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                            pixels = pixelSize();
                            stage.setLayout(Layout(pixels.x, pixels.y, system.deviceModel()));
                        }
                        break;
                    default:
                        break;
                }
            }
            // The game's clock follows the wall clock, but never jumps more than a quarter of a
            // second in one frame (after the window was dragged, say).
            const Uint64 ticks = SDL_GetTicks64();
            now += static_cast<TimeMs>(std::min<Uint64>(ticks - last, 250));
            last = ticks;
            notifications.poll();
            engine.frame(now);

            painter.beginFrame(engine.stage().layout().scale(), system.shakeOffset());
            engine.draw(painter);
            SDL_RenderPresent(renderer);
        }
        engine.stage().shutDown();
        app.reset();
    }
    if (notify_is_initted()) notify_uninit();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return exitCode;
}

}  // namespace brainlure
