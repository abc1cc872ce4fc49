#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/display/Node.h"

namespace brainlure {

class Layout;

// A player-facing message box: a title, a message and one or two buttons. The callback gets
// the index of the button pressed.
struct Alert {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    std::function<void(std::size_t button)> onClose;
};

class AlertListener {
public:
    virtual ~AlertListener() = default;
    virtual void alertShown(const Alert& alert) = 0;
    virtual void alertClosed(const Alert& alert, const std::string& button) = 0;
};

// The alert boxes over everything else. They are modal: while one shows, nothing beneath it
// takes a touch or a key. A second alert waits behind the first and shows when it closes.
class Alerts {
public:
    Alerts(Group& layer, const Layout& layout);

    void show(Alert alert);
    bool isOpen() const { return !queue_.empty(); }
    const Alert* front() const { return queue_.empty() ? nullptr : &queue_.front(); }
    std::size_t waiting() const { return queue_.size(); }

    // Presses the button with this label on the alert in front; false when there is none.
    bool press(std::string_view label);
    bool pressIndex(std::size_t index);

    // Keys while an alert shows: a one-button alert closes with Return; nothing else acts.
    bool onKey(const KeyEvent& event);

    // Drops every alert without calling back (when the app shuts down).
    void clear();

    void setListener(AlertListener* listener) { listener_ = listener; }
    void relayout();

private:
    void present();

    Group& layer_;
    const Layout& layout_;
    std::deque<Alert> queue_;
    AlertListener* listener_ = nullptr;
};

}  // namespace brainlure
