#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/TaskQueue.h"
#include "platform/api/Http.h"
#include "platform/api/Leaderboard.h"

namespace brainlure {

// The leaderboard client on the game server's protocol, under the service's address
// ("http://127.0.0.1:8470/leaderboard"). Every request is signed with the application key and
// the secret key: the headers X-Brainlure-Key, X-Brainlure-Time (seconds since 1970, UTC),
// X-Brainlure-Nonce (16 fresh bytes from OpenSSL's secure random source, in lower-case hex, so
// that the service can refuse a copy of the request) and X-Brainlure-Signature, the lower-case
// hex HMAC-SHA256, under the secret key, of METHOD "\n" PATH "\n" TIME "\n" NONCE "\n" BODY,
// where PATH is the path with its query as sent. The requests go through the Http it is given,
// which keeps its connection to the service open between them.
//
// A 2xx answer of the expected shape calls the success handler; anything else the failure
// handler: the service's error (its message, code and details, with the HTTP status), an
// answer that cannot be read (the status, code "bad_answer"), or a transport failure (HTTP
// code 0). A call before `configure` fails without a request. Handlers run at a drain of the
// event queue, never during the call.
//
// The secret key stays in this object's memory only: it is not sent, traced or logged, no
// error text holds it, and it is wiped when replaced and on destruction.
class SignedLeaderboard final : public Leaderboard {
public:
    // Seconds since 1970, UTC.
    using Clock = std::function<std::int64_t()>;
    static std::int64_t systemSeconds();

    // `http` and `events` must outlive this object.
    SignedLeaderboard(Http& http, TaskQueue& events, std::string serviceUrl,
                      Clock clock = &SignedLeaderboard::systemSeconds);
    ~SignedLeaderboard() override;

    SignedLeaderboard(const SignedLeaderboard&) = delete;
    SignedLeaderboard& operator=(const SignedLeaderboard&) = delete;

    void configure(std::string appKey, std::string secretKey) override;
    void submitScore(const std::string& game, const std::string& user, std::int64_t value,
                     std::function<void(const std::string& game, const ScoreEntry&)> success,
                     Failure failure) override;
    void updateScore(const std::string& scoreId, std::int64_t value,
                     std::function<void(const std::string& game, const ScoreEntry&)> success,
                     Failure failure) override;
    void topRankings(
        const std::string& game,
        std::function<void(const std::string& game, const std::vector<ScoreEntry>&)> success,
        Failure failure) override;

private:
    // Sends a signed request; `accept` reads a 2xx answer's JSON and returns false when it is not
    // of the expected shape.
    void send(const std::string& method, const std::string& pathUnder, std::string body,
              std::function<bool(const std::string& body)> accept, Failure failure);
    void forgetSecret();

    Http& http_;
    TaskQueue& events_;
    std::string url_;   // without a trailing slash
    std::string path_;  // the service's path on its host, the start of every signed PATH
    Clock clock_;
    std::string appKey_;
    std::string secretKey_;
};

}  // namespace brainlure
