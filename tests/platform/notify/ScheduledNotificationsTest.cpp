/*
 * Drives the notification schedule with a clock that the tests move by hand, and checks what
 * poll() delivers and what the stored file still holds afterwards. The schedules a test opens work
 * on the same files_, so opening another one stands for a restart of the game. They also share
 * now_, which they read through a callback, and shown_, which collects the alert texts in the
 * order of delivery. Nothing comes due by itself: a test schedules, moves now_, then calls poll().
 */
#include "platform/notify/ScheduledNotifications.h"

#include <gtest/gtest.h>

#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {
namespace fs = std::filesystem;

class ScheduledNotificationsTest : public ::testing::Test {
protected:
    // root_ is declared before files_ and so is built first; the folder paths given to files_
    // depend on it.
    ScheduledNotificationsTest()
        : root_("brainlure-notify"), files_(root_ / "documents", root_ / "temporary") {}

    // The callbacks hold this, so a schedule sees a change of now_ at its next call and must not
    // outlive the fixture.
    std::unique_ptr<ScheduledNotifications> open() {
        return std::make_unique<ScheduledNotifications>(
            files_, [this] { return now_; },
            [this](const LocalNotification& n) { shown_.push_back(n.alert); });
    }

    static LocalNotification after(std::int64_t seconds, std::string alert) {
        LocalNotification n;
        n.afterSeconds = seconds;
        n.alert = std::move(alert);
        n.sound = "alarm.caf";
        n.data = {{"msg", "Academic Skills"}};
        return n;
    }

    testing::TempFolder root_;
    Files files_;
    // Far beyond the small absolute due times 100 and 200 in the damaged file below, so both are
    // overdue at once.
    std::int64_t now_ = 1'700'000'000;
    std::vector<std::string> shown_;
};

TEST_F(ScheduledNotificationsTest, DeliversEachNotificationOnceWhenItComesDue) {
    auto schedule = open();
    std::vector<NotificationEvent> heard;
    Handle listening = schedule->listen([&](const NotificationEvent& e) { heard.push_back(e); });
    // The later one goes in first, so that the order heard shows sorting by due time and not by
    // insertion.
    schedule->schedule(after(18000, "Brush up on your academic skills!"));
    schedule->schedule(after(60, "sooner"));

    // One second short of 60 delivers nothing and the sixtieth second delivers: a due time equal
    // to the clock counts as due.
    now_ += 59;
    EXPECT_EQ(schedule->poll(), 0u);
    now_ += 1;
    EXPECT_EQ(schedule->poll(), 1u);
    now_ += 18000;
    EXPECT_EQ(schedule->poll(), 1u);
    EXPECT_EQ(schedule->poll(), 0u);

    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].alert, "sooner");
    EXPECT_TRUE(heard[1].local);
    EXPECT_EQ(heard[1].data.at("msg"), "Academic Skills");
    EXPECT_EQ(shown_, (std::vector<std::string>{"sooner", "Brush up on your academic skills!"}));
}

TEST_F(ScheduledNotificationsTest,
       TheScheduleSurvivesARestartAndWhatCameDueMeanwhileArrivesAtStart) {
    {
        auto first = open();
        first->schedule(after(100, "due while closed"));
        first->schedule(after(10'000, "still ahead"));
        first->setBadge(3);
    }
    now_ += 500;  // the game was closed meanwhile
    auto second = open();
    // An overdue entry stays pending until poll() delivers it, so both still count here.
    EXPECT_EQ(second->pendingCount(), 2u);
    EXPECT_EQ(second->badge(), 3);
    EXPECT_EQ(second->poll(), 1u);
    EXPECT_EQ(shown_, (std::vector<std::string>{"due while closed"}));

    // Delivered ones are gone from the file too.
    auto third = open();
    // second is still alive, so the count of 1 shows that poll() wrote the file itself, without
    // waiting for a destructor.
    EXPECT_EQ(third->pendingCount(), 1u);
}

TEST_F(ScheduledNotificationsTest, CalendarTimesAreUtc) {
    EXPECT_EQ(ScheduledNotifications::secondsOf({1970, 1, 1, 0, 0, 0}), 0);
    EXPECT_EQ(ScheduledNotifications::secondsOf({2014, 5, 18, 9, 30, 0}), 1400405400);
    // A leap day: 19782 whole days after the epoch plus 43200 seconds for noon.
    EXPECT_EQ(ScheduledNotifications::secondsOf({2024, 2, 29, 12, 0, 0}), 1709208000);

    auto schedule = open();
    LocalNotification at;
    at.at = UtcTime{2030, 1, 1, 10, 30, 0};
    at.alert = "Don't forget to study Maths";
    schedule->schedule(at);
    now_ = ScheduledNotifications::secondsOf(*at.at) - 1;
    EXPECT_EQ(schedule->poll(), 0u);
    now_ += 1;
    EXPECT_EQ(schedule->poll(), 1u);
}

TEST_F(ScheduledNotificationsTest, AnUnreadableScheduleStartsEmpty) {
    ASSERT_TRUE(files_.writeAtomically(Folder::Documents, "notifications.json", "{ not json"));
    auto schedule = open();
    EXPECT_EQ(schedule->pendingCount(), 0u);
    schedule->schedule(after(1, "fresh"));
    // Opened while the first schedule lives: schedule() has already replaced the unreadable text
    // on disk.
    EXPECT_EQ(open()->pendingCount(), 1u);
}

// A damaged schedule never stops the game: entries that cannot be read are dropped, the others
// are kept and still arrive.
TEST_F(ScheduledNotificationsTest, ADamagedScheduleDropsTheBadEntriesAndKeepsTheGoodOnes) {
    // Of seven entries five go: due as text, due null, a bare null, a bare 7 and a fractional due.
    // The entry due at 100 stays although its other fields have wrong types; those fall back to
    // empty, and of its data only the text value "ok" is kept.
    testing::writeFile(
        root_ / "documents" / "notifications.json",
        R"({"badge": "three", "pending": [)"
        R"({"due": "soon", "alert": "text due"}, {"due": null, "alert": "null due"},)"
        R"( null, 7, {"due": 1.5, "alert": "fraction"},)"
        R"( {"due": 100, "alert": 5, "badge": "x", "sound": [], "data": {"msg": 1, "ok": "y"}},)"
        R"( {"due": 200, "alert": "Revise maths", "data": {"msg": "Maths"}}]})");
    auto schedule = open();
    EXPECT_EQ(schedule->pendingCount(), 2u);
    EXPECT_NE(schedule->droppedWhenRead().find("dropped"), std::string::npos);
    std::vector<NotificationEvent> heard;
    Handle listening = schedule->listen([&](const NotificationEvent& e) { heard.push_back(e); });
    EXPECT_EQ(schedule->poll(), 2u);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].alert, "");
    EXPECT_EQ(heard[0].data, (std::map<std::string, std::string>{{"ok", "y"}}));
    EXPECT_EQ(heard[1].alert, "Revise maths");
}

TEST_F(ScheduledNotificationsTest, AScheduleThatCannotBeReadIsEmpty) {
    // In turn: nesting deep enough to exhaust a recursive reader, text cut off midway, an empty
    // file, an object where the list belongs, and a byte that is not valid UTF-8.
    for (const std::string& bytes :
         {std::string(100000, '['), std::string("{\"pending\": [{\"due\": 1"), std::string(),
          std::string("{\"pending\": {\"due\": 1}}"), std::string("\"\xff\"")}) {
        testing::writeFile(root_ / "documents" / "notifications.json", bytes);
        EXPECT_EQ(open()->pendingCount(), 0u);
        EXPECT_EQ(ScheduledNotifications::countReadable(bytes), 0u);
    }
}

// The same reminder scheduled in several runs, all overdue at the next start: shown once.
TEST_F(ScheduledNotificationsTest, IdenticalRemindersThatCameDueTogetherArriveOnce) {
    {
        auto first = open();
        for (int run = 0; run < 3; ++run) first->schedule(after(60, "Brush up!"));
        first->schedule(after(60, "Another text"));
    }
    now_ += 3600;
    auto next = open();
    // Four were scheduled, but the three equal ones count as one delivery; the other text has the
    // same due time and still arrives.
    EXPECT_EQ(next->poll(), 2u);
    EXPECT_EQ(shown_, (std::vector<std::string>{"Brush up!", "Another text"}));
    EXPECT_EQ(next->pendingCount(), 0u);
    EXPECT_EQ(open()->poll(), 0u);
}

}  // namespace
}  // namespace brainlure
