#pragma once

#include <functional>
#include <memory>
#include <string>

namespace brainlure {

// The social network's answer to one log-in, as the browser brings it back to the game.
struct LogInAnswer {
    std::string code;   // set when the player signed in
    std::string error;  // set when the player refused ("access_denied") or the page failed
};

// Where the browser brings the log-in's answer (RFC 8252, loopback redirect): an HTTP listener
// on 127.0.0.1, at a port the system picks, on a thread of its own, for exactly one answer.
//
// It takes only `GET /callback?...` whose `state` equals the one it was opened for; such an
// answer (with a `code` or an `error`) goes to `answered`, on the listener's thread and before
// the browser gets its page, and the listener then stops. A callback with another state is
// refused with a 400 page and the listener keeps waiting, so that no other page can end the
// log-in; any other path is a 404. Each connection gets a few seconds and a few kilobytes for
// its request. The deadline of the whole dialog is its owner's: destroying the listener stops
// it at once. The browser's pages link `styleSheet` (an address; none when empty).
class LoopbackListener {
public:
    using Answered = std::function<void(const LogInAnswer&)>;

    // Nothing when no port could be opened.
    static std::unique_ptr<LoopbackListener> open(std::string expectedState, Answered answered,
                                                  std::string styleSheet = {});
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const;
    // "http://127.0.0.1:PORT/callback"
    std::string redirectUri() const;

    struct State;

private:
    explicit LoopbackListener(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace brainlure
