/*
 * Turns a log-in into a chain of callbacks: logIn hands the platform a listener, an opened session
 * sends the variant's request, and the answer is saved and may lead on to the picture download. A
 * table of rules decides what each variant asks for, fetches and tells the player, so one path
 * serves them all. Each log-in carries its own small state, while the stores, the console and the
 * alerts are shared. The log-in, download and reachability callbacks can outlive the session, so
 * they check a weak pointer before touching it.
 */
#include "game/social/SocialSession.h"

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/stage/Alerts.h"
#include "game/social/PlayerIdentity.h"
#include "game/social/Sharing.h"
#include "game/state/Keys.h"

namespace brainlure {
namespace {

// How each place logs in.
struct VariantRules {
    LoginVariant variant;
    std::string_view name;
    bool publishes;            // asks for "publish_actions"
    std::string_view request;  // sent with GET when the session opens
    bool tellsPlayer;          // failures show alerts, not only console lines
    bool fetchesPicture;
};

// One row per variant, found by its `variant` value and not by position. The first row also serves
// as the fallback in rulesOf.
constexpr std::array<VariantRules, 5> kVariants{{
    {LoginVariant::Startup, "start-up", true, "me", false, true},
    {LoginVariant::Home, "home", true, "me", true, true},
    {LoginVariant::Game, "game", true, "me", true, true},
    {LoginVariant::Leaderboard, "leaderboard", false, "me", false, true},
    {LoginVariant::Subject, "subject", false, "me/friends", false, false},
}};

// The reference points into a table that lasts as long as the program, so a PendingLogin can keep
// it however late its events arrive.
const VariantRules& rulesOf(LoginVariant variant) {
    for (const VariantRules& rules : kVariants) {
        if (rules.variant == variant) return rules;
    }
    return kVariants[0];
}

constexpr const char* kNoFacebook = "Please make sure you have access to Facebook.";
// Spelt as the game has always spelt it.
constexpr const char* kNoInternet = "Please onnect to the internet.";
constexpr const char* kDownloadFailed = "Network error - download failed";
constexpr const char* kCannotWatch = "network reachability not supported on this platform";

// A field of the player's record as text: a text as it is, a whole number in decimals;
// anything else counts as absent.
std::optional<std::string> textField(const nlohmann::json& record, const char* field) {
    const auto it = record.find(field);
    if (it == record.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // For a number, dump() gives bare digits: an id of 42 becomes "42". On a text it would add
    // quotation marks, hence the separate branch above.
    if (it->is_number_integer()) return it->dump();
    return std::nullopt;
}

// The id goes into a path: everything but the unreserved characters is percent-encoded, so no
// id can reach another path of the graph host.
std::string encodePathSegment(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte above 0x7F is negative and its shifted value would index
        // before the start of kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // High half first, then the low half: a space (0x20) becomes "%20", and the byte 0xC3
            // gives kHex[12] and kHex[3], so "%C3".
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// Runs on the download's worker thread: only a picture replaces the cached one.
std::string rejectNonPicture(const std::string& body) {
    // A body shorter than the magic bytes compares as unequal, so an empty or cut-off answer needs
    // no length check of its own.
    auto startsWith = [&body](std::string_view magic) {
        return body.compare(0, magic.size(), magic) == 0;
    };
    // The opening bytes of JPEG, PNG and GIF files; "GIF8" covers both GIF87a and GIF89a. The
    // empty result means there is no objection.
    if (startsWith("\xFF\xD8\xFF") || startsWith("\x89PNG\r\n\x1A\n") || startsWith("GIF8"))
        return {};
    return "the answer is not a picture";
}

}  // namespace

std::string_view nameOf(LoginVariant variant) {
    return rulesOf(variant).name;
}

// One log-in's listener state; the platform's client keeps the listener, and with it this.
struct SocialSession::PendingLogin {
    explicit PendingLogin(const VariantRules& variantRules) : rules(variantRules) {}
    const VariantRules& rules;
    // From the moment the session has opened and the request has gone out until its answer.
    bool awaitingAnswer = false;
};

SocialSession::SocialSession(SocialNetwork& network, ReachabilityWatch& reachability, Http& http,
                             PreferenceStore& prefs, Alerts& alerts, Console& console,
                             const Config::Social& settings)
    : network_(network),
      reachability_(reachability),
      http_(http),
      prefs_(prefs),
      alerts_(alerts),
      console_(console),
      settings_(settings) {}

// alive_ holds the only strong reference, so destroying the session expires the weak pointers in
// its callbacks, and they return without using `this`.
SocialSession::~SocialSession() = default;

std::string SocialSession::pictureUrl(const std::string& graphHost, const std::string& playerId) {
    return "http://" + graphHost + "/" + encodePathSegment(playerId) +
           "/picture?type=large&return=true";
}

// Each call makes a fresh PendingLogin, so overlapping log-ins each wait for their own answer and
// keep their own variant's rules.
void SocialSession::logIn(LoginVariant variant) {
    const VariantRules& rules = rulesOf(variant);
    auto login = std::make_shared<PendingLogin>(rules);
    std::vector<std::string> permissions;
    if (rules.publishes) permissions.emplace_back("publish_actions");
    console_.line("Social log-in (" + std::string(rules.name) + ") started");
    // The listener owns the login state through a shared pointer, so copies of it see the same
    // awaitingAnswer. The session is held only weakly.
    network_.logIn(settings_.appId, std::move(permissions),
                   [this, alive = std::weak_ptr<bool>(alive_), login](const SocialEvent& event) {
                       if (alive.expired()) return;
                       handle(*login, event);
                   });
}

// Moves one log-in through its two steps: an opened session sends the request, and the first
// result after that is the answer. An error at either step is logged, and tellPlayer decides
// whether an alert follows. Dialog events change nothing.
void SocialSession::handle(PendingLogin& login, const SocialEvent& event) {
    const std::string variant(login.rules.name);
    switch (event.type) {
        case SocialEvent::Type::Session:
            if (event.isError) {
                console_.line("Social log-in (" + variant + ") failed");
                tellPlayer(login, kNoFacebook);
                return;
            }
            // Other session phases are not an opened session, so they send no request. Errors were
            // dealt with above, whatever their phase.
            if (event.phase != "login") return;
            // Set before the request goes out, so that even an answer delivered from inside the
            // request call is recognised.
            login.awaitingAnswer = true;
            network_.request(login.rules.request, "GET", {});
            return;
        case SocialEvent::Type::Request:
            // Only the answer to the log-in's own request; a later result is another request's.
            if (!login.awaitingAnswer) return;
            // Cleared before the error check, so a failure uses up the wait just as a success
            // does, and a later result cannot overwrite the player's name or id.
            login.awaitingAnswer = false;
            if (event.isError) {
                console_.line("Social request " + std::string(login.rules.request) + " (" +
                              variant + ") failed");
                tellPlayer(login, kNoFacebook);
                return;
            }
            savePlayer(login, event.response);
            return;
        case SocialEvent::Type::Dialog:
            return;
    }
}

void SocialSession::savePlayer(const PendingLogin& login, const std::string& response) {
    // With exceptions turned off, text that is not JSON gives a discarded value, which is not an
    // object and so ends in the same branch as an array or a bare number.
    const nlohmann::json record = nlohmann::json::parse(response, nullptr, false);
    if (!record.is_object()) {
        console_.line("Social request " + std::string(login.rules.request) +
                      " gave no readable answer");
        return;
    }
    // Name and id are saved independently: a record with only one of them updates that key and
    // leaves the other as it was.
    if (auto name = textField(record, "name")) prefs_.save(keys::kPlayerName, std::move(*name));
    const std::optional<std::string> id = textField(record, "id");
    if (id) prefs_.save(keys::kPlayerId, *id);
    console_.line("Social log-in (" + std::string(login.rules.name) + ") successful");
    // An empty id would leave the path without a player, so no picture is asked for.
    if (login.rules.fetchesPicture && id && !id->empty()) downloadPicture(login, *id);
}

void SocialSession::downloadPicture(const PendingLogin& login, const std::string& playerId) {
    // Copied out because the callback may run after the listener, and the login state it owns, are
    // gone.
    const bool tells = login.rules.tellsPlayer;
    http_.download({.url = pictureUrl(settings_.graphHost, playerId),
                    .file = std::string(kProfilePicture),
                    .folder = Folder::Temporary,
                    .validate = rejectNonPicture},
                   [this, alive = std::weak_ptr<bool>(alive_), tells](const DownloadEvent& event) {
                       // Events before the end are ignored; the last one tells success from
                       // failure.
                       if (alive.expired() || event.phase != DownloadEvent::Phase::Ended) return;
                       if (!event.isError) {
                           console_.line("Profile picture downloaded");
                           return;
                       }
                       console_.line(kDownloadFailed);
                       if (tells) alerts_.show({"Brainlure", kNoInternet, {"OK"}, {}});
                   });
}

void SocialSession::tellPlayer(const PendingLogin& login, const char* message) {
    if (login.rules.tellsPlayer) alerts_.show({"Brainlure", message, {"OK"}, {}});
}

Handle SocialSession::watchAndLogIn(LoginVariant variant, std::function<void()> unreachable) {
    if (!reachability_.isSupported()) {
        console_.line(kCannotWatch);
        return Handle();
    }
    const std::string& host =
        variant == LoginVariant::Startup ? settings_.startupReachabilityHost : settings_.webHost;
    // Every reachable report starts a log-in of its own, so a connection that comes and goes leads
    // to several. The weak pointer matters here too, since the caller holds the handle and may
    // keep it longer than the session lives.
    return reachability_.watch(host,
                               [this, alive = std::weak_ptr<bool>(alive_), variant,
                                unreachable = std::move(unreachable)](const Reachability& report) {
                                   if (alive.expired()) return;
                                   if (!report.reachable()) {
                                       if (unreachable) unreachable();
                                       return;
                                   }
                                   if (variant == LoginVariant::Home)
                                       console_.line("START FB SUCCESSFUL");
                                   logIn(variant);
                               });
}

void SocialSession::postPicture() {
    network_.request("me/photos", "POST", {{"message", std::string(sharing::kText)}},
                     SocialImage{std::string(sharing::kPicture)});
    alerts_.show({std::string(sharing::kThanksTitle), std::string(sharing::kThanks), {"OK"}, {}});
}

void SocialSession::challengeFriends() {
    logIn(LoginVariant::Subject);
    // Goes out without waiting for the log-in above, whose session may not have opened yet.
    network_.showDialog("apprequests", {{"message", std::string(sharing::kChallenge)}});
}

}  // namespace brainlure
