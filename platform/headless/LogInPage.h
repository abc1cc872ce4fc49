#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/Http.h"
#include "platform/headless/Trace.h"

namespace brainlure {

// The player at the social network's log-in page in scripted runs, where no browser opens: it
// loads the page and sends its form over HTTP as a browser would, then follows the page's
// redirect to the game's listener. How it answers is the script's choice (`login-dialog`):
//
// - Confirm (the default): signs in as the account the server makes at its first start.
// - SignInAs: signs in as the account of a name, making it first when there is none, with a
//   password derived from the name (so a later run signs into the same account).
// - Refuse: presses the page's cancel button.
// - LeaveOpen: does nothing; a later answer answers every page left open.
// - NoBrowser: no page can be shown at all.
//
// Every step is traced as a `login-dialog` event; no password, code or state reaches the trace.
class ScriptedLogInPage {
public:
    enum class Answer { Confirm, SignInAs, Refuse, LeaveOpen, NoBrowser };

    // `http` outlives this object.
    ScriptedLogInPage(Http& http, Trace& trace, std::string firstAccountName,
                      std::string firstAccountPassword);
    ~ScriptedLogInPage();
    ScriptedLogInPage(const ScriptedLogInPage&) = delete;
    ScriptedLogInPage& operator=(const ScriptedLogInPage&) = delete;

    // The social client's page opener.
    void open(const std::string& url, std::function<void()> cannotOpen);
    // How pages are answered from now on; the pages left open are answered so at once.
    void answerWith(Answer answer, std::string name = {});

    static std::string passwordFor(const std::string& name);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace brainlure
