/*
 * Plays the log-in page by HTTP alone. Opening a URL loads the page, posts its form and then
 * requests the address the form redirects to, each step started from the previous one's result
 * handler. The chosen answer decides which form action and account go in, or whether the URL is
 * put aside until a later answer. Each ending is traced under `login-dialog`, with a name at most
 * and never the password.
 */
#include "platform/headless/LogInPage.h"

#include "platform/social/Pkce.h"
#include "platform/social/UrlEncoding.h"

namespace brainlure {

using Json = nlohmann::ordered_json;

// Held by the page through a shared pointer, while the HTTP handlers take only a weak one. Once
// the page is destroyed, a late result finds no state and is dropped, so nothing more is sent or
// traced for that log-in.
struct ScriptedLogInPage::State : std::enable_shared_from_this<State> {
    State(Http& http, Trace& trace, std::string firstName, std::string firstPassword)
        : http(http),
          trace(trace),
          firstName(std::move(firstName)),
          firstPassword(std::move(firstPassword)) {}

    Http& http;
    Trace& trace;
    const std::string firstName;
    const std::string firstPassword;
    // Read when a page is answered, and what it implies is then carried along in the handlers.
    // Changing it does not alter a log-in already under way.
    Answer answer = Answer::Confirm;
    std::string answerName;
    std::vector<std::string> leftOpen;

    // `fields` is merged over the event, so a key called "action" in it would replace the action
    // given here.
    void note(const char* action, Json fields = Json::object()) {
        Json event{{"action", action}};
        event.update(fields);
        trace.emit("login-dialog", event);
    }

    void answerPage(const std::string& url) {
        switch (answer) {
            case Answer::Confirm:
                // The last argument allows making an account. It is false here, so a refused
                // sign-in ends as "failed" and does not turn into a sign-up.
                return load(url, "signin", firstName, firstPassword, false);
            case Answer::SignInAs:
                return load(url, "signin", answerName, passwordFor(answerName), true);
            case Answer::Refuse:
                return load(url, "cancel", {}, {}, false);
            case Answer::LeaveOpen:
                leftOpen.push_back(url);
                return note("left-open");
            case Answer::NoBrowser:
                return;
        }
    }

    // The page first, as a browser shows it; then its form.
    void load(const std::string& url, std::string action, std::string name, std::string password,
              bool mayMakeAccount) {
        HttpRequest request;
        request.url = url;
        http.request(std::move(request), [weak = weak_from_this(), url, action, name, password,
                                          mayMakeAccount](const HttpResult& result) {
            const auto state = weak.lock();
            if (!state) return;
            // The form is sent only after the page itself answered 200; anything else ends the
            // log-in here with a traced reason.
            if (result.isError || result.status != 200) {
                return state->note(
                    "failed", {{"reason", result.isError ? result.error
                                                         : "the page answered HTTP " +
                                                               std::to_string(result.status)}});
            }
            state->submit(url, action, name, password, mayMakeAccount);
        });
    }

    void submit(const std::string& url, const std::string& action, const std::string& name,
                const std::string& password, bool mayMakeAccount) {
        // The page's query travels on in the form body instead of the URL. For example,
        // `/page?a=1&b=2` is posted to `/page` with `a=1&b=2&` followed by the action, name and
        // password. Without a question mark, `substr` with `npos` keeps the whole URL.
        const std::size_t question = url.find('?');
        HttpRequest form;
        form.method = "POST";
        form.url = url.substr(0, question);
        form.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        form.body = (question == std::string::npos ? std::string() : url.substr(question + 1)) +
                    "&" + formEncoded({{"action", action}, {"name", name}, {"password", password}});
        http.request(std::move(form), [weak = weak_from_this(), url, action, name, password,
                                       mayMakeAccount](const HttpResult& result) {
            const auto state = weak.lock();
            if (!state) return;
            if (!result.isError && result.status == 303 &&
                result.location.rfind("http://", 0) == 0) {
                return state->follow(result.location, action, name);
            }
            // A 200 means the form was answered without a redirect, which for SignInAs is taken as
            // no such account. The same URL is then posted once more as "signup". Passing false
            // keeps this to one retry: a second 200 is traced as "failed".
            if (!result.isError && result.status == 200 && action == "signin" && mayMakeAccount) {
                return state->submit(url, "signup", name, password, false);
            }
            state->note("failed", {{"reason", result.isError ? result.error
                                                             : "the form answered HTTP " +
                                                                   std::to_string(result.status)},
                                   {"name", name}});
        });
    }

    // The page's redirect, to the game's listener.
    void follow(const std::string& location, const std::string& action, const std::string& name) {
        HttpRequest request;
        request.url = location;
        http.request(
            std::move(request), [weak = weak_from_this(), action, name](const HttpResult& result) {
                const auto state = weak.lock();
                if (!state) return;
                if (result.isError) return state->note("failed", {{"reason", result.error}});
                if (action == "cancel") return state->note("refused");
                // `action` is the one that was accepted last, so an account made on the retry
                // shows as "signed-up" and an existing one as "signed-in".
                state->note(action == "signup" ? "signed-up" : "signed-in", {{"name", name}});
            });
    }
};

ScriptedLogInPage::ScriptedLogInPage(Http& http, Trace& trace, std::string firstAccountName,
                                     std::string firstAccountPassword)
    : state_(std::make_shared<State>(http, trace, std::move(firstAccountName),
                                     std::move(firstAccountPassword))) {}

ScriptedLogInPage::~ScriptedLogInPage() = default;

// NoBrowser is settled before anything is loaded: the caller hears of it through `cannotOpen`,
// which may be empty, and the URL is not kept.
void ScriptedLogInPage::open(const std::string& url, std::function<void()> cannotOpen) {
    if (state_->answer == Answer::NoBrowser) {
        state_->note("no-browser");
        if (cannotOpen) cannotOpen();
        return;
    }
    state_->note("opened");
    state_->answerPage(url);
}

void ScriptedLogInPage::answerWith(Answer answer, std::string name) {
    state_->answer = answer;
    state_->answerName = std::move(name);
    // With these two answers the pages left open stay on the list, waiting for a later answer that
    // can deal with them.
    if (answer == Answer::LeaveOpen || answer == Answer::NoBrowser) return;
    // The list is emptied before the first page is answered, so no page is answered twice. Pages
    // go in the order they were opened.
    for (const std::string& url : std::exchange(state_->leftOpen, {})) state_->answerPage(url);
}

// Depends on the name alone, with no randomness or stored state, which is what lets a later run
// sign in again.
std::string ScriptedLogInPage::passwordFor(const std::string& name) {
    return "scripted-" + sha256UrlSafe("brainlure scripted player " + name).substr(0, 20);
}

}  // namespace brainlure
