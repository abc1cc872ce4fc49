#include "platform/sdl/DesktopRunner.h"

#include <SDL.h>
#include <SDL_image.h>
#include <libnotify/notify.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <optional>
#include <thread>
#include <utility>
#include <vector>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/Engine.h"
#include "engine/display/FrameSignature.h"
#include "platform/ads/HouseAdverts.h"
#include "platform/api/Files.h"
#include "platform/api/SharedLibrary.h"
#include "platform/curl/CurlHttp.h"
#include "platform/leaderboard/SignedLeaderboard.h"
#include "platform/notify/ScheduledNotifications.h"
#include "platform/notify/SessionReminders.h"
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
    // A desktop has no back key of its own: Escape, its back key, steps back on the screen shown.
    void defaultBackAction() override {
        if (onDefaultBack) onDefaultBack();
    }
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
    std::function<void()> onDefaultBack;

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

// The desktop's notifications, on libnotify, which is opened at the first notification rather
// than at the game's start (it brings GLib's and GIO's libraries with it).
class DesktopNotifier {
public:
    explicit DesktopNotifier(Console& console) : console_(console) {}
    ~DesktopNotifier() {
        if (notify_ && notify_->isInitted()) notify_->uninit();
    }
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    void show(const LocalNotification& notification) {
        if (!load()) {
            console_.line("Reminder not shown: " + missing_);
            return;
        }
        if (!notify_->isInitted()) notify_->init("Brainlure");
        NotifyNotification* shown =
            notify_->notificationNew("Brainlure", notification.alert.c_str(), nullptr);
        notify_->notificationShow(shown, nullptr);
        notify_->objectUnref(shown);
    }

private:
    struct Functions {
        decltype(&notify_init) init;
        decltype(&notify_is_initted) isInitted;
        decltype(&notify_uninit) uninit;
        decltype(&notify_notification_new) notificationNew;
        decltype(&notify_notification_show) notificationShow;
        decltype(&g_object_unref) objectUnref;  // from GObject, which libnotify brings
    };

    bool load() {
        if (notify_) return true;
        if (!missing_.empty()) return false;
        SharedLibrary library("libnotify.so.4");
        Functions functions{};
        library.take(functions.init, "notify_init");
        library.take(functions.isInitted, "notify_is_initted");
        library.take(functions.uninit, "notify_uninit");
        library.take(functions.notificationNew, "notify_notification_new");
        library.take(functions.notificationShow, "notify_notification_show");
        library.take(functions.objectUnref, "g_object_unref");
        if (!library.error().empty()) {
            missing_ = library.error();
            return false;
        }
        notify_ = functions;
        return true;
    }

    Console& console_;
    std::optional<Functions> notify_;
    std::string missing_;  // why libnotify could not be opened
};

// A window of 9:16 that fits the display, the content area's shape.
SDL_Point initialWindowSize(const DesktopOptions& options) {
    if (options.width > 0 && options.height > 0) return {options.width, options.height};
    SDL_Rect usable{0, 0, 720, 1280};
    SDL_GetDisplayUsableBounds(0, &usable);
    const int height = std::min(1136, static_cast<int>(usable.h * 0.92));
    return {height * 640 / 1136, height};
}

// A lock file of the documents folder, held for the object's life if no other process holds it:
// "running.lock" while the game runs, so that the session's delivery of reminders leaves them to
// it; "reminders.lock" while a delivery waits for later reminders, so that only one waits.
class RunningLock {
public:
    explicit RunningLock(const std::filesystem::path& dataFolder, const char* name = "running.lock") {
        std::error_code error;
        std::filesystem::create_directories(dataFolder, error);
        fd_ = ::open((dataFolder / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~RunningLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    RunningLock(const RunningLock&) = delete;
    RunningLock& operator=(const RunningLock&) = delete;
    // False when another process (the game) holds it.
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

std::int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The pictures the first frame showed, one name a line, kept in the temporary folder for the
// next start.
constexpr const char* kFirstFramePictures = "first-frame-pictures.txt";

std::vector<std::string> readLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    const auto text = readFile(file, 64 * 1024);
    if (!text) return lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
        if (end > start) lines.push_back(text->substr(start, end - start));
    }
    return lines;
}

void writeLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    writeFileAtomically(file, text);
}

// The smallest window in which the game's texts stay readable.
constexpr SDL_Point kMinimumWindow{360, 480};

// The application icon, for a desktop that does not take it from the installed desktop entry:
// beside the build's assets (build/icons) or in the installed icon theme (share/icons).
void setWindowIcon(SDL_Window* window, const std::filesystem::path& assetFolder) {
    const std::filesystem::path icon = std::filesystem::path("icons") / "hicolor" / "64x64" / "apps" / "brainlure.png";
    for (const auto& candidate : {assetFolder.parent_path() / icon, assetFolder.parent_path().parent_path() / icon}) {
        if (SDL_Surface* picture = IMG_Load(candidate.c_str())) {
            SDL_SetWindowIcon(window, picture);
            SDL_FreeSurface(picture);
            return;
        }
    }
}

// Whether the window is on an X server where no window manager runs (at the end of the file).
bool onBareX11(SDL_Window* window);

// F11: desktop full screen, which the window manager carries out. With none (a bare X server)
// the window itself takes the whole display, without its border, and gets its place back.
void toggleFullScreen(SDL_Window* window, std::optional<SDL_Rect>& placeBeforeFullScreen) {
    if (placeBeforeFullScreen) {
        const SDL_Rect place = *std::exchange(placeBeforeFullScreen, std::nullopt);
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, place.w, place.h);
        SDL_SetWindowPosition(window, place.x, place.y);
        return;
    }
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_Rect display;
    if (full || !onBareX11(window) ||
        SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &display) != 0) {
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_Rect place;
    SDL_GetWindowPosition(window, &place.x, &place.y);
    SDL_GetWindowSize(window, &place.w, &place.h);
    placeBeforeFullScreen = place;
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, display.x, display.y);
    SDL_SetWindowSize(window, display.w, display.h);
    SDL_RaiseWindow(window);
}

// SDL falls back to a driver with no screen when no display can be reached; a game no one can
// see is no use, so that counts as no display unless the driver was asked for by name.
bool reachedADisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    const std::string_view name(driver);
    if (name != "offscreen" && name != "dummy") return true;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked && name == asked;
}

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Whether the environment names a display to try, and only the drivers it names: SDL would
// also probe Wayland where X11 cannot be reached, and the Wayland library then prints its own
// complaint (no XDG_RUNTIME_DIR) before the game's message. A Wayland display named by a
// relative name lies in XDG_RUNTIME_DIR, so it needs that too. A driver asked for by
// SDL_VIDEODRIVER is left to SDL.
bool namesADisplay() {
    if (isSet("SDL_VIDEODRIVER")) return true;
    const bool x11 = isSet("DISPLAY");
    const bool wayland = isSet("WAYLAND_DISPLAY") &&
                         (std::getenv("WAYLAND_DISPLAY")[0] == '/' || isSet("XDG_RUNTIME_DIR"));
    if (!wayland && x11) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return x11 || wayland;
}

}  // namespace

int runDesktop(const DesktopOptions& options, const AppFactory& makeApp) {
    // Every picture is decoded off the event thread and becomes a texture between frames, before
    // a screen shows it: those the first frame showed at the last start from the first moment
    // on, while the window opens, and the others once the first frame is on screen.
    StdoutConsole console;
    auto pictures = std::make_unique<SdlResources>(options.assetFolder, console);
    const std::filesystem::path firstPicturesFile = options.tempFolder / kFirstFramePictures;
    const std::vector<std::string> firstPictures = readLines(firstPicturesFile);
    pictures->preloadPictures(2, firstPictures);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // The window's class and application id name the installed desktop entry, so that the
    // desktop shows its name and icon for the window.
    setenv("SDL_VIDEO_X11_WMCLASS", "org.brainlure.Brainlure", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "org.brainlure.Brainlure", 0);
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The game's own message is all a player without a display sees.
    const auto noDisplay = [](const char* why) {
        std::fprintf(stderr,
                     "brainlure: no display to open a window on%s%s; start it in a desktop session "
                     "(DISPLAY or WAYLAND_DISPLAY set), or run it scripted with --headless --script FILE\n",
                     *why ? ": " : "", why);
        return 1;
    };
    // The picture decoders use SDL, so they stop before SDL is shut down on every way out.
    const auto quit = [&pictures](int status) {
        pictures.reset();
        SDL_Quit();
        return status;
    };
    if (!namesADisplay()) return noDisplay("");
    // The game controllers (only ever asked to rumble) are looked for after the first frame.
    const bool started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    if (!started || !reachedADisplay()) {
        return quit(noDisplay(started ? "" : SDL_GetError()));
    }
    const SDL_Point size = initialWindowSize(options);
    SDL_Window* window = SDL_CreateWindow("Brainlure", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          size.x, size.y, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "brainlure: cannot open a window: %s\n", SDL_GetError());
        return quit(1);
    }
    SDL_SetWindowMinimumSize(window, kMinimumWindow.x, kMinimumWindow.y);
    // Where the window was before F11 made it cover the display itself (on a bare X server).
    std::optional<SDL_Rect> placeBeforeFullScreen;
    setWindowIcon(window, options.assetFolder);
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::fprintf(stderr, "brainlure: cannot draw: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        return quit(1);
    }
    int exitCode = 0;
    {
        auto pixelSize = [&] {
            SDL_Point pixels{};
            SDL_GetRendererOutputSize(renderer, &pixels.x, &pixels.y);
            return pixels;
        };
        SdlResources& resources = *pictures;
        SDL_Point pixels = pixelSize();
        DesktopSystem system(options.platformName, options.deviceModel);
        Engine engine(resources, Layout(pixels.x, pixels.y, system.deviceModel()));
        Files files(options.dataFolder, options.tempFolder, options.contentFolder);
        SqlitePreferenceStore prefs(files.folder(Folder::Documents) / "preferences.db", console,
                                    &engine.tasks());
        // Sound and network libraries are loaded once the first frame is on screen.
        SdlAudio audio(options.assetFolder, console, engine.tasks());
        CurlHttp http(files, engine.tasks(),
                      CurlHttp::Options{.deferLibrary = true,
                                        .libraryMissing = [&console](const std::string& reason) {
                                            console.line("No network, the game plays offline: " +
                                                         reason);
                                        }});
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
        DesktopNotifier notifier(console);
        ScheduledNotifications notifications(
            files, secondsNow, [&notifier](const LocalNotification& due) { notifier.show(due); });
        const RunningLock gameRunning(files.folder(Folder::Documents));
        std::optional<SessionReminders> session;
        // What can wait until the player sees the game: the pictures it does not show, the game
        // controllers, the sound, the network, and the session's reminders (whose start asks
        // the service manager, a program run to its end).
        auto startAfterFirstFrame = [&] {
            resources.preloadTheRest();
            SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
            audio.open();
            http.loadLibrary();
            if (!options.reminderDelivery.empty()) {
                // While the game is closed, the session shows the reminders; the listener is
                // told the schedule as it is now.
                session.emplace(SessionReminders::Options{
                    .deliveryCommand = options.reminderDelivery,
                    .configFolder = SessionReminders::defaultConfigFolder()});
                notifications.setScheduleListener(
                    [&session](const std::vector<std::int64_t>& due) { session->update(due); });
            }
        };
        bool shownFirstFrame = false;
        HouseAdverts adverts(engine.stage(), system, options.moreGamesUrl);
        system.onDefaultBack = [&engine] { engine.stage().runShownBackAction(); };
        SdlPainter painter(renderer, resources);

        engine.stage().onTextInputChanged = [&](bool active, Rect area) {
            if (!active) {
                SDL_StopTextInput();
                return;
            }
            const Layout& layout = engine.stage().layout();
            const Vec2 corner = layout.toScreen({area.x, area.y});
            const float scale = layout.scale();
            SDL_Rect where{static_cast<int>(corner.x), static_cast<int>(corner.y),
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
            return engine.stage().layout().toContent({windowX * ratio, windowY * ratio});
        };

        // Asleep while the game is idle: a frame that would look exactly like the one on screen
        // is not drawn, and while nothing moves (no tween, transition, text caret or shake) the
        // loop waits for input, for a background result (which wakes it through the task queue)
        // or for the next timer, and at most kIdleWakeMs so that the notifications are polled.
        constexpr Uint32 kIdleWakeMs = 500;
        constexpr Uint64 kFrameMs = 1000 / kFramesPerSecond;
        const Uint32 wakeEvent = SDL_RegisterEvents(1);
        engine.tasks().setWakeUp([wakeEvent] {
            SDL_Event wake{};
            wake.type = wakeEvent;
            SDL_PushEvent(&wake);
        });
        FrameSignature lastDrawn;
        std::uint64_t drawnReloads = resources.reloads();
        bool redraw = true;
        bool idle = false;
        bool drewLastFrame = true;
        Uint64 last = SDL_GetTicks64();
        TimeMs now = 0;
        bool running = true;
        auto handle = [&](const SDL_Event& event) {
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
                    if (event.key.keysym.sym == SDLK_F11) {
                        if (event.type == SDL_KEYDOWN && !event.key.repeat)
                            toggleFullScreen(window, placeBeforeFullScreen);
                    } else if (const auto key = toKeyEvent(event.key)) {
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
                case SDL_DROPFILE:
                    // A file dragged from the file manager onto the window.
                    if (event.drop.file) {
                        stage.dispatchFileDrop(std::filesystem::path(event.drop.file));
                        SDL_free(event.drop.file);
                    }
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
                    redraw = true;  // shown, exposed, moved to another display, resized ...
                    if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        pixels = pixelSize();
                        stage.setLayout(Layout(pixels.x, pixels.y, system.deviceModel()));
                    }
                    break;
                default:
                    break;
            }
        };
        while (running && !system.closeRequested) {
            // How long this frame may wait for an event: until the next timer when idle, the
            // rest of the frame when the last frame drew nothing (no vsync to pace it), or not
            // at all.
            Uint64 waitMs = 0;
            if (idle) {
                const auto timer = engine.scheduler().timeToNextTimer();
                waitMs = std::min<Uint64>(kIdleWakeMs, timer ? static_cast<Uint64>(*timer) : kIdleWakeMs);
            } else if (!drewLastFrame) {
                const Uint64 spent = SDL_GetTicks64() - last;
                waitMs = spent < kFrameMs ? kFrameMs - spent : 0;
            }
            SDL_Event event;
            const bool woken = waitMs > 0 ? SDL_WaitEventTimeout(&event, static_cast<int>(waitMs)) != 0
                                          : SDL_PollEvent(&event) != 0;
            // The game's clock follows the wall clock, but never jumps more than a quarter of a
            // second in one frame (after the window was dragged, say) beyond a wait it asked
            // for. It moves before the input is handled, so that what the input starts starts
            // now.
            const Uint64 ticks = SDL_GetTicks64();
            now += static_cast<TimeMs>(std::min<Uint64>(ticks - last, std::max<Uint64>(250, waitMs)));
            last = ticks;
            engine.scheduler().advanceTo(now);
            if (woken) {
                handle(event);
                while (SDL_PollEvent(&event)) handle(event);
            }
            notifications.poll();
            engine.frame(now);
            // A picture replaced under the same name draws differently with the same calls.
            if (resources.reloads() != drawnReloads) redraw = true;

            FrameSignature signature;
            engine.draw(signature);
            const Vec2 shake = system.shakeOffset();
            const bool shaking = shake.x != 0 || shake.y != 0;
            drewLastFrame = redraw || shaking || signature.value() != lastDrawn.value();
            if (drewLastFrame) {
                painter.beginFrame(engine.stage().layout(), shake);
                engine.draw(painter);
                // Everything the first frame shows has been asked for by now.
                if (!shownFirstFrame && resources.askedFor() != firstPictures) {
                    writeLines(firstPicturesFile, resources.askedFor());
                }
                SDL_RenderPresent(renderer);
                if (!std::exchange(shownFirstFrame, true)) startAfterFirstFrame();
                lastDrawn = signature;
                drawnReloads = resources.reloads();
                redraw = false;
            }
            constexpr Uint64 kUploadBudgetMs = 4;
            const bool uploading = painter.uploadAhead(kUploadBudgetMs);
            Stage& stage = engine.stage();
            idle = !drewLastFrame && engine.animator().activeCount() == 0 &&
                   !stage.isTransitioning() && !stage.focus() && engine.tasks().empty() &&
                   !uploading;
        }
        engine.tasks().setWakeUp({});
        engine.stage().shutDown();
        app.reset();
        notifications.setScheduleListener({});
        if (session) session->gameClosing();
    }
    pictures.reset();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return exitCode;
}

int deliverReminders(const PlatformOptions& options, bool waitForLater, std::string_view switchKey) {
    StdoutConsole console;
    const Files files(options.dataFolder, options.tempFolder, options.contentFolder);
    const RunningLock waiting(files.folder(Folder::Documents), "reminders.lock");
    DesktopNotifier notifier(console);
    if (waitForLater && !waiting.held()) return 0;  // another delivery waits already
    for (;;) {
        std::optional<std::int64_t> next;
        {
            const RunningLock running(files.folder(Folder::Documents));
            if (running.held()) {
                // Read afresh each time: the game may have changed the schedule since.
                SqlitePreferenceStore prefs(files.folder(Folder::Documents) / "preferences.db", console);
                const bool switchedOn = prefs.isTrue(switchKey);
                ScheduledNotifications schedule(files, secondsNow, [&](const LocalNotification& due) {
                    if (!switchedOn) {
                        console.line("Reminder not shown, notifications are off: " + due.alert);
                        return;
                    }
                    notifier.show(due);
                    console.line("Reminder shown: " + due.alert);
                });
                schedule.poll();
                for (const std::int64_t due : schedule.dueTimes()) next = next ? std::min(*next, due) : due;
            }
        }
        if (!waitForLater || !next) break;
        // Wakes at least once a minute, to see what the game has changed meanwhile.
        const std::int64_t wait = std::clamp<std::int64_t>(*next - secondsNow(), 1, 60);
        std::this_thread::sleep_for(std::chrono::seconds(wait));
    }
    return 0;
}

}  // namespace brainlure

// Last, as the X11 headers that SDL's window-system header brings in define macros (None,
// Status, Window ...) that would clash with the names above.
#include <SDL_syswm.h>

namespace brainlure {
namespace {

// Whether the window is on an X server where no window manager runs (none has named its check
// window on the root window, _NET_SUPPORTING_WM_CHECK). There nobody carries out SDL's request
// for desktop full screen: the game is told the screen's size while the window keeps its own,
// and what it draws is cropped.
bool onBareX11(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // The X library SDL itself has loaded; the game does not link it.
    SharedLibrary x11("libX11.so.6");
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XGetWindowProperty) getWindowProperty = nullptr;
    decltype(&XFree) release = nullptr;
    x11.take(internAtom, "XInternAtom");
    x11.take(getWindowProperty, "XGetWindowProperty");
    x11.take(release, "XFree");
    if (!x11.error().empty()) return false;
    Display* display = info.info.x11.display;
    const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return true;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = getWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                         XA_WINDOW, &type, &format, &count, &after, &data);
    if (data) release(data);
    return !(status == Success && type == XA_WINDOW && count == 1);
}

}  // namespace
}  // namespace brainlure
