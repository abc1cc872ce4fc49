#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/time/Handle.h"

namespace brainlure {

// A calendar time in UTC.
struct UtcTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const UtcTime&, const UtcTime&) = default;
};

// A local notification: due a number of seconds after scheduling, or at a UTC calendar time.
struct LocalNotification {
    std::optional<std::int64_t> afterSeconds;
    std::optional<UtcTime> at;
    std::string alert;
    int badge = 0;
    std::string sound;
    std::map<std::string, std::string> data;
};

struct NotificationEvent {
    bool local = true;  // false for a remote (push) notification
    std::string alert;
    std::map<std::string, std::string> data;
};

// Local notifications. The schedule survives restarts; a notification that comes due while
// the game runs is shown and handed to the listeners; one that came due while the game was
// closed is delivered at the next start.
class Notifications {
public:
    virtual ~Notifications() = default;
    virtual void schedule(const LocalNotification& notification) = 0;
    virtual void setBadge(int number) = 0;
    virtual int badge() const = 0;
    // Listens for notifications arriving while the game runs, as long as the handle lives.
    [[nodiscard]] virtual Handle listen(std::function<void(const NotificationEvent&)> listener) = 0;
};

}  // namespace brainlure
