#pragma once

#include <functional>

#include "engine/input/Input.h"

namespace brainlure {

// The one slot for the handler of the hardware back key. Building a screen installs that
// screen's back action in place of the one before. Only the release of the back key acts: the
// handler runs its action once, uninstalls itself and reports the key as handled. Every other
// key event, the press of the back key included, is reported as not handled, so the platform
// gives it its usual treatment; so does every back key after a handler has acted, until the
// next screen build installs a new one.
class BackKeySlot {
public:
    // `owner` names who installed the handler (a screen), so that it can be forgotten when the
    // owner goes away before the key is pressed.
    void install(std::function<void()> action, const void* owner = nullptr) {
        action_ = std::move(action);
        owner_ = owner;
    }
    void uninstall() {
        action_ = nullptr;
        owner_ = nullptr;
    }
    // Uninstalls the handler if `owner` installed it.
    void forget(const void* owner) {
        if (owner && owner == owner_) uninstall();
    }
    bool isInstalled() const { return static_cast<bool>(action_); }
    bool isInstalledBy(const void* owner) const { return isInstalled() && owner == owner_; }

    bool handle(const KeyEvent& event) {
        if (event.key != Key::Back || event.down || !action_) return false;
        // Uninstalled before it acts, so that the action may install the next screen's handler.
        auto action = std::move(action_);
        uninstall();
        action();
        return true;
    }

private:
    std::function<void()> action_;
    const void* owner_ = nullptr;
};

}  // namespace brainlure
