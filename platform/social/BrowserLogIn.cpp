/*
 * Runs a browser log-in as a chain of callbacks and stores the resulting session as JSON. open()
 * starts the listener and requests the log-in page, showPage() hands it to the browser, answered()
 * trades the code for a token, exchanged() reads the reply, and finish() closes the dialog and
 * tells the callers. Callbacks carry a weak pointer to State and the dialog's number, and finish()
 * ignores a number that is no longer open. Reports from other threads pass through Relay to the
 * event queue.
 */
#include "platform/social/BrowserLogIn.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/api/Files.h"
#include "platform/social/LoopbackListener.h"
#include "platform/social/Pkce.h"
#include "platform/social/UrlEncoding.h"

namespace brainlure {
namespace {

using Json = nlohmann::json;

// A kept session this close to its end is not used: a request made with it could fail.
constexpr std::int64_t kEndMarginSeconds = 60;

// Takes spaces and commas alike and skips empty parts: "a,b  c" gives a, b and c. The space added
// at the end pushes out the last name.
std::vector<std::string> splitScope(const std::string& scope) {
    std::vector<std::string> permissions;
    std::string current;
    for (const char c : scope + ' ') {
        if (c == ' ' || c == ',') {
            if (!current.empty()) permissions.push_back(std::exchange(current, {}));
        } else {
            current += c;
        }
    }
    return permissions;
}

// Joins with commas and puts none in front: {a, b} gives "a,b", and an empty list gives an empty
// string.
std::string joinScope(const std::vector<std::string>& permissions) {
    std::string scope;
    for (const auto& permission : permissions) scope += (scope.empty() ? "" : ",") + permission;
    return scope;
}

}  // namespace

// Needs a token, enough time left and every wanted permission. At second 1000 the grant must end
// at 1061 or later. An empty `wanted` asks only for the first two.
bool SocialGrant::allows(const std::vector<std::string>& wanted) const {
    return !token.empty() && expiresAt > wallClockSeconds() + kEndMarginSeconds &&
           std::all_of(wanted.begin(), wanted.end(), [this](const std::string& permission) {
               return std::find(permissions.begin(), permissions.end(), permission) !=
                      permissions.end();
           });
}

// The system clock counts from a fixed date, so an end time saved in one run still has meaning in
// the next, which a steady clock would not give.
std::int64_t wallClockSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives nothing when the file cannot be read, is not a JSON object, or lacks a field. The end
// time, application id and host are read but not judged here.
std::optional<KeptSession> readKeptSession(const std::filesystem::path& file) {
    const auto text = readFile(file, 64 * 1024);
    if (!text) return std::nullopt;
    // With exceptions off, bad JSON gives a discarded value, which the is_object() check turns
    // away.
    const Json json = Json::parse(*text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    KeptSession session;
    // at() throws on a missing key and get() on a wrong type, so a half-valid file never yields a
    // half-filled session.
    try {
        session.appId = json.at("app_id").get<std::string>();
        session.host = json.at("host").get<std::string>();
        session.grant.token = json.at("access_token").get<std::string>();
        session.grant.expiresAt = json.at("expires_at").get<std::int64_t>();
        session.grant.permissions = json.at("permissions").get<std::vector<std::string>>();
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return session;
}

// The keys must stay the same as those readKeptSession() asks for, or kept sessions are no longer
// found.
bool writeKeptSession(const std::filesystem::path& file, const KeptSession& session) {
    const Json json{{"app_id", session.appId},
                    {"host", session.host},
                    {"access_token", session.grant.token},
                    {"expires_at", session.grant.expiresAt},
                    {"permissions", session.grant.permissions}};
    // The temporary file of an atomic write is made for its owner alone (0600), and the rename
    // keeps that.
    return writeFileAtomically(file, json.dump(2) + "\n");
}

// Held by a shared_ptr so that callbacks can keep weak pointers to it; one that comes after
// BrowserLogIn is gone finds nothing to lock.
struct BrowserLogIn::State : std::enable_shared_from_this<State> {
    // A browser's report that it could not open, from whatever thread it runs on: handed to the
    // event thread while this object lives.
    struct Relay {
        // Held while posting as well as while clearing `events`, so the queue can't be let go in
        // the middle of a post.
        std::mutex mutex;
        // Null once BrowserLogIn is being destroyed; reports are then dropped.
        TaskQueue* events = nullptr;
    };

    // The one open dialog.
    struct Dialog {
        // Tells a late callback of an earlier dialog from one meant for the dialog now open.
        std::uint64_t number = 0;
        std::string appId;
        std::vector<std::string> permissions;
        std::string authorizeUrl;
        std::string redirectUri;
        // The challenge goes into the page's address at the start; the verifier stays here until
        // the code is exchanged.
        ProofKey proof;
        std::unique_ptr<LoopbackListener> listener;
        TimerHandle deadline;
        // The callbacks of every log-in that started or joined this dialog.
        std::vector<Done> waiting;
    };

    State(Http& http, TaskQueue& events, Scheduler& clock, std::string socialBase,
          PageOpener openPage, Options options)
        : http(http),
          events(events),
          clock(clock),
          base(std::move(socialBase)),
          openPage(std::move(openPage)),
          options(options),
          relay(std::make_shared<Relay>()) {
        relay->events = &events;
    }

    Http& http;
    TaskQueue& events;
    Scheduler& clock;
    const std::string base;
    const PageOpener openPage;
    const Options options;
    // Shared because the listener's and the browser's callbacks hold it too, and may outlive
    // State.
    std::shared_ptr<Relay> relay;
    std::optional<Dialog> dialog;
    // Goes up before each use, so the first dialog is 1 and no number comes back.
    std::uint64_t dialogsOpened = 0;

    // Ends the open dialog (if it is still dialog `number`) and tells everyone who waited.
    void finish(std::uint64_t number, std::optional<SocialGrant> grant, const std::string& why) {
        // Several endings can race, such as the deadline and a refusal; the first one wins and the
        // rest stop here.
        if (!dialog || dialog->number != number) return;
        // The callbacks are moved out and the dialog is closed before any of them runs, so a
        // callback may call logIn() again and get a new dialog.
        auto waiting = std::move(dialog->waiting);
        dialog.reset();  // stops the listener and the deadline
        for (auto& done : waiting) {
            if (done) done(grant, why);
        }
    }

    // Runs `step` on the event thread at the next drain, if dialog `number` is still open.
    void later(std::uint64_t number, std::function<void(State&)> step) {
        // The step gets State as an argument instead of capturing it, so a queued task does not
        // keep State alive.
        events.post([weak = weak_from_this(), number, step = std::move(step)] {
            const auto state = weak.lock();
            if (state && state->dialog && state->dialog->number == number) step(*state);
        });
    }

    // Must return with `dialog` set, even on failure, because logIn() adds its callback to it
    // right afterwards.
    void open(const std::string& appId, const std::vector<std::string>& permissions) {
        const std::uint64_t number = ++dialogsOpened;
        // Given to the listener and sent as `state`, which OAuth returns with the answer, so that
        // the two can be matched.
        const std::string expectedState = randomUrlSafeText(24);
        // Opened first, since the page's address needs the listener's redirect URI. An early
        // answer is only posted, so answered() cannot run before the dialog below is filled in.
        auto listener = LoopbackListener::open(
            expectedState,
            [weak = weak_from_this(), number, relay = relay](const LogInAnswer& answer) {
                // On the listener's thread: the answer goes to the event thread.
                std::lock_guard lock(relay->mutex);
                if (!relay->events) return;
                // The answer is copied into the task, because the reference is only good during
                // this call.
                relay->events->post([weak, number, answer] {
                    if (const auto state = weak.lock()) state->answered(number, answer);
                });
            },
            base + "/social/pages.css");
        dialog = Dialog{};
        dialog->number = number;
        dialog->appId = appId;
        dialog->permissions = permissions;
        dialog->proof = ProofKey::make();
        // Finishing directly would close the dialog before logIn() has added its callback, so the
        // failure is put off to a later drain.
        if (!listener) {
            later(number, [number](State& state) {
                state.finish(number, std::nullopt,
                             "the game could not listen for the log-in's answer");
            });
            return;
        }
        // Read before the listener is moved, and kept because the exchange must repeat the same
        // URI after the listener has gone.
        dialog->redirectUri = listener->redirectUri();
        dialog->listener = std::move(listener);
        dialog->authorizeUrl = base + "/social/oauth/authorize?" +
                               formEncoded({{"response_type", "code"},
                                            {"client_id", appId},
                                            {"redirect_uri", dialog->redirectUri},
                                            {"state", expectedState},
                                            {"code_challenge", dialog->proof.challenge},
                                            {"code_challenge_method", "S256"},
                                            {"scope", joinScope(permissions)}});
        // One time limit for the whole dialog: it runs from here through the page request, the
        // sign-in and the code exchange.
        dialog->deadline = clock.after(options.deadline.count(), [weak = weak_from_this(), number] {
            if (const auto state = weak.lock()) {
                state->finish(number, std::nullopt, "the log-in was not completed in time");
            }
        });
        // Offline, or refused by the social host, no browser opens.
        HttpRequest probe;
        // Asks for the very address the browser will open; only the outcome and the status are
        // used, not the page.
        probe.url = dialog->authorizeUrl;
        probe.timeout = options.requestTimeout;
        probe.sizeLimit = 1024 * 1024;
        http.request(std::move(probe), [weak = weak_from_this(), number](const HttpResult& result) {
            const auto state = weak.lock();
            // The deadline may have closed the dialog during the request, and showPage() needs it
            // open.
            if (!state || !state->dialog || state->dialog->number != number) return;
            if (result.isError) {
                return state->finish(number, std::nullopt, "the log-in page cannot be reached");
            }
            if (result.status != 200) {
                return state->finish(
                    number, std::nullopt,
                    "the log-in page answered HTTP " + std::to_string(result.status));
            }
            state->showPage(number);
        });
    }

    // Expects dialog `number` to be open, since it reads the address from it.
    void showPage(std::uint64_t number) {
        if (!openPage) return finish(number, std::nullopt, "there is no browser");
        auto cannotOpen = [weak = weak_from_this(), number, relay = relay] {
            // May run on any thread, so it only posts; finish() itself runs on the event thread.
            std::lock_guard lock(relay->mutex);
            if (!relay->events) return;
            relay->events->post([weak, number] {
                if (const auto state = weak.lock()) {
                    state->finish(number, std::nullopt, "no browser could show the log-in page");
                }
            });
        };
        openPage(dialog->authorizeUrl, std::move(cannotOpen));
    }

    void answered(std::uint64_t number, const LogInAnswer& answer) {
        // An answer already queued when the dialog closed ends here.
        if (!dialog || dialog->number != number) return;
        dialog->listener.reset();  // its one answer is in
        // An empty code means there is nothing to exchange, and the listener's error text becomes
        // part of the reason.
        if (answer.code.empty()) {
            return finish(number, std::nullopt, "the log-in was refused (" + answer.error + ")");
        }
        HttpRequest exchange;
        exchange.method = "POST";
        exchange.url = base + "/social/oauth/token";
        exchange.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                            {"Accept", "application/json"}};
        // Under PKCE the server hashes the verifier and compares it with the challenge it was sent
        // earlier, so the code alone is not enough to get a token.
        exchange.body = formEncoded({{"grant_type", "authorization_code"},
                                     {"code", answer.code},
                                     {"redirect_uri", dialog->redirectUri},
                                     {"client_id", dialog->appId},
                                     {"code_verifier", dialog->proof.verifier}});
        exchange.timeout = options.requestTimeout;
        exchange.sizeLimit = 64 * 1024;
        // The dialog stays open during this request, so further log-ins still join it and the
        // deadline still runs.
        http.request(std::move(exchange),
                     [weak = weak_from_this(), number](const HttpResult& result) {
                         if (const auto state = weak.lock()) state->exchanged(number, result);
                     });
    }

    void exchanged(std::uint64_t number, const HttpResult& result) {
        if (result.isError) return finish(number, std::nullopt, "the code exchange got no answer");
        const Json answer = Json::parse(result.body, nullptr, false);
        // The order matters: operator[] on a constant JSON object must not be used with a missing
        // key, so contains() comes first.
        if (result.status != 200 || !answer.is_object() || !answer.contains("access_token") ||
            !answer["access_token"].is_string()) {
            // Prefers the server's own error name; without one, a status of 400 gives "HTTP 400".
            const std::string code =
                answer.is_object() && answer.contains("error") && answer["error"].is_string()
                    ? answer["error"].get<std::string>()
                    : "HTTP " + std::to_string(result.status);
            return finish(number, std::nullopt, "the code exchange was refused (" + code + ")");
        }
        SocialGrant grant;
        grant.token = answer["access_token"].get<std::string>();
        // A reply without a lifetime counts as one hour: received at second 1000, it ends at 4600.
        // A negative lifetime is taken as 0, so allows() refuses that grant at once.
        const auto expiresIn = answer.value("expires_in", std::int64_t{3600});
        grant.expiresAt = wallClockSeconds() + std::max<std::int64_t>(expiresIn, 0);
        // A social host that does not say what it granted granted what was asked for.
        grant.permissions = answer.contains("scope") && answer["scope"].is_string()
                                ? splitScope(answer["scope"].get<std::string>())
                                : dialog->permissions;
        // A grant comes with an empty reason.
        finish(number, std::move(grant), {});
    }
};

// State has to be made by make_shared, since weak_from_this() gives an empty pointer for an object
// no shared_ptr owns.
BrowserLogIn::BrowserLogIn(Http& http, TaskQueue& events, Scheduler& clock, std::string socialBase,
                           PageOpener openPage, Options options)
    : state_(std::make_shared<State>(http, events, clock, std::move(socialBase),
                                     std::move(openPage), options)) {}

// Uses the defaults in Options: five minutes for the dialog and 15 seconds for each request.
BrowserLogIn::BrowserLogIn(Http& http, TaskQueue& events, Scheduler& clock, std::string socialBase,
                           PageOpener openPage)
    : BrowserLogIn(http, events, clock, std::move(socialBase), std::move(openPage), Options{}) {}

BrowserLogIn::~BrowserLogIn() {
    {
        // A thread that is posting finishes first, and a later one sees null. The lock is released
        // before the listener is destroyed, as the listener's thread may be waiting for it.
        std::lock_guard lock(state_->relay->mutex);
        state_->relay->events = nullptr;
    }
    // Callbacks still waiting are dropped without being called.
    state_->dialog.reset();
}

void BrowserLogIn::logIn(const std::string& appId, const std::vector<std::string>& permissions,
                         Done done) {
    // When a dialog is already open, this call's application id and permissions are not used; its
    // callback gets the outcome of the first request, so the permissions granted may differ from
    // those wanted here.
    if (!state_->dialog) state_->open(appId, permissions);
    state_->dialog->waiting.push_back(std::move(done));
}

bool BrowserLogIn::isOpen() const {
    // Stays true through the code exchange, and is already false when the callbacks run.
    return state_->dialog.has_value();
}

}  // namespace brainlure
