/*
 * Forwards a screen's requests to its stage and keeps the handles of what it starts in the scope.
 * Stage::create() sets stage_ after construction, so these calls work from build() on, not in a
 * constructor.
 */
#include "engine/stage/Screen.h"

#include "engine/stage/Stage.h"

namespace brainlure {

Screen::~Screen() = default;

const Layout& Screen::layout() const { return stage_->layout(); }
Scheduler& Screen::scheduler() const { return *stage_->context().scheduler; }
Animator& Screen::animator() const { return *stage_->context().animator; }

void Screen::installBackHandler(std::function<void()> action, BackStep step) {
    // Copied before the move below. An action that leaves the game does not replace an own action
    // kept earlier.
    if (step == BackStep::WithinTheGame) ownBackAction_ = action;
    stage_->onPhysicalButoonPress.install(std::move(action), this);
}

void Screen::after(TimeMs delay, std::function<void()> action) {
    scope_.keep(scheduler().after(delay, std::move(action)));
}

void Screen::everyFrame(std::function<void()> callback) {
    scope_.keep(scheduler().everyFrame(std::move(callback)));
}

void Screen::tween(Node& node, TweenTarget target, TimeMs duration, Easing easing,
                   std::function<void()> onComplete) {
    scope_.keep(animator().to(node, target, duration, easing, std::move(onComplete)));
}

}  // namespace brainlure
