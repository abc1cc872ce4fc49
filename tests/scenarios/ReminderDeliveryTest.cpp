// The delivery the desktop session runs while the game is closed (`--deliver-reminders`): it
// shows what has come due and takes it off the game's schedule, keeps the later reminders, shows
// nothing while notifications are switched off, and leaves everything to the game while it runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {

// One reminder long due and one in 2100.
const std::string kSchedule = R"({"badge":0,"pending":[
  {"due":1,"alert":"Don't forget to study Maths","badge":0,"sound":"alarm.caf","data":{"msg":"Subject Reminder"}},
  {"due":4102444800,"alert":"Don't forget to study History","badge":0,"sound":"alarm.caf","data":{"msg":"Subject Reminder"}}]})";

class ReminderDelivery : public ::testing::Test {
protected:
    // A first start with the notifications switch as given, then the schedule above.
    void prepare(bool notificationsOn) {
        scenario.run(std::string("pref push_notifications ") +
                     (notificationsOn ? "true" : "false") + "\nnet off\nwait 16\nquit\n");
        scenario.writeDocument("notifications.json", kSchedule);
    }
    ProgramRun deliver() {
        return runProgram(
            {gameExecutable().string(), "--deliver-reminders", "due", "--data-dir",
             scenario.dataFolder().string(), "--temp-dir", scenario.tempFolder().string()},
            {}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
    }

    Scenario scenario;
};

TEST_F(ReminderDelivery, ShowsWhatHasComeDueAndKeepsTheLaterOnes) {
    prepare(true);
    const ProgramRun run = deliver();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Reminder shown: Don't forget to study Maths"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("History"), std::string::npos) << run.out;
    const std::string left = scenario.readDocument("notifications.json");
    EXPECT_EQ(left.find("Maths"), std::string::npos) << left;
    EXPECT_NE(left.find("Don't forget to study History"), std::string::npos) << left;
    // Delivered once: a second run finds nothing due.
    EXPECT_EQ(deliver().out.find("Reminder shown"), std::string::npos);
}

TEST_F(ReminderDelivery, ShowsNothingWhileNotificationsAreOff) {
    prepare(false);
    const ProgramRun run = deliver();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("Reminder shown"), std::string::npos) << run.out;
    EXPECT_NE(
        run.out.find("Reminder not shown, notifications are off: Don't forget to study Maths"),
        std::string::npos)
        << run.out;
}

TEST_F(ReminderDelivery, LeavesTheRemindersToTheRunningGame) {
    prepare(true);
    // As the running game holds it.
    const int lock =
        ::open((scenario.dataFolder() / "running.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const ProgramRun run = deliver();
    ::close(lock);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("Reminder"), std::string::npos) << run.out;
    EXPECT_EQ(scenario.readDocument("notifications.json"), kSchedule);
}

TEST(ReminderDeliveryCommandLine, TakesDueOrSessionOnly) {
    const ProgramRun run = runProgram({gameExecutable().string(), "--deliver-reminders=later"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--deliver-reminders: takes due or session"), std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace brainlure::testing
