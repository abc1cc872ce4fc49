#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/time/Handle.h"

namespace brainlure {

// What the social-network client reports, always on the event thread.
struct SocialEvent {
    enum class Type { Session, Request, Dialog };
    Type type = Type::Session;
    // Session: "login" when the session has opened (other phases are ignored by the game).
    std::string phase;
    bool isError = false;
    // Request: the result's JSON text. Dialog: the dialog's name.
    std::string response;
    std::string name;
};

using SocialListener = std::function<void(const SocialEvent&)>;

// An image from the game's own files, sent with a graph request: a plain file name is looked up
// in the game's asset folder, a path is read as it stands.
struct SocialImage {
    std::filesystem::path file;
    std::string contentType = "image/jpeg";
};

// The social network's client: log-in, graph requests and named dialogs. Every result comes
// back later as an event: a log-in's to its own listener, a graph request's to the listener of
// the latest log-in.
class SocialNetwork {
public:
    virtual ~SocialNetwork() = default;
    virtual void logIn(std::string_view appId, std::vector<std::string> permissions,
                       SocialListener listener) = 0;
    // `method` is "GET" or "POST"; `image` is sent as the parameter "source".
    virtual void request(std::string_view path, std::string_view method,
                         std::map<std::string, std::string> params,
                         std::optional<SocialImage> image = std::nullopt) = 0;
    virtual void showDialog(std::string_view name, std::map<std::string, std::string> params) = 0;
};

// Whether a host can be reached, and how: reported once when the watch starts and again
// whenever it changes.
struct Reachability {
    bool cellular = false;
    bool wifi = false;
    bool reachable() const { return cellular || wifi; }
    friend bool operator==(const Reachability&, const Reachability&) = default;
};

class ReachabilityWatch {
public:
    virtual ~ReachabilityWatch() = default;
    virtual bool isSupported() const = 0;
    // Watches the host for as long as the handle lives.
    [[nodiscard]] virtual Handle watch(std::string host, std::function<void(const Reachability&)> listener) = 0;
};

}  // namespace brainlure
