/*
 * placeholder
 */
#include "platform/notify/ScheduledNotifications.h"

#include <algorithm>
#include <climits>

#include "platform/api/JsonReader.h"

#include <nlohmann/json.hpp>

namespace brainlure {
namespace {

constexpr const char* kFile = "notifications.json";
// A schedule is an object holding a list of flat objects.
constexpr JsonLimits kLimits{4 * 1024 * 1024, 8};

// Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so that a leap day falls at the very end: January and February
    // belong to the year before.
    year -= month <= 2;
    // An era is 400 years, or 146097 days. Division truncates towards zero, so negative years are
    // shifted first: year -1 gives era -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the shifted year is 1969: era 4, year of era 369, day of year 306, day of era
    // 135080. Then 4 * 146097 + 135080 - 719468 is 0.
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
    auto read = readJsonFile<nlohmann::json>(files_, Folder::Documents, kFile, kLimits);
    if (const auto* error = std::get_if<JsonError>(&read)) {
        // Missing is the usual case; anything else starts an empty schedule.
        if (files_.exists(Folder::Documents, kFile)) dropped_ = error->reason;
        return;
    }
    const nlohmann::json& json = std::get<nlohmann::json>(read);
    pending_ = parseSchedule(json, dropped_);
    badge_ = static_cast<int>(std::clamp<std::int64_t>(
        json_read::integer(json_read::member(json, "badge")).value_or(0), INT_MIN, INT_MAX));
}

std::vector<ScheduledNotifications::Pending> ScheduledNotifications::parseSchedule(
    const nlohmann::json& json, std::string& dropped) {
    std::vector<Pending> pending;
    const nlohmann::json* list = json_read::member(json, "pending");
    if (!list || !list->is_array()) return pending;
    std::size_t bad = 0;
    for (const auto& item : *list) {
        // An entry without a due time that is a whole number is damage: it is dropped, the
        // others are kept.
        const auto due = json_read::integer(json_read::member(item, "due"));
        if (!due) {
            ++bad;
            continue;
        }
        Pending entry;
        entry.due = *due;
        entry.notification.alert = json_read::text(json_read::member(item, "alert")).value_or("");
        entry.notification.badge = static_cast<int>(std::clamp<std::int64_t>(
            json_read::integer(json_read::member(item, "badge")).value_or(0), INT_MIN, INT_MAX));
        entry.notification.sound = json_read::text(json_read::member(item, "sound")).value_or("");
        if (const nlohmann::json* data = json_read::member(item, "data");
            data && data->is_object()) {
            for (const auto& [key, value] : data->items()) {
                // Values that are not strings are skipped one by one; the entry itself is kept.
                if (value.is_string()) entry.notification.data[key] = value.get<std::string>();
            }
        }
        pending.push_back(std::move(entry));
    }
    if (bad > 0) dropped = std::to_string(bad) + " entries without a due time were dropped";
    return pending;
}

std::size_t ScheduledNotifications::countReadable(std::string_view bytes) {
    // Uses the limits and the parser that load uses, so the count matches what a start would keep.
    // Bytes that are not valid JSON within those limits count as 0.
    auto read = parseJson<nlohmann::json>(bytes, kLimits);
    const auto* json = std::get_if<nlohmann::json>(&read);
    if (!json) return 0;
    std::string dropped;
    return parseSchedule(*json, dropped).size();
}

std::vector<std::int64_t> ScheduledNotifications::dueTimes() const {
    std::vector<std::int64_t> times;
    for (const Pending& pending : pending_) times.push_back(pending.due);
    return times;
}

void ScheduledNotifications::setScheduleListener(
    std::function<void(const std::vector<std::int64_t>&)> listener) {
    scheduleListener_ = std::move(listener);
    if (scheduleListener_) scheduleListener_(dueTimes());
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
    if (scheduleListener_) scheduleListener_(dueTimes());
}

void ScheduledNotifications::schedule(const LocalNotification& notification) {
    Pending pending;
    pending.notification = notification;
    // A calendar time wins over a delay. With neither, the notification is due now and goes out at
    // the next poll.
    if (notification.at) {
        pending.due = secondsOf(*notification.at);
    } else {
        pending.due = clock_() + notification.afterSeconds.value_or(0);
    }
    pending_.push_back(std::move(pending));
    store();
}

void ScheduledNotifications::setBadge(int number) {
    // An unchanged badge would otherwise rewrite the file and call the schedule listener for
    // nothing.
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
    // The loop has moved every entry out of pending_, so they must be put back even when nothing
    // is due.
    if (due.empty()) {
        pending_ = std::move(later);
        return 0;
    }
    // Delivers the oldest first; entries with equal due times keep the order in which they were
    // scheduled. This also decides which badge is left standing, that of the last one delivered.
    std::stable_sort(due.begin(), due.end(),
                     [](const Pending& a, const Pending& b) { return a.due < b.due; });
    // Copies that came due together (the same reminder scheduled in several runs) are shown once.
    std::vector<Pending> distinct;
    // The first of several equal entries is kept, which after the sort is the one due earliest.
    // Badge and sound are not compared, so copies that differ only there also count as one.
    for (Pending& pending : due) {
        const auto same = [&](const Pending& shown) {
            return shown.notification.alert == pending.notification.alert &&
                   shown.notification.data == pending.notification.data;
        };
        if (std::none_of(distinct.begin(), distinct.end(), same)) {
            distinct.push_back(std::move(pending));
        }
    }
    due = std::move(distinct);
    // Taken off the schedule before anyone hears of it, so a crash in a listener cannot make
    // it arrive twice.
    pending_ = std::move(later);
    store();
    // Walks the local list, so a listener that schedules another notification changes pending_
    // without disturbing this loop.
    for (const Pending& pending : due) {
        badge_ = pending.notification.badge;
        if (presenter_) presenter_(pending.notification);
        arrived_.emit(
            NotificationEvent{true, pending.notification.alert, pending.notification.data});
    }
    return due.size();
}

}  // namespace brainlure
