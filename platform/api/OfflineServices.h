/*
 * Gives the game objects for the social network, reachability and leaderboard interfaces where no
 * such service exists, so callers need no separate path for that case. OfflineServices owns all
 * three, and each holds a reference to the same TaskQueue, which must outlive them.
 */
#pragma once

#include "engine/core/TaskQueue.h"
#include "platform/api/Leaderboard.h"
#include "platform/api/SocialNetwork.h"

namespace brainlure {

// The social network, reachability and leaderboard of a platform that has none, as if the
// network were down: every call fails, and every watch reports the host unreachable once, at
// the next drain of the queue.
struct OfflineServices {
    class Social final : public SocialNetwork {
    public:
        explicit Social(TaskQueue& events) : events_(events) {}
        void logIn(std::string_view appId, std::vector<std::string> permissions,
                   SocialListener listener) override;
        void request(std::string_view path, std::string_view method,
                     std::map<std::string, std::string> params,
                     std::optional<SocialImage> image = std::nullopt) override;
        void showDialog(std::string_view name, std::map<std::string, std::string> params) override;

    private:
        void failLater(SocialEvent event);
        TaskQueue& events_;
        // Null until a listener is stored. Shared ownership lets an event already queued keep its
        // listener alive after a later log-in has replaced this one.
        std::shared_ptr<const SocialListener> latest_;
    };

    class Reachable final : public ReachabilityWatch {
    public:
        explicit Reachable(TaskQueue& events) : events_(events) {}
        // True although no host is ever reachable: a caller that asks first still goes on to
        // watch, and so hears that the host is unreachable.
        bool isSupported() const override { return true; }
        [[nodiscard]] Handle watch(std::string host,
                                   std::function<void(const Reachability&)> listener) override;

    private:
        TaskQueue& events_;
    };

    class Board final : public Leaderboard {
    public:
        explicit Board(TaskQueue& events) : events_(events) {}
        // Keeps neither key, as no request is ever signed here; the interface gives this call no
        // handler, so there is nothing to report.
        void configure(std::string, std::string) override {}
        void submitScore(const std::string& game, const std::string& user, std::int64_t value,
                         std::function<void(const std::string&, const ScoreEntry&)> success,
                         Failure failure) override;
        void updateScore(const std::string& scoreId, std::int64_t value,
                         std::function<void(const std::string&, const ScoreEntry&)> success,
                         Failure failure) override;
        void topRankings(
            const std::string& game,
            std::function<void(const std::string&, const std::vector<ScoreEntry>&)> success,
            Failure failure) override;

    private:
        // Takes the failure handler alone, since the success handlers have nothing to receive.
        void failLater(Failure failure);
        TaskQueue& events_;
    };

    explicit OfflineServices(TaskQueue& events)
        : social(events), reachability(events), leaderboard(events) {}

    // Callers may hold these through their interfaces, but only while this struct lives.
    Social social;
    Reachable reachability;
    Board leaderboard;
};

}  // namespace brainlure
