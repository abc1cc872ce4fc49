#include "platform/api/App.h"

#include "engine/Engine.h"
#include "platform/api/OfflineServices.h"

namespace brainlure {

PlatformServices::PlatformServices(Engine& engine, PreferenceStore& prefs, Audio& audio,
                                   System& system, Console& console, Http& http, Files& files,
                                   Notifications& notifications, Adverts& adverts,
                                   SocialNetwork& social, ReachabilityWatch& reachability,
                                   Leaderboard& leaderboard, std::uint32_t randomSeed)
    : engine(engine),
      prefs(prefs),
      audio(audio),
      system(system),
      console(console),
      http(http),
      files(files),
      notifications(notifications),
      adverts(adverts),
      social(social),
      reachability(reachability),
      leaderboard(leaderboard),
      randomSeed(randomSeed) {}

PlatformServices::PlatformServices(Engine& engine, PreferenceStore& prefs, Audio& audio,
                                   System& system, Console& console, Http& http, Files& files,
                                   Notifications& notifications, Adverts& adverts,
                                   std::uint32_t randomSeed)
    : PlatformServices(engine, prefs, audio, system, console, http, files, notifications, adverts,
                       std::make_shared<OfflineServices>(engine.tasks()), randomSeed) {}

PlatformServices::PlatformServices(Engine& engine, PreferenceStore& prefs, Audio& audio,
                                   System& system, Console& console, Http& http, Files& files,
                                   Notifications& notifications, Adverts& adverts,
                                   std::shared_ptr<OfflineServices> offline,
                                   std::uint32_t randomSeed)
    : PlatformServices(engine, prefs, audio, system, console, http, files, notifications, adverts,
                       offline->social, offline->reachability, offline->leaderboard, randomSeed) {
    // The references already point into the object behind this pointer, and moving the pointer
    // leaves that object where it is. It is stored in the body because a delegating constructor
    // cannot initialise members itself.
    offline_ = std::move(offline);
}

namespace {

// Set on the watch's handle; a report still queued when it goes is dropped.
class Flag final : public Cancellable {
public:
    void cancel() override { cancelled = true; }
    bool finished() const override { return cancelled; }
    bool cancelled = false;
};

}  // namespace

void OfflineServices::Social::failLater(SocialEvent event) {
    // The listener is taken now, not when the task runs, so a later logIn does not redirect this
    // failure. Without a listener the event is dropped.
    events_.post([listener = latest_, event = std::move(event)] {
        if (listener && *listener) (*listener)(event);
    });
}

void OfflineServices::Social::logIn(std::string_view, std::vector<std::string>,
                                    SocialListener listener) {
    // Set before the failure is posted, so this call's own listener hears it; later requests and
    // dialogs, which bring no listener, report to it as well.
    latest_ = std::make_shared<const SocialListener>(std::move(listener));
    failLater({.type = SocialEvent::Type::Session, .phase = "loginFailed", .isError = true});
}

void OfflineServices::Social::request(std::string_view, std::string_view,
                                      std::map<std::string, std::string>,
                                      std::optional<SocialImage>) {
    failLater({.type = SocialEvent::Type::Request, .isError = true});
}

void OfflineServices::Social::showDialog(std::string_view name,
                                         std::map<std::string, std::string>) {
    failLater({.type = SocialEvent::Type::Dialog, .isError = true, .name = std::string(name)});
}

Handle OfflineServices::Reachable::watch(std::string,
                                         std::function<void(const Reachability&)> listener) {
    auto flag = std::make_shared<Flag>();
    // The task copies the pointer before the handle takes it over below, so the task sees when the
    // handle is cancelled. The listener gets a single report, whatever the host.
    events_.post([flag, listener = std::move(listener)] {
        if (!flag->cancelled && listener) listener(Reachability{});
    });
    return Handle(std::move(flag));
}

void OfflineServices::Board::failLater(Failure failure) {
    // Only the failure callback is run; the success callbacks of the three calls below are
    // discarded, and an empty failure callback means that nothing is reported.
    events_.post([failure = std::move(failure)] {
        if (failure) failure({"the network is off", "offline", 0, {}});
    });
}

void OfflineServices::Board::submitScore(const std::string&, const std::string&, std::int64_t,
                                         std::function<void(const std::string&, const ScoreEntry&)>,
                                         Failure failure) {
    failLater(std::move(failure));
}

void OfflineServices::Board::updateScore(const std::string&, std::int64_t,
                                         std::function<void(const std::string&, const ScoreEntry&)>,
                                         Failure failure) {
    failLater(std::move(failure));
}

void OfflineServices::Board::topRankings(
    const std::string&, std::function<void(const std::string&, const std::vector<ScoreEntry>&)>,
    Failure failure) {
    failLater(std::move(failure));
}

}  // namespace brainlure
