#include "platform/notify/ScheduledNotifications.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace brainlure {
namespace {

constexpr const char* kFile = "notifications.json";

// Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::int64_t ScheduledNotifications::secondsOf(const UtcTime& t) {
    return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) *
               86400 +
           t.hour * 3600 + t.minute * 60 + t.second;
}

ScheduledNotifications::ScheduledNotifications(const Files& files, Clock clock, Presenter presenter)
    : files_(files), clock_(std::move(clock)), presenter_(std::move(presenter)) {
    load();
}

void ScheduledNotifications::load() {
    const auto bytes = files_.read(Folder::Documents, kFile);
    if (!bytes) return;
    const auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (!json.is_object()) return;  // unreadable: start with an empty schedule
    badge_ = json.value("badge", 0);
    for (const auto& item : json.value("pending", nlohmann::json::array())) {
        if (!item.is_object() || !item.contains("due")) continue;
        Pending pending;
        pending.due = item.value("due", std::int64_t{0});
        pending.notification.alert = item.value("alert", "");
        pending.notification.badge = item.value("badge", 0);
        pending.notification.sound = item.value("sound", "");
        if (item.contains("data") && item["data"].is_object()) {
            for (const auto& [key, value] : item["data"].items()) {
                if (value.is_string()) pending.notification.data[key] = value.get<std::string>();
            }
        }
        pending_.push_back(std::move(pending));
    }
}

void ScheduledNotifications::store() const {
    nlohmann::json json;
    json["badge"] = badge_;
    json["pending"] = nlohmann::json::array();
    for (const Pending& pending : pending_) {
        json["pending"].push_back({{"due", pending.due},
                                   {"alert", pending.notification.alert},
                                   {"badge", pending.notification.badge},
                                   {"sound", pending.notification.sound},
                                   {"data", pending.notification.data}});
    }
    files_.writeAtomically(Folder::Documents, kFile, json.dump(2) + "\n");
}

void ScheduledNotifications::schedule(const LocalNotification& notification) {
    Pending pending;
    pending.notification = notification;
    if (notification.at) {
        pending.due = secondsOf(*notification.at);
    } else {
        pending.due = clock_() + notification.afterSeconds.value_or(0);
    }
    pending_.push_back(std::move(pending));
    store();
}

void ScheduledNotifications::setBadge(int number) {
    if (number == badge_) return;
    badge_ = number;
    store();
}

std::size_t ScheduledNotifications::poll() {
    if (pending_.empty()) return 0;
    const std::int64_t now = clock_();
    std::vector<Pending> due;
    std::vector<Pending> later;
    for (Pending& pending : pending_) {
        (pending.due <= now ? due : later).push_back(std::move(pending));
    }
    if (due.empty()) {
        pending_ = std::move(later);
        return 0;
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const Pending& a, const Pending& b) { return a.due < b.due; });
    // Taken off the schedule before anyone hears of it, so a crash in a listener cannot make
    // it arrive twice.
    pending_ = std::move(later);
    store();
    for (const Pending& pending : due) {
        badge_ = pending.notification.badge;
        if (presenter_) presenter_(pending.notification);
        arrived_.emit(NotificationEvent{true, pending.notification.alert, pending.notification.data});
    }
    return due.size();
}

}  // namespace brainlure
