#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display/Node.h"
#include "engine/input/Input.h"
#include "engine/stage/Alerts.h"
#include "engine/stage/BackKeySlot.h"
#include "engine/stage/Layout.h"
#include "engine/stage/Screen.h"
#include "engine/time/Signal.h"

namespace brainlure {

// How a screen change looks. Slide left: the new screen comes in from the right; slide right:
// from the left; from bottom: it rises from the bottom edge; slide down: the overlay shown
// leaves through the bottom edge; cross-fade: the old fades out as the new fades in.
enum class Effect { None, SlideLeft, SlideRight, FromBottom, SlideDown, CrossFade };

// A node that takes keyboard input while it holds the focus (text fields).
class KeyboardTarget {
public:
    virtual ~KeyboardTarget() = default;
    virtual void focusChanged(bool focused) = 0;
    virtual bool onKey(const KeyEvent& event) = 0;
    virtual void onTextInput(std::string_view utf8) = 0;
    // IME composition in progress (not yet committed text).
    virtual void onComposition(std::string_view /*utf8*/) {}
    // Where the field sits, in content units, so the platform can place an IME window.
    virtual Rect inputArea() const = 0;
};

// What the stage tells about screens (the automation trace listens).
class StageListener {
public:
    enum class Action { Built, Shown, Hidden, Discarded };
    virtual ~StageListener() = default;
    virtual void screenEvent(const std::string& name, ScreenKind kind, Action action) = 0;
};

// The screens of the game: full screens registered by name, built the first time they are
// shown and kept until discarded; overlays built afresh at every opening and discarded when
// they close; the alert boxes over all of them; and the one back-key slot.
class Stage final : private NodeWatcher {
public:
    using Factory = std::function<std::unique_ptr<Screen>()>;

    Stage(const UiContext& context, Layout layout);
    ~Stage() override;
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    void registerScreen(std::string name, ScreenKind kind, Factory factory);
    bool isRegistered(std::string_view name) const;

    // Shows a full screen, building it first if it is not built (in this very call, so its
    // build runs in the frame in which its transition begins). A transition still running is
    // brought to its end first.
    void goTo(std::string_view name, Effect effect = Effect::None, TimeMs duration = 0);
    // Builds the overlay afresh and shows it over the full screen; while it is open only it
    // takes touches.
    void showOverlay(std::string_view name, Effect effect = Effect::FromBottom,
                     TimeMs duration = 300);
    // Hides the overlay shown; it is discarded when its transition ends.
    void hideOverlay(Effect effect = Effect::SlideDown, TimeMs duration = 300);
    // Discards a screen by name (nothing if it is not built, and never the screen shown). Safe
    // from inside the screen's own handlers: it is destroyed at the end of the frame.
    void discard(std::string_view name);
    // Discards every full screen except the one shown.
    void discardAllExceptCurrent();
    // Destroys every screen, overlay, advert and alert at once, with no events; the platform
    // calls it before the game that made the screens goes away.
    void shutDown();

    Screen* current() const { return current_; }
    Screen* overlay() const { return overlay_.get(); }
    Screen* findBuilt(std::string_view name) const;
    bool isBuilt(std::string_view name) const { return findBuilt(name) != nullptr; }
    std::vector<std::string> builtScreens() const;
    bool isTransitioning() const { return fullTransition_ || overlayTransition_; }
    // True for the full screen shown and for the overlay open.
    bool isOnDisplay(const Screen* screen) const;

    // The hardware back key's handler (the name is the one the whole game knows it by).
    BackKeySlot onPhysicalButoonPress;
    // The desktop's default treatment of a back key that no handler took: the own back action
    // of the overlay open, or else of the full screen shown, where it has one that steps back
    // within the game (the home screen's leaves the game, so there nothing happens). Nothing
    // either while an alert is open or a transition runs. Returns whether an action ran.
    bool runShownBackAction();

    Alerts& alerts() { return alerts_; }
    const Layout& layout() const { return layout_; }
    void setLayout(Layout layout);
    const UiContext& context() const { return context_; }

    // The advert layer, between the overlays and the alerts; its content is known to the
    // automation driver as the screen "Ads".
    Group& advertLayer() { return *advertLayer_; }

    // The app going to the background and coming back.
    Signal<> appSuspended;
    Signal<> appResumed;

    // --- keyboard focus: one field at a time
    void setFocus(KeyboardTarget* target);
    void dropFocus() { setFocus(nullptr); }
    KeyboardTarget* focus() const { return focus_; }
    // The platform starts and stops text input (and the on-screen keyboard) through this.
    std::function<void(bool active, Rect area)> onTextInputChanged;

    // --- input from the platform; each returns whether the game took the event
    bool dispatch(const TouchEvent& event);
    bool dispatch(const WheelEvent& event);
    bool dispatch(const KeyEvent& event);
    void dispatchTextInput(std::string_view utf8);
    // A file dropped on the window goes to the overlay open, else to the full screen shown;
    // nothing takes it while an alert shows or a transition runs.
    bool dispatchFileDrop(const std::filesystem::path& file);
    void dispatchComposition(std::string_view utf8);

    // --- the frame loop
    // Moves transitions on and ticks the nodes of the screens in view.
    void update();
    // Frees what was discarded or removed during the frame.
    void endFrame();
    void draw(Painter& painter) const;

    // --- automation
    // Finds a control by "Screen.control"; nullptr (and the reason in `why`) when it is not
    // built.
    Node* findControl(std::string_view qualifiedName, std::string* why = nullptr) const;
    // Whether the control is in view: shown in its tree, on a screen in view, with its centre
    // inside the visible area and inside every clipping group around it; enabled or not.
    bool isControlOnDisplay(const Node& node) const;
    Screen* screenOf(const Node& node) const;

    void setListener(StageListener* listener) { listener_ = listener; }
    void setAlertListener(AlertListener* listener) { alerts_.setListener(listener); }

private:
    struct Registration {
        ScreenKind kind;
        Factory factory;
    };
    struct Transition {
        Effect effect = Effect::None;
        TimeMs start = 0;
        TimeMs duration = 0;
        Group* incoming = nullptr;
        Group* outgoing = nullptr;
        std::string outgoingName;
        std::unique_ptr<Group> outgoingKeptAlive;  // the root of a screen discarded mid-way
    };
    struct TouchTrack {
        Node* owner = nullptr;
        std::vector<Node*> observers;  // innermost first
    };

    void nodeDestroyed(Node* node) override;

    std::unique_ptr<Screen> create(std::string_view name, ScreenKind expected);
    void notify(const Screen& screen, StageListener::Action action);
    void hide(Screen& screen);
    void finishFullTransition();
    void finishOverlayTransition();
    Transition makeTransition(Effect effect, TimeMs duration, Group* incoming, Screen* outgoing) const;
    void applyTransition(const Transition& transition, float progress) const;
    void bury(std::unique_ptr<Screen> screen);
    void closeOverlayNow();
    bool inputBlocked() const;
    std::vector<Group*> inputLayers() const;
    static std::vector<Node*> observersOf(Node* node);

    UiContext context_;
    Layout layout_;
    Graveyard graveyard_;
    std::map<std::string, Registration, std::less<>> registry_;
    std::map<std::string, std::unique_ptr<Screen>, std::less<>> built_;
    Screen* current_ = nullptr;
    std::unique_ptr<Screen> overlay_;
    std::unique_ptr<Screen> closingOverlay_;
    std::optional<Transition> fullTransition_;
    std::optional<Transition> overlayTransition_;
    std::vector<std::unique_ptr<Screen>> deadScreens_;
    std::unique_ptr<Group> advertLayer_;
    std::unique_ptr<Group> alertLayer_;
    Alerts alerts_;
    std::map<int, TouchTrack> touches_;
    KeyboardTarget* focus_ = nullptr;
    Node* focusNode_ = nullptr;
    StageListener* listener_ = nullptr;
};

}  // namespace brainlure
