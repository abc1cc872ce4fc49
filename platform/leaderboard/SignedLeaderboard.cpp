/*
 * Turns leaderboard calls into signed HTTP requests and the JSON answers into handler calls.
 * submitScore, updateScore and topRankings each build a path, a body and a function that reads the
 * answer, and pass them to send, which signs the request and hands it to the Http object. A 2xx
 * answer goes to that reading function, which calls the success handler itself; other results
 * become a LeaderboardFailure. configure must come first, because send only posts a failure to the
 * event queue while either key is empty.
 */
#include "platform/leaderboard/SignedLeaderboard.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "platform/social/UrlEncoding.h"

namespace brainlure {

namespace {

using Json = nlohmann::json;

constexpr std::chrono::milliseconds kTimeout{15'000};
constexpr std::uint64_t kAnswerLimit = 1024 * 1024;  // a ranking of 100 entries is a few KiB

bool isSuccess(long status) {
    return status >= 200 && status < 300;
}

std::string jsonText(const Json& json) {
    // The replace handler swaps invalid UTF-8, in a user name for instance, for U+FFFD; the
    // default handler would throw.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first, so the byte 0x0A becomes "0a" and each byte gives exactly two digits.
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string signature(const std::string& secretKey, const std::string& method,
                      const std::string& path, const std::string& time, const std::string& nonce,
                      const std::string& body) {
    // The service has to rebuild these same bytes, so the order and the line breaks are part of
    // the protocol. With an empty body the message still ends in the newline after the nonce.
    const std::string message = method + "\n" + path + "\n" + time + "\n" + nonce + "\n" + body;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), secretKey.data(), static_cast<int>(secretKey.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
              &length)) {
        return {};
    }
    std::string text = hex(digest, length);
    OPENSSL_cleanse(digest, sizeof digest);
    return text;
}

// 16 bytes from OpenSSL's secure random source, in hexadecimal; empty when it has none to give.
std::string freshNonce() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    return hex(bytes, sizeof bytes);
}

// The path of an address, from the first slash after the host; empty for a bare host.
std::string pathOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return start == std::string::npos ? std::string() : url.substr(start);
}

// Reads a field leniently: a number comes back as its JSON text, so 42 gives "42", while a missing
// field, null or another type gives empty text.
std::string textOf(const Json& object, const char* key) {
    const auto field = object.find(key);
    if (field == object.end()) return {};
    if (field->is_string()) return field->get<std::string>();
    if (field->is_number()) return field->dump();
    return {};
}

// A score entry as the service writes it; nothing when it is not one.
std::optional<ScoreEntry> entryOf(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto value = json.find("value");
    if (value == json.end() || !value->is_number()) return std::nullopt;
    ScoreEntry entry;
    entry.user = textOf(json, "user");
    if (value->is_number_integer()) {
        entry.value = value->get<std::int64_t>();
    } else {
        const double number = value->get<double>();
        // The bound lies just under the largest 64-bit integer, about 9.22e18, so the rounding
        // below cannot overflow. A value of 12.5 becomes 13.
        if (!std::isfinite(number) || std::abs(number) > 9.0e18) return std::nullopt;
        entry.value = std::llround(number);
    }
    entry.scoreId = textOf(json, "id");
    return entry;
}

// The game named by an answer, or the one asked about when the answer names none.
std::string gameOf(const Json& answer, const std::string& asked) {
    const std::string named = textOf(answer, "game");
    return named.empty() ? asked : named;
}

// Describes a failed request. A transport error has only its message and leaves the HTTP code
// unset. Otherwise the service's error object is used if there is one; a body that is not JSON
// parses to a discarded value instead of throwing, and the message falls back to the status, such
// as "HTTP 503".
LeaderboardFailure failureOf(const HttpResult& result) {
    LeaderboardFailure failure;
    if (result.isError) {
        failure.message = result.error;
        return failure;
    }
    failure.httpErrorCode = result.status;
    const Json answer = Json::parse(result.body, nullptr, false);
    if (answer.is_object() && answer.contains("error") && answer["error"].is_object()) {
        const Json& error = answer["error"];
        failure.message = textOf(error, "message");
        failure.appErrorCode = textOf(error, "code");
        failure.details = textOf(error, "details");
    }
    if (failure.message.empty()) failure.message = "HTTP " + std::to_string(result.status);
    return failure;
}

}  // namespace

std::int64_t SignedLeaderboard::systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

SignedLeaderboard::SignedLeaderboard(Http& http, TaskQueue& events, std::string serviceUrl,
                                     Clock clock)
    : http_(http), events_(events), url_(std::move(serviceUrl)), clock_(std::move(clock)) {
    while (!url_.empty() && url_.back() == '/') url_.pop_back();
    // Taken after the trailing slashes are gone, so a service at "/leaderboard/" signs
    // "/leaderboard/scores" without a doubled slash, matching the URL that send builds from url_.
    path_ = pathOf(url_);
}

SignedLeaderboard::~SignedLeaderboard() {
    forgetSecret();
}

void SignedLeaderboard::forgetSecret() {
    // Wiped before clear(), which only resets the length and would leave the key's bytes in the
    // buffer.
    if (!secretKey_.empty()) OPENSSL_cleanse(secretKey_.data(), secretKey_.size());
    secretKey_.clear();
}

void SignedLeaderboard::configure(std::string appKey, std::string secretKey) {
    // The old key has to be wiped before the assignment below, which may release or reuse its
    // buffer.
    forgetSecret();
    appKey_ = std::move(appKey);
    secretKey_ = std::move(secretKey);
}

void SignedLeaderboard::send(const std::string& method, const std::string& pathUnder,
                             std::string body, std::function<bool(const std::string&)> accept,
                             Failure failure) {
    // Shared so that the posted task or the HTTP callback keeps the handler alive after this call
    // has returned.
    auto shared = std::make_shared<Failure>(std::move(failure));
    if (appKey_.empty() || secretKey_.empty()) {
        // Posted, not called directly, so that the caller's handler never runs inside its own
        // call.
        events_.post([shared] {
            if (*shared) (*shared)({"the leaderboard has no keys", "not_configured", 0, {}});
        });
        return;
    }
    const std::string nonce = freshNonce();
    if (nonce.empty()) {
        events_.post([shared] {
            if (*shared) (*shared)({"no random source for the request", "no_random_source", 0, {}});
        });
        return;
    }
    // One time and one nonce serve both the headers and the signature; reading the clock a second
    // time could give a different second and a signature that does not match.
    const std::string time = std::to_string(clock_());
    HttpRequest request;
    request.method = method;
    request.url = url_ + pathUnder;
    request.headers = {
        {"Accept", "application/json"},
        {"X-Brainlure-Key", appKey_},
        {"X-Brainlure-Time", time},
        {"X-Brainlure-Nonce", nonce},
        {"X-Brainlure-Signature",
         signature(secretKey_, method, path_ + pathUnder, time, nonce, body)},
    };
    if (!body.empty())
        request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    // Moved only now, because the signature and the Content-Type check above still read the body.
    request.body = std::move(body);
    request.timeout = kTimeout;
    request.sizeLimit = kAnswerLimit;
    http_.request(std::move(request), [accept = std::move(accept),
                                       shared](const HttpResult& result) {
        if (!result.isError && isSuccess(result.status)) {
            // A true result means the success handler has already been dealt with; false means it
            // was not called, so exactly one of the two outcomes is reported.
            if (accept(result.body)) return;
            if (*shared)
                (*shared)(
                    {"the service's answer could not be read", "bad_answer", result.status, {}});
            return;
        }
        if (*shared) (*shared)(failureOf(result));
    });
}

void SignedLeaderboard::submitScore(
    const std::string& game, const std::string& user, std::int64_t value,
    std::function<void(const std::string& game, const ScoreEntry&)> success, Failure failure) {
    send(
        "POST", "/scores", jsonText(Json{{"game", game}, {"user", user}, {"value", value}}),
        [game, success = std::move(success)](const std::string& body) {
            const Json answer = Json::parse(body, nullptr, false);
            if (!answer.is_object() || !answer.contains("score")) return false;
            const auto entry = entryOf(answer["score"]);
            // An entry without an id is refused here, as updateScore can address a score only by
            // its id.
            if (!entry || entry->scoreId.empty()) return false;
            if (success) success(gameOf(answer, game), *entry);
            return true;
        },
        std::move(failure));
}

void SignedLeaderboard::updateScore(
    const std::string& scoreId, std::int64_t value,
    std::function<void(const std::string& game, const ScoreEntry&)> success, Failure failure) {
    send(
        "PUT", "/scores/" + percentEncode(scoreId), jsonText(Json{{"value", value}}),
        [success = std::move(success)](const std::string& body) {
            const Json answer = Json::parse(body, nullptr, false);
            if (!answer.is_object() || !answer.contains("score")) return false;
            const auto entry = entryOf(answer["score"]);
            if (!entry) return false;
            // No game was passed to this call, so when the answer names none the handler gets an
            // empty game name. Unlike submitScore, an answer without a score id is accepted.
            if (success) success(gameOf(answer, {}), *entry);
            return true;
        },
        std::move(failure));
}

void SignedLeaderboard::topRankings(
    const std::string& game,
    std::function<void(const std::string& game, const std::vector<ScoreEntry>&)> success,
    Failure failure) {
    send(
        "GET", "/rankings?game=" + percentEncode(game), {},
        [game, success = std::move(success)](const std::string& body) {
            const Json answer = Json::parse(body, nullptr, false);
            if (!answer.is_object() || !answer.contains("ranking")) return false;
            const Json& ranking = answer["ranking"];
            if (!ranking.is_array()) return false;
            std::vector<ScoreEntry> entries;
            for (const Json& item : ranking) {
                auto entry = entryOf(item);
                // One unreadable entry rejects the whole ranking, so the handler never sees a list
                // with gaps. An empty array is a valid answer and gives an empty list.
                if (!entry) return false;
                entries.push_back(std::move(*entry));
            }
            if (success) success(gameOf(answer, game), entries);
            return true;
        },
        std::move(failure));
}

}  // namespace brainlure
