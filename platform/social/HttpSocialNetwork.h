#pragma once

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/TaskQueue.h"
#include "engine/time/Scheduler.h"
#include "platform/api/Http.h"
#include "platform/api/SocialNetwork.h"
#include "platform/social/BrowserLogIn.h"

namespace brainlure {

// The file of the documents folder that keeps the social session between runs.
inline constexpr const char* kSocialSessionFile = "social_session.json";

// The social network's client on plain HTTP, speaking the game server's social protocol on the
// graph host ("127.0.0.1:8470" or a host name, with no scheme): a log-in opens a session whose
// token every graph request and dialog carries.
//
// - A log-in uses the session it already has when that allows the permissions asked for and is
//   not about to end: the one opened earlier in this run, or the one kept in the session file
//   from an earlier run. Otherwise it runs the log-in dialog in the browser (BrowserLogIn);
//   a log-in while the dialog is open joins it. A granted session is kept in the session file.
// - A log-in's outcome goes to its own listener: a Session event of phase "login", or of phase
//   "loginFailed" with the error flag. The latest log-in's listener (latest by call) receives
//   every Request and Dialog event from then on.
// - A graph request or a dialog made while no session is open waits for the log-ins in flight
//   and is sent once one of them opens a session; with no session and no log-in in flight it
//   fails. A refused token (401) closes the session and removes it from the session file.
// - A GET sends its parameters in the query; a POST as a form, or as a multipart form when it
//   carries an image (the part "source"). A dialog sends its parameters as a JSON object.
// - Every result comes back at a drain of the event queue, never during the call, and none
//   after this client is gone.
//
// Nothing here writes a log line or puts the token anywhere but in the Authorization header.
class HttpSocialNetwork final : public SocialNetwork {
public:
    struct Options {
        std::chrono::milliseconds timeout{15'000};
        std::uint64_t answerLimit = 1024 * 1024;     // a graph answer is a few hundred bytes
        std::uint64_t imageLimit = 8 * 1024 * 1024;  // the largest picture sent
        // Where an image named without a folder is found: the game's own files.
        std::filesystem::path assetFolder;
        // Where the session is kept between runs; empty: it is not kept.
        std::filesystem::path sessionFile;
        // Shows the log-in page to the player; none: every log-in that needs the dialog fails.
        PageOpener openLogInPage;
        BrowserLogIn::Options dialog;
    };

    // `http`, `events` and `clock` must outlive this object.
    HttpSocialNetwork(Http& http, TaskQueue& events, Scheduler& clock, std::string graphHost,
                      Options options);
    ~HttpSocialNetwork() override;

    HttpSocialNetwork(const HttpSocialNetwork&) = delete;
    HttpSocialNetwork& operator=(const HttpSocialNetwork&) = delete;

    void logIn(std::string_view appId, std::vector<std::string> permissions,
               SocialListener listener) override;
    void request(std::string_view path, std::string_view method,
                 std::map<std::string, std::string> params,
                 std::optional<SocialImage> image = std::nullopt) override;
    void showDialog(std::string_view name, std::map<std::string, std::string> params) override;

    // Whether a log-in has opened a session that no refused token has closed since.
    bool hasSession() const;
    // Whether the log-in dialog is open in the browser.
    bool isDialogOpen() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace brainlure
