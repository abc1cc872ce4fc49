// "notifications.json": any schedule loads, delivers what is due and is written back whole.
#include <cstdint>

#include "platform/notify/ScheduledNotifications.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static brainlure::fuzz::FuzzFolder folder;
    folder.place("notifications.json", data, size);
    // The schedule reads this variable through the lambda, so adding to it moves the schedule's
    // clock.
    std::int64_t now = 1'400'000'000;
    brainlure::ScheduledNotifications schedule(folder.files(), [&now] { return now; },
                                                [](const brainlure::LocalNotification&) {});
    schedule.poll();
    // Ten years of 365 days, 315,360,000 seconds, so that the second poll meets entries that were
    // still ahead at the first.
    now += 10LL * 365 * 24 * 3600;
    schedule.poll();
    brainlure::LocalNotification reminder;
    reminder.afterSeconds = 60;
    reminder.alert = "Time to study";
    schedule.schedule(reminder);
    return 0;
}
