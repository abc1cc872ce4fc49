#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "engine/time/Scheduler.h"
#include "platform/api/Http.h"
#include "platform/api/SocialNetwork.h"

namespace brainlure {

// Reachability as a desktop sees it: a host is reachable when "http://HOST/" answers at all,
// whatever the status, and a reachable host counts as reached over Wi-Fi (a desktop has no
// cellular link). Each watch probes at once, then again `interval` after each answer on the
// game's clock; its listener hears the first answer, and after that only changes. A watch stops
// when its handle goes, also from inside its own listener; nothing is reported after that.
class ProbingReachability final : public ReachabilityWatch {
public:
    struct Options {
        TimeMs interval = 5'000;
        std::chrono::milliseconds timeout{4'000};  // of one probe
    };

    // `http` and `scheduler` must outlive every watch.
    ProbingReachability(Http& http, Scheduler& scheduler);
    ProbingReachability(Http& http, Scheduler& scheduler, Options options);

    bool isSupported() const override { return true; }
    [[nodiscard]] Handle watch(std::string host,
                               std::function<void(const Reachability&)> listener) override;

private:
    Http& http_;
    Scheduler& scheduler_;
    Options options_;
};

}  // namespace brainlure
