/*
 * Plays a script of commands against the real engine and the app, with each step recorded in a
 * trace. The Driver builds the platform services, wraps them in layers that trace what passes
 * through, hands the outer layers to the app's factory and then executes the commands one by one.
 * Virtual time moves in frames that a wait or a drag asks for, and the first wait also starts the
 * app, so preferences and the network can be set up before it. Network answers travel from the
 * curl client through the ordering layer into the engine's task queue, where the frame's drain
 * delivers them. A command that fails becomes an error event and the script goes on.
 */
#include "platform/headless/HeadlessRunner.h"

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "engine/Engine.h"
#include "engine/widgets/PickerWheel.h"
#include "platform/ads/HouseAdverts.h"
#include "platform/api/Files.h"
#include "platform/curl/CurlHttp.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/headless/LogInPage.h"
#include "platform/headless/Script.h"
#include "platform/headless/Trace.h"
#include "platform/leaderboard/SignedLeaderboard.h"
#include "platform/notify/ScheduledNotifications.h"
#include "platform/sdl/SdlPainter.h"
#include "platform/sdl/SdlResources.h"
#include "platform/social/HttpSocialNetwork.h"
#include "platform/social/ProbingReachability.h"
#include "platform/sqlite/SqlitePreferenceStore.h"

namespace brainlure {
namespace {

using Json = nlohmann::ordered_json;

// Screen and alert events into the trace.
class StageTrace final : public StageListener, public AlertListener {
public:
    explicit StageTrace(Trace& trace) : trace_(trace) {}

    void screenEvent(const std::string& name, ScreenKind kind, Action action) override {
        // The numeric value of Action picks the word, so this table must keep the order of that
        // enum.
        static constexpr const char* kActions[] = {"built", "shown", "hidden", "discarded"};
        trace_.emit("screen", {{"name", name},
                               {"kind", kind == ScreenKind::Full ? "full" : "overlay"},
                               {"action", kActions[static_cast<int>(action)]}});
    }
    void alertShown(const Alert& alert) override {
        trace_.emit("alert",
                    {{"title", alert.title}, {"message", alert.message}, {"buttons", alert.buttons}});
    }
    void alertClosed(const Alert& alert, const std::string& button) override {
        trace_.emit("alert-closed", {{"title", alert.title}, {"button", button}});
    }

private:
    // Held by reference: the trace must outlive this listener, as it does in the Driver, which
    // declares the trace first.
    Trace& trace_;
};

// Renders frames to PNG files with SDL's software renderer, the same painter as the window.
class Camera {
public:
    // Each step depends on the one before: without a surface there is no renderer, and without a
    // renderer no painter. A failure anywhere leaves painter_ null, which shoot() turns into
    // false.
    Camera(SdlResources& resources, const Layout& layout)
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, layout.screenWidth(), layout.screenHeight(),
                                                  32, SDL_PIXELFORMAT_ARGB8888)),
          renderer_(surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr),
          painter_(renderer_ ? std::make_unique<SdlPainter>(renderer_, resources) : nullptr) {}
    ~Camera() {
        // Freed in the reverse order of use: the painter draws through the renderer, and the
        // renderer draws into the surface.
        painter_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    // A copy would make two destructors destroy the same renderer and free the same surface.
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Draws the stage as it stands, without moving the clock, and reports false when the camera
    // could not be set up or the file could not be written.
    bool shoot(Engine& engine, const std::filesystem::path& file) {
        if (!painter_) return false;
        painter_->beginFrame(engine.stage().layout());
        engine.draw(*painter_);
        // SDL may hold draw commands back in a batch. Without the flush the surface could be saved
        // before the last of them reach its pixels.
        SDL_RenderFlush(renderer_);
        return IMG_SavePNG(surface_, file.c_str()) == 0;
    }

private:
    // Declared in the order in which the constructor's initialisers need them; C++ initialises by
    // declaration order, whatever the initialiser list says.
    SDL_Surface* surface_;
    SDL_Renderer* renderer_;
    std::unique_ptr<SdlPainter> painter_;
};

// Looks a script's key name up in the table first, then takes "space" and single characters as
// typed characters. Both "back" and "escape" give Key::Back; key() tells them apart by the name.
std::optional<KeyEvent> namedKey(std::string_view name, bool down) {
    static const std::pair<std::string_view, Key> kNames[] = {
        {"back", Key::Back},   {"escape", Key::Back},   {"return", Key::Return}, {"backspace", Key::Backspace},
        {"delete", Key::Delete}, {"left", Key::Left},   {"right", Key::Right},
        {"up", Key::Up},       {"down", Key::Down},     {"home", Key::Home},
        {"end", Key::End},     {"tab", Key::Tab},
    };
    for (const auto& [keyName, key] : kNames) {
        if (name == keyName) return KeyEvent{key, down};
    }
    if (name == "space") return KeyEvent{Key::Character, down, false, U' '};
    // One byte is enough for an ASCII character, so "a" gives U'a'. A letter that UTF-8 spells
    // with two bytes has size 2 and ends up as nullopt.
    if (name.size() == 1) return KeyEvent{Key::Character, down, false, static_cast<char32_t>(name[0])};
    return std::nullopt;
}

class Driver {
public:
    // Several initialisers below capture `this` in callbacks that run later, so a Driver has to
    // stay at one address for its whole life; runHeadless keeps it as a local variable.
    Driver(const HeadlessOptions& options, const AppFactory& makeApp)
        : trace_(options.trace),
          console_(trace_),
          resources_(options.assetFolder, console_),
          engine_(resources_, Layout(options.width > 0 ? options.width : 640,
                                     options.height > 0 ? options.height : 1136, options.deviceModel)),
          files_(options.dataFolder, options.tempFolder, options.contentFolder),
          sqlite_(files_.folder(Folder::Documents) / "preferences.db", console_, &engine_.tasks()),
          prefs_(sqlite_, trace_),
          audio_(trace_),
          system_(trace_, options.platformName.empty() ? "Linux" : options.platformName,
                  options.deviceModel.empty() ? "Desktop" : options.deviceModel),
          curl_(files_, networkArrivals_),
          inOrder_(curl_, networkArrivals_, engine_.tasks()),
          http_(inOrder_, engine_.tasks(), trace_),
          switched_(inOrder_, engine_.tasks(), http_),
          logInPage_(switched_, trace_, options.firstAccountName, options.firstAccountPassword),
          socialClient_(switched_, engine_.tasks(), engine_.scheduler(), options.socialHost,
                        HttpSocialNetwork::Options{
                            .assetFolder = options.assetFolder,
                            .sessionFile = files_.folder(Folder::Documents) / kSocialSessionFile,
                            .openLogInPage =
                                [this](const std::string& url, std::function<void()> cannotOpen) {
                                    logInPage_.open(url, std::move(cannotOpen));
                                }}),
          social_(socialClient_, trace_),
          probing_(inOrder_, engine_.scheduler()),
          reachability_(probing_, engine_.tasks(), trace_, http_),
          leaderboardClient_(switched_, engine_.tasks(), options.leaderboardUrl),
          leaderboard_(leaderboardClient_, trace_),
          epoch_(std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count()),
          scheduled_(files_, [this] { return epoch_ + engine_.scheduler().now() / 1000; },
                     [this](const LocalNotification& n) {
                         trace_.emit("notification-shown", {{"alert", n.alert}});
                     }),
          notifications_(scheduled_, trace_),
          house_(engine_.stage(), system_, options.moreGamesUrl),
          adverts_(house_, trace_),
          stageTrace_(trace_) {
        // The trace is built before the engine because other services need it, so it can get the
        // scheduler as its clock only now.
        trace_.setClock(engine_.scheduler());
        engine_.stage().setListener(&stageTrace_);
        engine_.stage().setAlertListener(&stageTrace_);
        PlatformServices services{engine_,       prefs_,       audio_,         system_,  console_,
                                  http_,         files_,       notifications_, adverts_, social_,
                                  reachability_, leaderboard_, options.seed};
        // The listeners are already in place, so screens that the factory puts on the stage are
        // traced too. The app is only made here; start() runs it at the first wait.
        app_ = makeApp(services);
    }

    ~Driver() {
        // Screens go before the game that made them.
        engine_.stage().shutDown();
        app_.reset();
    }

    // The result is 0 even when commands failed, since their errors are events in the trace.
    int run(const std::vector<ScriptCommand>& commands) {
        for (const ScriptCommand& command : commands) {
            // Checked before each command, so nothing further runs once the app has asked to close
            // or the script has said quit.
            if (system_.closeRequested() || quit_) break;
            execute(command);
        }
        return 0;
    }

private:
    void error(const ScriptCommand& command, const std::string& message) {
        trace_.emit("error", {{"line", command.line}, {"command", command.name}, {"message", message}});
    }

    // Emits the error itself, so a caller that gets false just returns.
    bool requireStarted(const ScriptCommand& command) {
        if (started_) return true;
        error(command, "the app has not started yet: it starts with the first wait");
        return false;
    }

    void start() {
        started_ = true;
        app_->start();
    }

    // One frame: network results and the store's reports that are due are in before the
    // frame's drain, so a run gives the same trace every time. Every request or download made
    // since the previous frame began (by the script, a timer or a delivered result) is answered at
    // this frame's drain, the earliest made first, whichever answer came back first; only one
    // still running after the platform's 10 s of waiting comes at a later frame.
    void frameTo(TimeMs time) {
        // Real time passes here while the virtual clock stands still, so a slow server does not
        // change the virtual moment at which the script sees its answer.
        curl_.waitUntilIdle(std::chrono::seconds(10));
        sqlite_.settle();
        scheduled_.poll();
        // Has to come after the wait above, which lets the answers arrive, and before the frame
        // below, whose drain delivers what is posted here.
        inOrder_.handOver();
        engine_.frame(time);
    }

    // Advances the virtual clock by `ms`, split into frames. A wait of 0 still starts the app but
    // runs no frame, and a request to close ends the loop before its time.
    void wait(TimeMs ms) {
        if (!started_) start();
        const TimeMs end = engine_.scheduler().now() + ms;
        while (engine_.scheduler().now() < end && !system_.closeRequested()) {
            // Whole milliseconds do not divide evenly into frames, so the remainder is carried to
            // the next one. At 60 frames per second, for example, 1000 / 60 gives 16 with 40 left,
            // 1040 / 60 gives 17 with 20 left and 1020 / 60 gives 17 with nothing left: three
            // frames in exactly 50 ms.
            frameRemainder_ += 1000;
            const TimeMs step = frameRemainder_ / kFramesPerSecond;
            frameRemainder_ %= kFramesPerSecond;
            // The last step is cut short where needed, so that the wait ends exactly at `end` and
            // not at a frame boundary past it.
            frameTo(std::min(end, engine_.scheduler().now() + step));
        }
    }

    // The finger goes down and up at the same virtual moment, with no frame between. Both events
    // carry one id, and the next touch gets a fresh one.
    void touchAt(Vec2 point) {
        Stage& stage = engine_.stage();
        stage.dispatch(TouchEvent{nextTouch_, TouchEvent::Phase::Began, point});
        stage.dispatch(TouchEvent{nextTouch_, TouchEvent::Phase::Ended, point});
        ++nextTouch_;
    }

    void drag(Vec2 from, Vec2 to, TimeMs duration) {
        Stage& stage = engine_.stage();
        // Taken and advanced at once, so the whole gesture keeps one id while the frames in
        // between run.
        const int id = nextTouch_++;
        stage.dispatch(TouchEvent{id, TouchEvent::Phase::Began, from});
        const TimeMs start = engine_.scheduler().now();
        const TimeMs end = start + duration;
        while (engine_.scheduler().now() < end) {
            wait(std::min<TimeMs>(16, end - engine_.scheduler().now()));
            // The share of the way covered, taken from the clock and not from a count of steps. In
            // a drag of 300 ms the first move comes after 16 ms at 16 / 300, about 0.05 of the
            // way; the last one, at 300 ms, has t = 1 and lies on `to`.
            const float t = static_cast<float>(engine_.scheduler().now() - start) / static_cast<float>(duration);
            stage.dispatch(TouchEvent{id, TouchEvent::Phase::Moved, from + (to - from) * t});
        }
        stage.dispatch(TouchEvent{id, TouchEvent::Phase::Ended, to});
    }

    // Returns null only after it has reported why, so callers leave without an error of their own.
    Node* control(const ScriptCommand& command, const std::string& name) {
        std::string why;
        Node* node = engine_.stage().findControl(name, &why);
        if (!node) error(command, why);
        return node;
    }

    void tap(const ScriptCommand& command, const std::string& name) {
        Node* node = control(command, name);
        if (!node) return;
        // A control can be found by name and still not be on display. The touch below is aimed at
        // a point, not at the node, so without this check it could land on something else.
        if (!engine_.stage().isControlOnDisplay(*node)) {
            error(command, name + " is not shown");
            return;
        }
        touchAt(node->contentBounds().centre());
    }

    void pick(const ScriptCommand& command, Node& node, const std::string& name,
              const std::string& value) {
        // Asks for the Pickable interface and not for a particular widget, so any control that
        // implements it can be picked from.
        auto* wheel = dynamic_cast<Pickable*>(&node);
        if (!wheel) return error(command, name + " is not a picker wheel");
        if (!wheel->pick(value)) error(command, "no value " + value + " on " + name);
    }

    void key(const ScriptCommand& command, bool down) {
        const auto event = namedKey(command.argument, down);
        if (!event) {
            error(command, "no key named " + command.argument);
            return;
        }
        pressKey(*event, command.argument == "escape");
    }

    // `desktopDefault`: the key is the desktop's Escape, whose default treatment, where no
    // handler takes it, is the shown screen's own back action, as in a window.
    void pressKey(const KeyEvent& event, bool desktopDefault = false) {
        const bool handled = engine_.stage().dispatch(event);
        // The default treatment belongs to the release of an unhandled Back. Acting on the press
        // as well would go back twice for one key stroke.
        if (handled || event.key != Key::Back || event.down) return;
        system_.defaultBackAction();
        if (desktopDefault) engine_.stage().runShownBackAction();
    }

    // login-dialog confirm | refuse | leave-open | no-browser | as NAME: how the player answers
    // the social log-in page from now on; a page left open is answered at once.
    void loginDialog(const ScriptCommand& command) {
        using Answer = ScriptedLogInPage::Answer;
        static const std::pair<std::string_view, Answer> kAnswers[] = {
            {"confirm", Answer::Confirm},
            {"refuse", Answer::Refuse},
            {"leave-open", Answer::LeaveOpen},
            {"no-browser", Answer::NoBrowser},
        };
        const std::string& argument = command.argument;
        // rfind with position 0 tests only for the prefix. The name must not be empty: "as ab" has
        // 5 characters and signs in as "ab", while "as " alone has 3 and ends in the error below.
        if (argument.rfind("as ", 0) == 0 && argument.size() > 3) {
            return logInPage_.answerWith(Answer::SignInAs, scriptText(argument.substr(3)));
        }
        for (const auto& [word, answer] : kAnswers) {
            if (argument == word) return logInPage_.answerWith(answer);
        }
        error(command, "login-dialog confirm, refuse, leave-open, no-browser or as NAME");
    }

    // drop FILE: the file dragged onto the window and let go, as the desktop's file manager
    // does it; the trace says whether the screen in front took it.
    void dropFile(const ScriptCommand& command) {
        if (command.argument.empty()) return error(command, "drop FILE");
        const bool taken = engine_.stage().dispatchFileDrop(std::filesystem::path(command.argument));
        trace_.emit("drop", {{"file", command.argument}, {"taken", taken}});
    }

    // One long chain in which the order matters: branches above the requireStarted test also work
    // before the app runs, and those below it need a running app. An unknown command given before
    // the start is therefore reported as "not started yet".
    void execute(const ScriptCommand& command) {
        const std::string& name = command.name;
        const std::string& argument = command.argument;
        Stage& stage = engine_.stage();
        if (name == "wait") {
            try {
                wait(std::stoll(argument));
            } catch (const std::exception&) {
                error(command, "wait takes a number of milliseconds");
            }
        } else if (name == "quit") {
            quit_ = true;
        } else if (name == "net") {
            if (argument != "on" && argument != "off") return error(command, "net on or net off");
            // The switch must be set first, because networkSwitched() reads it from http_ to
            // decide whether watches start or stop.
            http_.setNetworkOn(argument == "on");
            reachability_.networkSwitched();
        } else if (name == "pref") {
            // The first space ends the key, so the JSON after it may hold spaces itself: in `pref
            // names ["a", "b"]` the key is "names" and the rest is the list.
            const std::size_t space = argument.find(' ');
            // With exceptions turned off, bad or missing JSON gives a discarded value, which
            // prefValueFromJson refuses, so such input ends in the usage error below.
            const auto json = nlohmann::json::parse(
                space == std::string::npos ? std::string() : argument.substr(space + 1), nullptr, false);
            const auto value = prefValueFromJson(json);
            if (space == std::string::npos || !value) {
                return error(command, "pref KEY VALUE, with VALUE as JSON: 3, true, \"text\", [\"a\"]");
            }
            prefs_.save(argument.substr(0, space), *value);
        } else if (name == "login-dialog") {
            loginDialog(command);
        } else if (name == "prefs") {
            Json values = Json::object();
            for (const auto& [key, value] : prefs_.snapshot()) values[key] = toJson(value);
            trace_.emit("prefs", {{"values", values}});
        } else if (!requireStarted(command)) {
            return;
        } else if (name == "tap") {
            tap(command, argument);
        } else if (name == "tap-at") {
            float x = 0;
            float y = 0;
            // sscanf returns how many numbers it read. These are content coordinates, passed on as
            // they are, whereas `click` takes pixels of the screen.
            if (std::sscanf(argument.c_str(), "%f %f", &x, &y) != 2) return error(command, "tap-at X Y");
            touchAt({x, y});
        } else if (name == "click") {
            // A mouse click at a point of the screen, in pixels, mapped as a window maps it.
            float x = 0;
            float y = 0;
            if (std::sscanf(argument.c_str(), "%f %f", &x, &y) != 2) return error(command, "click X Y");
            touchAt(stage.layout().toContent({x, y}));
        } else if (name == "drag") {
            // drag X1 Y1 X2 Y2 [MS]: a finger moved in a straight line, frame by frame.
            float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            long long ms = 300;
            // The time is optional: with four numbers read, `ms` keeps its 300.
            const int read = std::sscanf(argument.c_str(), "%f %f %f %f %lld", &x1, &y1, &x2, &y2, &ms);
            if (read < 4) return error(command, "drag X1 Y1 X2 Y2 [MS]");
            // At least 1 ms, so that drag() runs its loop and sends a move before the finger is
            // lifted.
            drag({x1, y1}, {x2, y2}, std::max(ms, 1LL));
        } else if (name == "wheel") {
            float x = 0, y = 0, dy = 0;
            if (std::sscanf(argument.c_str(), "%f %f %f", &x, &y, &dy) != 3) return error(command, "wheel X Y DY");
            stage.dispatch(WheelEvent{{x, y}, {0, dy}});
        } else if (name == "tap-correct" || name == "tap-wrong") {
            Screen* screen = stage.current();
            // The command's own name is the question put to the screen, and the answer is the name
            // of a control. The tap then passes the same checks as a scripted `tap`.
            const auto target = screen ? screen->automationQuery(name) : std::nullopt;
            if (!target) return error(command, "no answer to tap on this screen");
            tap(command, *target);
        } else if (name == "back" || name == "escape") {
            // A full key stroke, press then release: a handler may act on either, and the default
            // action follows the release.
            pressKey(KeyEvent{Key::Back, true}, name == "escape");
            pressKey(KeyEvent{Key::Back, false}, name == "escape");
        } else if (name == "key-down" || name == "key-up") {
            key(command, name == "key-down");
        } else if (name == "type") {
            if (!stage.focus()) return error(command, "no field has the keyboard focus");
            const std::string text = scriptText(argument);
            for (std::size_t i = 0; i < text.size();) {
                // Finds the end of one UTF-8 character, so that a field gets whole characters, one
                // at a time as from a keyboard. Bytes of the form 10xxxxxx continue a character:
                // for C3 A9, A9 & C0 is 80, so both bytes go out together.
                std::size_t next = i + 1;
                while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
                stage.dispatchTextInput(std::string_view(text).substr(i, next - i));
                i = next;
            }
        } else if (name == "submit") {
            if (!stage.focus()) return error(command, "no field has the keyboard focus");
            pressKey(KeyEvent{Key::Return, true});
            pressKey(KeyEvent{Key::Return, false});
        } else if (name == "alert") {
            if (!stage.alerts().isOpen()) return error(command, "no alert is shown");
            if (!stage.alerts().press(scriptText(argument))) {
                return error(command, "the alert in front has no button " + argument);
            }
        } else if (name == "pick") {
            // The control's name ends at the first space; the value is the whole rest and may
            // contain spaces.
            const std::size_t space = argument.find(' ');
            if (space == std::string::npos) return error(command, "pick NAME VALUE");
            Node* node = control(command, argument.substr(0, space));
            if (!node) return;
            pick(command, *node, argument.substr(0, space), scriptText(argument.substr(space + 1)));
        } else if (name == "suspend") {
            stage.appSuspended.emit();
        } else if (name == "resume") {
            stage.appResumed.emit();
        } else if (name == "get") {
            Node* node = control(command, argument);
            if (!node) return;
            // Bounds are in content units, so the corner goes through the layout and the size is
            // multiplied by its scale to give pixels: at scale 2, a width of 100 is traced as 200.
            // The control need not be on display, since "visible" reports that.
            const Rect bounds = node->contentBounds();
            const Vec2 corner = stage.layout().toScreen({bounds.x, bounds.y});
            const float scale = stage.layout().scale();
            trace_.emit("get", {{"name", argument},
                                {"text", node->controlText()},
                                {"visible", stage.isControlOnDisplay(*node)},
                                {"enabled", node->isEnabledInTree()},
                                {"drawn", {corner.x, corner.y, bounds.width * scale, bounds.height * scale}}});
        } else if (name == "drop") {
            dropFile(command);
        } else if (name == "shot") {
            // Made at the first shot, so a script without shots sets up no renderer. The picture
            // size stays that of the layout at this moment.
            if (!camera_) camera_ = std::make_unique<Camera>(resources_, stage.layout());
            if (!camera_->shoot(engine_, argument)) error(command, "could not write " + argument);
        } else {
            error(command, "no command " + name);
        }
    }

    // The order of these members is the order of construction, and the reverse is that of
    // destruction. Services hold references to ones declared above them, so a new member belongs
    // below what it uses and above what uses it.
    Trace trace_;
    TraceConsole console_;
    SdlResources resources_;
    Engine engine_;
    Files files_;
    SqlitePreferenceStore sqlite_;
    TracingPreferenceStore prefs_;
    HeadlessAudio audio_;
    HeadlessSystem system_;
    TaskQueue networkArrivals_;  // only the real client posts here; drained by `inOrder_`
    CurlHttp curl_;
    InOrderHttp inOrder_;
    TracingHttp http_;
    SwitchedHttp switched_;  // under the social network and the leaderboard, which trace their own
    ScriptedLogInPage logInPage_;
    HttpSocialNetwork socialClient_;
    TracingSocialNetwork social_;
    // Probes go straight out while the network is on; the tracing watch stops them while it is off.
    ProbingReachability probing_;
    TracingReachability reachability_;
    SignedLeaderboard leaderboardClient_;
    TracingLeaderboard leaderboard_;
    // The wall clock in seconds, read once at construction. Virtual time is added to it for the
    // notifications, so a wait of 5000 ms moves their clock on by 5 seconds, however long the run
    // really takes.
    std::int64_t epoch_;
    ScheduledNotifications scheduled_;
    TracingNotifications notifications_;
    HouseAdverts house_;
    TracingAdverts adverts_;
    StageTrace stageTrace_;
    std::unique_ptr<Camera> camera_;
    std::unique_ptr<App> app_;
    bool started_ = false;
    bool quit_ = false;
    int nextTouch_ = 1;
    // What the frame division left over, always below kFramesPerSecond; it is kept between waits,
    // so rounding does not add up over many short ones.
    TimeMs frameRemainder_ = 0;
};

}  // namespace

int runHeadless(const HeadlessOptions& options, const AppFactory& makeApp) {
    // Read before the Driver exists, so an unreadable script opens no database and starts no
    // trace; that is why the message goes to standard error.
    const auto script = readFile(options.script);
    if (!script) {
        std::fprintf(stderr, "brainlure: cannot read the script %s\n", options.script.c_str());
        return 1;
    }
    // No window and no sound device: SDL only decodes pictures and draws shots.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // Made after the hint is set, because SDL reads the scale quality when it creates a texture.
    Driver driver(options, makeApp);
    return driver.run(parseScript(*script));
}

}  // namespace brainlure
