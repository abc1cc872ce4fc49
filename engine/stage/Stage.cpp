/*
 * Runs the screens: it creates them by name from a registry, keeps full screens built for reuse,
 * and holds at most one open overlay above the current one. goTo(), showOverlay() and
 * hideOverlay() change the state at once and leave a Transition behind, which update() moves on by
 * the scheduler's clock until it finishes. Input goes to the alerts first, then to the adverts and
 * the front screen. Screens that go away pass through bury() and are destroyed in endFrame(), so a
 * handler may close the screen it belongs to.
 */
#include "engine/stage/Stage.h"

#include <algorithm>
#include <stdexcept>

#include "engine/anim/Animator.h"

namespace brainlure {
namespace {

std::unique_ptr<Group> makeLayer() {
    auto layer = std::make_unique<Group>();
    layer->anchor = {0, 0};
    return layer;
}

// Undoes whatever a transition did to a root. A full screen is reused later, so it must not keep
// an offset or a faded opacity.
void resetPlacement(Group& root) {
    root.position = {0, 0};
    root.opacity = 1;
}

}  // namespace

// The context is the stage's own copy, completed here before the two layers are attached with it.
// The alerts hold references to their layer and to layout_, so both must be constructed before
// alerts_, and a new layout must be assigned into the same object.
Stage::Stage(const UiContext& context, Layout layout)
    : context_(context),
      layout_(std::move(layout)),
      advertLayer_(makeLayer()),
      alertLayer_(makeLayer()),
      alerts_(*alertLayer_, layout_) {
    context_.stage = this;
    context_.graveyard = &graveyard_;
    context_.watcher = this;
    advertLayer_->attach(nullptr, context_);
    alertLayer_->attach(nullptr, context_);
}

Stage::~Stage() {
    // Tear down while every member is still alive: destroying nodes reports to this stage.
    shutDown();
    advertLayer_.reset();
    alertLayer_.reset();
    graveyard_.clear();
}

void Stage::registerScreen(std::string name, ScreenKind kind, Factory factory) {
    // Registering a name again replaces its kind and factory; a screen already built under that
    // name stays as it is.
    registry_[std::move(name)] = Registration{kind, std::move(factory)};
}

bool Stage::isRegistered(std::string_view name) const { return registry_.contains(name); }

// Throws std::logic_error for an unknown name or the wrong kind, before the factory runs. The
// name, stage and root are filled in after the factory returns, so a screen's constructor cannot
// use them. The caller has to store the screen and call build().
std::unique_ptr<Screen> Stage::create(std::string_view name, ScreenKind expected) {
    const auto it = registry_.find(name);
    if (it == registry_.end()) throw std::logic_error("no screen named " + std::string(name));
    if (it->second.kind != expected) {
        throw std::logic_error(std::string(name) + (expected == ScreenKind::Full
                                                        ? " is an overlay, not a full screen"
                                                        : " is a full screen, not an overlay"));
    }
    auto screen = it->second.factory();
    screen->name_ = std::string(name);
    screen->kind_ = expected;
    screen->stage_ = this;
    screen->root_ = makeLayer();
    screen->root_->attach(nullptr, context_);
    return screen;
}

void Stage::notify(const Screen& screen, StageListener::Action action) {
    if (listener_) listener_->screenEvent(screen.name(), screen.kind(), action);
}

void Stage::hide(Screen& screen) {
    notify(screen, StageListener::Action::Hidden);
    screen.hidden();
}

// Looks among full screens only; overlays are never put in built_.
Screen* Stage::findBuilt(std::string_view name) const {
    const auto it = built_.find(name);
    return it == built_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Stage::builtScreens() const {
    std::vector<std::string> names;
    for (const auto& [name, screen] : built_) names.push_back(name);
    return names;
}

// A screen on its way out does not count, although it is still drawn until its transition ends.
bool Stage::isOnDisplay(const Screen* screen) const {
    return screen && (screen == current_ || screen == overlay_.get());
}

void Stage::goTo(std::string_view name, Effect effect, TimeMs duration) {
    // A transition still running is completed first, so its outgoing screen gets hidden() and its
    // normal place back before it may be chosen as the new target.
    finishFullTransition();
    Screen* previous = current_;
    Screen* target = findBuilt(name);
    const bool fresh = target == nullptr;
    if (fresh) {
        auto screen = create(name, ScreenKind::Full);
        target = screen.get();
        built_.emplace(std::string(name), std::move(screen));
    }
    // Going to the screen already shown does no more than finish a running transition.
    if (target == previous) return;

    // Set before build() and shown(), so that either may call goTo() itself; the comparisons with
    // target afterwards notice that and stop.
    current_ = target;
    if (fresh) {
        notify(*target, StageListener::Action::Built);
        target->build();
        // The build went on to another screen (the start-up screen hands over at once).
        if (current_ != target) return;
    }
    notify(*target, StageListener::Action::Shown);
    target->shown();
    if (current_ != target) return;

    if (!previous) return;
    if (effect == Effect::None || duration <= 0) {
        hide(*previous);
        return;
    }
    // hidden() for the previous screen waits until this transition finishes.
    fullTransition_ = makeTransition(effect, duration, &target->root(), previous);
    // Puts both screens at their starting places now, so that a frame drawn before the next
    // update() does not show the new screen already in its final place.
    applyTransition(*fullTransition_, 0);
}

void Stage::showOverlay(std::string_view name, Effect effect, TimeMs duration) {
    finishOverlayTransition();
    // A second overlay replaces the first without a transition.
    if (overlay_) closeOverlayNow();
    overlay_ = create(name, ScreenKind::Overlay);
    Screen* raw = overlay_.get();
    notify(*raw, StageListener::Action::Built);
    raw->build();
    // The build may have closed or replaced this overlay. A closed one is kept until endFrame() at
    // the earliest, so its address cannot belong to the new overlay and comparing pointers is
    // enough.
    if (overlay_.get() != raw) return;
    notify(*raw, StageListener::Action::Shown);
    raw->shown();
    if (overlay_.get() != raw || effect == Effect::None || duration <= 0) return;
    overlayTransition_ = makeTransition(effect, duration, &raw->root(), nullptr);
    applyTransition(*overlayTransition_, 0);
}

void Stage::hideOverlay(Effect effect, TimeMs duration) {
    if (!overlay_) return;
    // An overlay that is still closing must be buried before closingOverlay_ is overwritten.
    finishOverlayTransition();
    // From here on overlay_ is empty: input goes to the screen beneath once the transition ends,
    // and another overlay can open. The closing one is kept only to be drawn and ticked.
    closingOverlay_ = std::move(overlay_);
    // Its timers and tweens stop at the start of the closing transition, not at its end.
    closingOverlay_->scope_.clear();
    hide(*closingOverlay_);
    if (effect == Effect::None || duration <= 0) {
        notify(*closingOverlay_, StageListener::Action::Discarded);
        bury(std::move(closingOverlay_));
        return;
    }
    overlayTransition_ = makeTransition(effect, duration, nullptr, closingOverlay_.get());
    applyTransition(*overlayTransition_, 0);
}

Stage::Transition Stage::makeTransition(Effect effect, TimeMs duration, Group* incoming,
                                        Screen* outgoing) const {
    Transition transition;
    transition.effect = effect;
    transition.start = context_.scheduler->now();
    transition.duration = duration;
    transition.incoming = incoming;
    if (outgoing) {
        transition.outgoing = &outgoing->root();
        // The name lets finishFullTransition() look the screen up again instead of relying on a
        // pointer to it.
        transition.outgoingName = outgoing->name();
    }
    return transition;
}

void Stage::closeOverlayNow() {
    if (!overlay_) return;
    overlay_->scope_.clear();
    hide(*overlay_);
    notify(*overlay_, StageListener::Action::Discarded);
    bury(std::move(overlay_));
}

// An open overlay closes at once, and one already closing has its transition cut short. A built
// full screen is removed, but the current one is left alone, as is an unknown name.
void Stage::discard(std::string_view name) {
    if (overlay_ && overlay_->name() == name) {
        // The opening transition points at the root about to be buried, so it has to go first.
        if (overlayTransition_ && overlayTransition_->incoming == &overlay_->root()) {
            overlayTransition_.reset();
        }
        closeOverlayNow();
        return;
    }
    if (closingOverlay_ && closingOverlay_->name() == name) {
        finishOverlayTransition();
        return;
    }
    const auto it = built_.find(name);
    if (it == built_.end() || it->second.get() == current_) return;

    // Taken out of built_ before the listener hears of it, so a lookup from there no longer finds
    // the screen.
    std::unique_ptr<Screen> screen = std::move(it->second);
    built_.erase(it);
    screen->scope_.clear();
    notify(*screen, StageListener::Action::Discarded);
    if (fullTransition_ && fullTransition_->outgoing == &screen->root()) {
        // Still sliding or fading out: its picture stays until the transition ends.
        fullTransition_->outgoingKeptAlive = std::move(screen->root_);
        // The name may soon belong to a newly built screen, which must not be taken for this one.
        fullTransition_->outgoingName.clear();
    }
    bury(std::move(screen));
}

void Stage::discardAllExceptCurrent() {
    // Walks a copy of the names, because discard() erases from built_.
    for (const std::string& name : builtScreens()) {
        if (findBuilt(name) != current_) discard(name);
    }
}

void Stage::shutDown() {
    // Touches and focus are forgotten before any node is destroyed, so nodeDestroyed() finds
    // nothing to update and does not report a change of text input. Screens get neither hidden()
    // nor a listener event here.
    touches_.clear();
    focus_ = nullptr;
    focusNode_ = nullptr;
    fullTransition_.reset();
    overlayTransition_.reset();
    overlay_.reset();
    closingOverlay_.reset();
    current_ = nullptr;
    built_.clear();
    deadScreens_.clear();
    advertLayer_->removeAll();
    alerts_.clear();
    graveyard_.clear();
}

void Stage::bury(std::unique_ptr<Screen> screen) {
    // A handler of a screen that is gone must never run.
    onPhysicalButoonPress.forget(screen.get());
    if (focusNode_) {
        // Focus is dropped if the focused node's topmost parent is this screen's root. The root is
        // null when discard() has handed it to a transition.
        const Node* top = focusNode_;
        while (top->parent()) top = top->parent();
        if (screen->root_ && top == screen->root_.get()) dropFocus();
    }
    // Not destroyed yet, since the call that closed the screen may have come from one of its own
    // handlers.
    deadScreens_.push_back(std::move(screen));
}

void Stage::applyTransition(const Transition& transition, float progress) const {
    // Progress runs from 0 up to, but not including, 1; the final placement comes from
    // resetPlacement(). A quarter of the way the eased value is 0.125, so SlideLeft on a width of
    // 640 has the incoming root at 560 and the outgoing one at -80.
    const float e = ease(Easing::InOutQuad, progress);
    const float width = layout_.visibleWidth();
    const float height = layout_.visibleHeight();
    Group* in = transition.incoming;
    Group* out = transition.outgoingKeptAlive ? transition.outgoingKeptAlive.get()
                                              : transition.outgoing;
    switch (transition.effect) {
        case Effect::SlideLeft:
            if (in) in->position.x = width * (1 - e);
            if (out) out->position.x = -width * e;
            break;
        case Effect::SlideRight:
            if (in) in->position.x = -width * (1 - e);
            if (out) out->position.x = width * e;
            break;
        case Effect::FromBottom:
            if (in) in->position.y = height * (1 - e);
            break;
        case Effect::SlideDown:
            if (out) out->position.y = height * e;
            break;
        case Effect::CrossFade:
            if (in) in->opacity = e;
            if (out) out->opacity = 1 - e;
            break;
        case Effect::None:
            break;
    }
}

void Stage::finishFullTransition() {
    if (!fullTransition_) return;
    // Moved out and reset before hide() is called, so that a hidden() which starts another
    // transition does not finish this one twice.
    Transition transition = std::move(*fullTransition_);
    fullTransition_.reset();
    if (transition.incoming) resetPlacement(*transition.incoming);
    if (transition.outgoing && !transition.outgoingKeptAlive) {
        resetPlacement(*transition.outgoing);
        if (Screen* outgoing = findBuilt(transition.outgoingName)) hide(*outgoing);
    }
    if (transition.outgoingKeptAlive) {
        // The screen was discarded on its way out, so only its picture is left to dispose of.
        graveyard_.bury(std::move(transition.outgoingKeptAlive));
    }
}

void Stage::finishOverlayTransition() {
    if (!overlayTransition_) return;
    Transition transition = std::move(*overlayTransition_);
    overlayTransition_.reset();
    if (transition.incoming) resetPlacement(*transition.incoming);
    // An outgoing root here means a closing overlay. It got hidden() when it began to close, so
    // only the discarding remains.
    if (transition.outgoing && closingOverlay_) {
        notify(*closingOverlay_, StageListener::Action::Discarded);
        bury(std::move(closingOverlay_));
    }
}

void Stage::update() {
    const TimeMs now = context_.scheduler->now();
    auto progressOf = [now](const Transition& t) {
        // A transition of 300 ms is at 0.5 after 150 ms. The lower bound of 1 keeps the division
        // from meeting zero.
        return static_cast<float>(now - t.start) / static_cast<float>(std::max<TimeMs>(t.duration, 1));
    };
    if (fullTransition_) {
        const float p = progressOf(*fullTransition_);
        if (p >= 1) {
            finishFullTransition();
        } else {
            applyTransition(*fullTransition_, p);
        }
    }
    if (overlayTransition_) {
        const float p = progressOf(*overlayTransition_);
        if (p >= 1) {
            finishOverlayTransition();
        } else {
            applyTransition(*overlayTransition_, p);
        }
    }
    // The outgoing screen goes on animating while it leaves, unless it was discarded; then its
    // picture is drawn but no longer ticked.
    if (fullTransition_ && fullTransition_->outgoing && !fullTransition_->outgoingKeptAlive) {
        fullTransition_->outgoing->tick(now);
    }
    if (current_) current_->root().tick(now);
    if (closingOverlay_) closingOverlay_->root().tick(now);
    if (overlay_) overlay_->root().tick(now);
    advertLayer_->tick(now);
    alertLayer_->tick(now);
}

// To be called when no handler of a buried screen or node is still running, because this destroys
// them.
void Stage::endFrame() {
    deadScreens_.clear();
    graveyard_.clear();
}

void Stage::draw(Painter& painter) const {
    const Transform identity;
    // Drawn from back to front: the outgoing screen, the current one, the overlays, the adverts,
    // and the alerts on top.
    if (fullTransition_) {
        const Group* out = fullTransition_->outgoingKeptAlive
                               ? fullTransition_->outgoingKeptAlive.get()
                               : fullTransition_->outgoing;
        if (out) out->render(painter, identity, 1);
    }
    if (current_) current_->root().render(painter, identity, 1);
    if (closingOverlay_) closingOverlay_->root().render(painter, identity, 1);
    if (overlay_) overlay_->root().render(painter, identity, 1);
    advertLayer_->render(painter, identity, 1);
    alertLayer_->render(painter, identity, 1);
}

void Stage::setLayout(Layout layout) {
    // Only the alert on display is built again; screens keep the elements they were built with.
    layout_ = std::move(layout);
    alerts_.relayout();
}

// --- input

bool Stage::inputBlocked() const { return isTransitioning(); }

std::vector<Group*> Stage::inputLayers() const {
    // An open alert is the only layer that gets input. Otherwise the adverts come before the front
    // screen, as they are drawn above it, and an open overlay shuts out the screen beneath.
    if (alerts_.isOpen()) return {alertLayer_.get()};
    std::vector<Group*> layers{advertLayer_.get()};
    if (overlay_) {
        layers.push_back(&overlay_->root());
    } else if (current_) {
        layers.push_back(&current_->root());
    }
    return layers;
}

std::vector<Node*> Stage::observersOf(Node* node) {
    std::vector<Node*> observers;
    // Nearest parent first, so the innermost observer gets the first chance to take a touch over.
    // The node itself is not included.
    for (Node* up = node ? node->parent() : nullptr; up; up = up->parent()) {
        if (up->observesTouches()) observers.push_back(up);
    }
    return observers;
}

bool Stage::dispatch(const TouchEvent& event) {
    if (event.phase == TouchEvent::Phase::Began) {
        // A new touch may reuse an id whose end never arrived.
        touches_.erase(event.id);
        // Alerts can be touched even during a transition.
        if (!alerts_.isOpen() && inputBlocked()) return false;
        for (Group* layer : inputLayers()) {
            std::vector<Node*> targets;
            layer->collectHits(event.position, Transform{}, Node::HitKind::Touch, targets);
            for (Node* target : targets) {
                // The first target to accept the touch owns it until it ends, is cancelled or is
                // taken over by an observer.
                if (!target->onTouch(event)) continue;
                TouchTrack track{target, observersOf(target)};
                for (Node* observer : track.observers) observer->observeTouch(event);
                touches_[event.id] = std::move(track);
                return true;
            }
        }
        return false;
    }

    const auto it = touches_.find(event.id);
    if (it == touches_.end()) return false;
    TouchTrack& track = it->second;
    // Iterates over a copy, because an observer may destroy nodes and nodeDestroyed() then erases
    // them from the track's own list, against which each one is checked.
    const std::vector<Node*> observers = track.observers;
    if (event.phase == TouchEvent::Phase::Moved) {
        for (Node* observer : observers) {
            if (std::find(track.observers.begin(), track.observers.end(), observer) ==
                track.observers.end()) {
                continue;  // destroyed by an earlier observer
            }
            if (!observer->observeTouch(event)) continue;
            Node* previousOwner = track.owner;
            // The observer takes the touch over: it becomes the owner, only the observers above it
            // remain, and the old owner is told Cancelled so that it can undo its pressed state.
            // The new owner has already seen this move in observeTouch(), so onTouch() is not
            // called for it.
            track.owner = observer;
            track.observers = observersOf(observer);
            if (previousOwner) {
                TouchEvent cancel = event;
                cancel.phase = TouchEvent::Phase::Cancelled;
                previousOwner->onTouch(cancel);
            }
            return true;
        }
    } else {
        // The end of a touch goes to the observers before the owner, and their answers are
        // ignored: it is too late to take it over.
        for (Node* observer : observers) {
            if (std::find(track.observers.begin(), track.observers.end(), observer) !=
                track.observers.end()) {
                observer->observeTouch(event);
            }
        }
    }
    // The owner is null once its node has been destroyed; the touch is still followed to its end
    // and reported as handled.
    if (track.owner) track.owner->onTouch(event);
    if (event.phase == TouchEvent::Phase::Ended || event.phase == TouchEvent::Phase::Cancelled) {
        touches_.erase(event.id);
    }
    return true;
}

bool Stage::dispatch(const WheelEvent& event) {
    if (alerts_.isOpen() || inputBlocked()) return false;
    for (Group* layer : inputLayers()) {
        std::vector<Node*> targets;
        layer->collectHits(event.position, Transform{}, Node::HitKind::Wheel, targets);
        for (Node* target : targets) {
            if (target->onWheel(event)) return true;
        }
    }
    return false;
}

bool Stage::runShownBackAction() {
    if (alerts_.isOpen() || isTransitioning()) return false;
    // An open overlay hides the current screen's back action, even if the overlay has none of its
    // own.
    Screen* front = overlay_ ? overlay_.get() : current_;
    if (!front || !front->ownBackAction_) return false;
    // A copy: the action may install the screen's handler again, or close the screen.
    const auto action = front->ownBackAction_;
    action();
    return true;
}

bool Stage::dispatch(const KeyEvent& event) {
    // The order matters. An alert takes every key, the back key included; the back key goes to its
    // slot and never to a field or a screen, even during a transition. A focused field also keeps
    // its keys during one, while the screen does not.
    if (alerts_.isOpen()) return alerts_.onKey(event);
    if (event.key == Key::Back) return onPhysicalButoonPress.handle(event);
    if (focus_ && focus_->onKey(event)) return true;
    if (inputBlocked()) return false;
    Screen* front = overlay_ ? overlay_.get() : current_;
    return front && front->onKey(event);
}

bool Stage::dispatchFileDrop(const std::filesystem::path& file) {
    if (alerts_.isOpen() || inputBlocked()) return false;
    Screen* front = overlay_ ? overlay_.get() : current_;
    return front && front->onFileDropped(file);
}

void Stage::dispatchTextInput(std::string_view utf8) {
    if (alerts_.isOpen() || !focus_) return;
    focus_->onTextInput(utf8);
}

void Stage::dispatchComposition(std::string_view utf8) {
    if (alerts_.isOpen() || !focus_) return;
    focus_->onComposition(utf8);
}

void Stage::setFocus(KeyboardTarget* target) {
    if (target == focus_) return;
    KeyboardTarget* previous = focus_;
    // The new focus is in place before the old field hears that it lost it, so that field may call
    // setFocus() itself; that inner call then does its own reporting.
    focus_ = target;
    focusNode_ = dynamic_cast<Node*>(target);
    if (previous) previous->focusChanged(false);
    if (focus_ != target) return;  // the old field moved the focus on
    if (target) target->focusChanged(true);
    // Moving from one field to another gives a single call with the new field's area, with no
    // report of text input ending in between.
    if (onTextInputChanged) onTextInputChanged(target != nullptr, target ? target->inputArea() : Rect{});
}

void Stage::nodeDestroyed(Node* node) {
    // The track stays in the map with a null owner, so a caller still working through it keeps a
    // valid reference.
    for (auto& [id, track] : touches_) {
        if (track.owner == node) track.owner = nullptr;
        std::erase(track.observers, node);
    }
    if (node == focusNode_) {
        // Cleared directly and not through setFocus(), which would call focusChanged() on a field
        // that is being destroyed.
        focus_ = nullptr;
        focusNode_ = nullptr;
        if (onTextInputChanged) onTextInputChanged(false, Rect{});
    }
}

// --- automation

Node* Stage::findControl(std::string_view qualifiedName, std::string* why) const {
    auto fail = [&](std::string reason) -> Node* {
        if (why) *why = std::move(reason);
        return nullptr;
    };
    // Split at the first dot: "Alert.OK" looks for "OK" in the alert layer, and any later dot
    // belongs to the control's name.
    const std::size_t dot = qualifiedName.find('.');
    if (dot == std::string_view::npos) {
        return fail("a control is named Screen.control: " + std::string(qualifiedName));
    }
    const std::string_view screenName = qualifiedName.substr(0, dot);
    const std::string_view control = qualifiedName.substr(dot + 1);
    Group* root = nullptr;
    // "Ads" and "Alert" stand for the two layers and win over screens of the same name. A closing
    // overlay is not searched.
    if (screenName == "Ads") {
        root = advertLayer_.get();
    } else if (screenName == "Alert") {
        root = alertLayer_.get();
    } else if (overlay_ && overlay_->name() == screenName) {
        root = &overlay_->root();
    } else if (Screen* screen = findBuilt(screenName)) {
        root = &screen->root();
    } else {
        return fail("screen " + std::string(screenName) + " is not built");
    }
    Node* node = root->findByName(control);
    if (!node) return fail("no control named " + std::string(qualifiedName));
    return node;
}

// Finds the screen by comparing the topmost parent with each root. The result is null for nodes in
// the advert and alert layers and in a closing overlay.
Screen* Stage::screenOf(const Node& node) const {
    const Node* top = &node;
    while (top->parent()) top = top->parent();
    if (overlay_ && top == &overlay_->root()) return overlay_.get();
    for (const auto& [name, screen] : built_) {
        if (top == &screen->root()) return screen.get();
    }
    return nullptr;
}

bool Stage::isControlOnDisplay(const Node& node) const {
    if (!node.isShownInTree()) return false;
    // Its centre must lie in the visible area and inside every clipping group around it (not
    // scrolled away in a list, not on a page slid out of view).
    const Vec2 centre = node.contentBounds().centre();
    const Rect visibleArea{0, 0, layout_.visibleWidth(), layout_.visibleHeight()};
    if (!visibleArea.contains(centre)) return false;
    const Node* top = &node;
    for (const Node* up = node.parent(); up; up = up->parent()) {
        const auto* group = dynamic_cast<const Group*>(up);
        // The clip is in the group's own coordinates, so it is transformed to content units before
        // the comparison with the centre.
        if (group && group->clip && !up->childTransform().apply(*group->clip).contains(centre)) {
            return false;
        }
        // Ends as the root of the tree, which tells the two layers from a screen.
        top = up;
    }
    if (top == advertLayer_.get() || top == alertLayer_.get()) return true;
    return isOnDisplay(screenOf(node));
}

}  // namespace brainlure
