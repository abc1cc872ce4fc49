#pragma once

#include "engine/core/TaskQueue.h"
#include "platform/api/Leaderboard.h"
#include "platform/api/SocialNetwork.h"

namespace brainlure {

// What the game runs on where the platform has no social-network client: a log-in never
// opens a session, so nothing is requested, saved or downloaded.
class UnreachableSocialNetwork final : public SocialNetwork {
public:
    void logIn(std::string_view, std::vector<std::string>, SocialListener) override {}
    void request(std::string_view, std::string_view, std::map<std::string, std::string>,
                 std::optional<SocialImage>) override {}
    void showDialog(std::string_view, std::map<std::string, std::string>) override {}
};

// A platform that cannot watch reachability.
class NoReachabilityWatch final : public ReachabilityWatch {
public:
    bool isSupported() const override { return false; }
    Handle watch(std::string, std::function<void(const Reachability&)>) override { return Handle(); }
};

// Where the platform has no leaderboard client every call fails as a transport failure would,
// a moment later on the event thread.
class UnreachableLeaderboard final : public Leaderboard {
public:
    explicit UnreachableLeaderboard(TaskQueue& events) : events_(events) {}
    void configure(std::string, std::string) override {}
    void submitScore(const std::string&, const std::string&, std::int64_t,
                     std::function<void(const std::string&, const ScoreEntry&)>, Failure failure) override {
        fail(std::move(failure));
    }
    void updateScore(const std::string&, std::int64_t,
                     std::function<void(const std::string&, const ScoreEntry&)>, Failure failure) override {
        fail(std::move(failure));
    }
    void topRankings(const std::string&,
                     std::function<void(const std::string&, const std::vector<ScoreEntry>&)>,
                     Failure failure) override {
        fail(std::move(failure));
    }

private:
    void fail(Failure failure) {
        events_.post([failure = std::move(failure)] {
            if (failure) failure({"no leaderboard client on this platform", "", 0, ""});
        });
    }
    TaskQueue& events_;
};

}  // namespace brainlure
