// The schedule of reminders handed to the desktop session, so that they come while the game is
// closed: user timers where the session has a service manager, an autostart entry otherwise.

#include "platform/notify/SessionReminders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/support/TestFiles.h"

namespace brainlure {
namespace {
namespace fs = std::filesystem;

// 2030-01-08 09:30:00 UTC and a week later.
constexpr std::int64_t kFirst = 1894095000;
constexpr std::int64_t kSecond = kFirst + 7 * 86400;

std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) line += (line.empty() ? "" : " ") + word;
    return line;
}

// The programs the session would run, recorded; systemctl answers as a session with or
// without a user service manager.
struct RecordedSession {
    bool serviceManager = false;
    std::vector<std::string> commands;

    SessionReminders::Runner runner() {
        return [this](const std::vector<std::string>& arguments) {
            commands.push_back(joined(arguments));
            if (arguments.front() == "systemctl") return serviceManager ? 0 : 1;
            return 0;
        };
    }
    std::size_t count(const std::string& command) const {
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
    }
};

class SessionRemindersTest : public ::testing::Test {
protected:
    SessionReminders make() {
        return SessionReminders({.deliveryCommand = {"/opt/bl/bin/brainlure", "--data-dir",
                                                     "/home/p/data", "--deliver-reminders"},
                                 .configFolder = folder.path(),
                                 .run = session.runner()});
    }
    fs::path unit(const std::string& name) const {
        return folder.path() / "systemd" / "user" / name;
    }
    fs::path autostart() const {
        return folder.path() / "autostart" / "brainlure-reminders.desktop";
    }

    testing::TempFolder folder{"brainlure-session"};
    RecordedSession session;
};

TEST_F(SessionRemindersTest,
       WithoutAServiceManagerALoginEntryRunsTheDeliveryWhileAnythingIsScheduled) {
    SessionReminders reminders = make();
    EXPECT_FALSE(reminders.hasServiceManager());
    reminders.update({kFirst});
    ASSERT_TRUE(fs::is_regular_file(autostart()));
    const std::string entry = testing::readFile(autostart());
    EXPECT_NE(entry.find("Exec=\"/opt/bl/bin/brainlure\" \"--data-dir\" \"/home/p/data\" "
                         "\"--deliver-reminders\" \"session\"\n"),
              std::string::npos)
        << entry;
    EXPECT_FALSE(fs::exists(folder.path() / "systemd"));

    // Closing the game starts the delivery for the rest of this session.
    reminders.gameClosing();
    EXPECT_EQ(
        session.count("/opt/bl/bin/brainlure --data-dir /home/p/data --deliver-reminders session"),
        1u);

    // Nothing left to deliver: no entry, and nothing started at the close.
    reminders.update({});
    EXPECT_FALSE(fs::exists(autostart()));
    reminders.gameClosing();
    EXPECT_EQ(
        session.count("/opt/bl/bin/brainlure --data-dir /home/p/data --deliver-reminders session"),
        1u);
}

TEST_F(SessionRemindersTest,
       WithAServiceManagerEachDueTimeHasAPersistentTimerUntilItLeavesTheSchedule) {
    session.serviceManager = true;
    {
        SessionReminders reminders = make();
        ASSERT_TRUE(reminders.hasServiceManager());
        reminders.update({kFirst, kSecond, kFirst});
        const std::string timer = testing::readFile(unit("brainlure-reminder-1894095000.timer"));
        EXPECT_NE(timer.find("OnCalendar=2030-01-08 09:30:00 UTC\n"), std::string::npos) << timer;
        EXPECT_NE(timer.find("Persistent=true\n"), std::string::npos) << timer;
        const std::string service =
            testing::readFile(unit("brainlure-reminder-1894095000.service"));
        EXPECT_NE(
            service.find("ExecStart=\"/opt/bl/bin/brainlure\" \"--data-dir\" \"/home/p/data\" "
                         "\"--deliver-reminders\" \"due\"\n"),
            std::string::npos)
            << service;
        EXPECT_TRUE(fs::is_regular_file(unit("brainlure-reminder-1894699800.timer")));
        EXPECT_EQ(
            session.count("systemctl --user enable --now brainlure-reminder-1894095000.timer"), 1u);
        EXPECT_EQ(
            session.count("systemctl --user enable --now brainlure-reminder-1894699800.timer"), 1u);
        EXPECT_FALSE(fs::exists(autostart()));

        // The first one delivered by the running game: its timer goes.
        reminders.update({kSecond});
        EXPECT_EQ(
            session.count("systemctl --user disable --now brainlure-reminder-1894095000.timer"),
            1u);
        EXPECT_FALSE(fs::exists(unit("brainlure-reminder-1894095000.timer")));
        EXPECT_FALSE(fs::exists(unit("brainlure-reminder-1894095000.service")));
    }
    // The next start finds the timer left and neither makes it again nor drops it.
    session.commands.clear();
    SessionReminders again = make();
    again.update({kSecond});
    EXPECT_EQ(session.count("systemctl --user enable --now brainlure-reminder-1894699800.timer"),
              0u);
    EXPECT_TRUE(fs::is_regular_file(unit("brainlure-reminder-1894699800.timer")));
    again.update({});
    EXPECT_FALSE(fs::exists(unit("brainlure-reminder-1894699800.timer")));
}

// Under the session's real user service manager, where there is one: a timer of a name this
// test alone uses, seen by systemd and removed again.
TEST(SessionRemindersOnThisMachine, TheUserServiceManagerListsTheTimerUntilItIsCancelled) {
    const std::string prefix = "brainlure-test-" + std::to_string(::getpid()) + "-";
    SessionReminders reminders({.deliveryCommand = {"/bin/true", "--deliver-reminders"},
                                .configFolder = SessionReminders::defaultConfigFolder(),
                                .unitPrefix = prefix});
    if (!reminders.hasServiceManager())
        GTEST_SKIP() << "this session has no user service manager (systemctl --user)";
    const testing::TempFolder out("brainlure-timers");
    auto listed = [&] {
        const std::string list = "systemctl --user list-timers --all --no-legend '" + prefix +
                                 "*' > " + (out / "list").string();
        EXPECT_EQ(std::system(list.c_str()), 0);
        return testing::readFile(out / "list").find(prefix + std::to_string(kFirst) + ".timer") !=
               std::string::npos;
    };
    reminders.update({kFirst});
    const bool shown = listed();
    reminders.update({});
    EXPECT_TRUE(shown);
    EXPECT_FALSE(listed());
}

}  // namespace
}  // namespace brainlure
