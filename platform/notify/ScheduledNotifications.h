#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/time/Signal.h"
#include "platform/api/Files.h"
#include "platform/api/Notifications.h"

namespace brainlure {

// Local notifications kept in "notifications.json" in the documents folder, so that the
// schedule survives restarts. poll() (once a frame) delivers every notification that has come
// due: shown by the platform's presenter and handed to the listeners. One that came due while
// the game was closed is delivered by the first poll after the next start, once; identical ones
// (same text and data) that come due together are delivered once. A damaged file never stops
// the game: entries that cannot be read are dropped and the others kept.
class ScheduledNotifications final : public Notifications {
public:
    // The time now, in seconds since 1970 (UTC).
    using Clock = std::function<std::int64_t()>;
    // Shows a notification to the player (a desktop notification, say).
    using Presenter = std::function<void(const LocalNotification&)>;

    ScheduledNotifications(const Files& files, Clock clock, Presenter presenter);

    void schedule(const LocalNotification& notification) override;
    void setBadge(int number) override;
    int badge() const override { return badge_; }
    Handle listen(std::function<void(const NotificationEvent&)> listener) override {
        return arrived_.connect(std::move(listener));
    }

    // Delivers what has come due; returns how many.
    std::size_t poll();
    // The due times of everything still to come (seconds since 1970, UTC).
    std::vector<std::int64_t> dueTimes() const;
    // Told the due times at once and after every change of the schedule (so that the desktop
    // session can deliver them while the game is closed).
    void setScheduleListener(std::function<void(const std::vector<std::int64_t>&)> listener);
    std::size_t pendingCount() const { return pending_.size(); }

    // Seconds since 1970 of a UTC calendar time.
    static std::int64_t secondsOf(const UtcTime& time);

    // Why part or all of the schedule file was dropped when it was read; empty when none was.
    const std::string& droppedWhenRead() const { return dropped_; }
    // How many entries of a schedule file's bytes can be read; never throws, for any bytes.
    static std::size_t countReadable(std::string_view bytes);

private:
    struct Pending {
        std::int64_t due = 0;
        LocalNotification notification;
    };
    void load();
    // The entries of a schedule file that can be read; `dropped` says what was not.
    static std::vector<Pending> parseSchedule(const nlohmann::json& json, std::string& dropped);
    void store() const;

    const Files& files_;
    Clock clock_;
    Presenter presenter_;
    std::vector<Pending> pending_;
    int badge_ = 0;
    std::string dropped_;
    Signal<const NotificationEvent&> arrived_;
    std::function<void(const std::vector<std::int64_t>&)> scheduleListener_;
};

}  // namespace brainlure
