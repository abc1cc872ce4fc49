#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/TaskQueue.h"
#include "engine/time/Scheduler.h"
#include "platform/api/Http.h"

namespace brainlure {

// A session the social network granted: its token, when it ends, and what it allows.
struct SocialGrant {
    std::string token;
    std::int64_t expiresAt = 0;  // seconds since 1970, UTC
    std::vector<std::string> permissions;

    bool allows(const std::vector<std::string>& wanted) const;
};

// The session kept between runs, in a file of its own in the documents folder, readable and
// writable by its owner only and replaced as a whole. It is kept for one application id on
// one social host.
struct KeptSession {
    std::string appId;
    std::string host;
    SocialGrant grant;
};
std::optional<KeptSession> readKeptSession(const std::filesystem::path& file);
bool writeKeptSession(const std::filesystem::path& file, const KeptSession& session);

// Seconds since 1970 on the wall clock, which session ends are measured on.
std::int64_t wallClockSeconds();

// Shows a page to the player in a browser. `cannotOpen` is called (from any thread, at most
// once) when no browser could show it.
using PageOpener = std::function<void(const std::string& url, std::function<void()> cannotOpen)>;

// The social network's log-in dialog as a desktop app runs it (OAuth 2.0 authorization code
// with PKCE, RFC 7636 and RFC 8252): the player signs in on the social host's own page in a
// browser, which brings the answer back to a listener of the game on 127.0.0.1; the game then
// exchanges the code for a token.
//
// - One dialog at a time: a log-in while one is open joins it and gets its outcome.
// - The log-in page is asked for first; with no answer (offline) or a refusal (an unknown
//   application id) the log-in fails at once and no browser opens.
// - The dialog fails when the player refuses, when no browser can be started, when the answer
//   does not come within the deadline (on the game's clock), or when the exchange fails.
// - Every outcome is reported on the event thread, never during the call. The game goes on
//   running while the dialog is open.
class BrowserLogIn {
public:
    struct Options {
        std::chrono::milliseconds deadline{5 * 60 * 1000};  // for the player to sign in
        std::chrono::milliseconds requestTimeout{15'000};
    };
    // A grant, or nothing with the reason (for the console; never holds a secret).
    using Done = std::function<void(std::optional<SocialGrant> grant, const std::string& why)>;

    // `socialBase` is "http://HOST"; `http`, `events` and `clock` outlive this object.
    BrowserLogIn(Http& http, TaskQueue& events, Scheduler& clock, std::string socialBase,
                 PageOpener openPage, Options options);
    BrowserLogIn(Http& http, TaskQueue& events, Scheduler& clock, std::string socialBase,
                 PageOpener openPage);
    ~BrowserLogIn();
    BrowserLogIn(const BrowserLogIn&) = delete;
    BrowserLogIn& operator=(const BrowserLogIn&) = delete;

    void logIn(const std::string& appId, const std::vector<std::string>& permissions, Done done);
    bool isOpen() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace brainlure
