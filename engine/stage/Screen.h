#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/anim/Animator.h"
#include "engine/display/Node.h"
#include "engine/input/Input.h"
#include "engine/time/Handle.h"
#include "engine/time/Scheduler.h"

namespace brainlure {

class Layout;
class Stage;

enum class ScreenKind { Full, Overlay };

// Whether a screen's back action steps back within the game or leaves it.
enum class BackStep { WithinTheGame, LeavesTheGame };

// One screen of the game. The stage constructs it and calls build() the first time it is shown
// (for an overlay: every time it opens); build() creates every element in root() and starts
// whatever the screen runs. Timers, frame callbacks and tweens kept in scope() stop when the
// screen is discarded.
class Screen {
public:
    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    virtual ~Screen();

    virtual void build() = 0;
    // Each time the screen becomes the one shown, right after its build the first time.
    virtual void shown() {}
    // Each time another screen has taken its place (when the transition has ended).
    virtual void hidden() {}
    // Keys that no focused field took, while this screen is in front.
    virtual bool onKey(const KeyEvent&) { return false; }
    // A file dropped on the window while this screen is in front; whether it took it.
    virtual bool onFileDropped(const std::filesystem::path& /*file*/) { return false; }
    // Answers the automation driver's questions that need the screen's knowledge (which answer
    // button holds the correct answer, say); nothing by default.
    virtual std::optional<std::string> automationQuery(std::string_view /*question*/) const {
        return std::nullopt;
    }

    const std::string& name() const { return name_; }
    ScreenKind kind() const { return kind_; }
    Group& root() { return *root_; }
    const Group& root() const { return *root_; }
    Scope& scope() { return scope_; }

protected:
    Stage& stage() const { return *stage_; }
    const Layout& layout() const;
    Scheduler& scheduler() const;
    Animator& animator() const;

    // Installs this screen's back action in the stage's one back-key slot (forgotten if the
    // screen is discarded before the key is pressed). An action that steps back within the
    // game is also kept as the screen's own, for the desktop's default treatment of a back key
    // that no handler takes (Stage::runShownBackAction).
    void installBackHandler(std::function<void()> action, BackStep step = BackStep::WithinTheGame);

    // Conveniences that keep the handle in scope(), so it stops with the screen.
    void after(TimeMs delay, std::function<void()> action);
    void everyFrame(std::function<void()> callback);
    void tween(Node& node, TweenTarget target, TimeMs duration, Easing easing = Easing::OutQuad,
               std::function<void()> onComplete = {});

private:
    friend class Stage;
    std::string name_;
    ScreenKind kind_ = ScreenKind::Full;
    Stage* stage_ = nullptr;
    std::unique_ptr<Group> root_;
    Scope scope_;
    std::function<void()> ownBackAction_;
};

}  // namespace brainlure
