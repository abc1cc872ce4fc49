// The study reminders of the options overlay, played through the headless game in Malta's time
// zone: the remind-me button schedules the chosen day at 10:30 local time as a UTC moment, with
// the reminder's text, badge, sound and data, clears the badge, confirms with the choices as
// made and closes the options as "Done" does. The pages' own buttons make no click.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/Scenario.h"

namespace brainlure::testing {
namespace {

// The game inherits the zone from the test; the previous one comes back afterwards.
class MaltaTime : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", "Europe/Malta", 1);
        tzset();
    }
    void TearDown() override {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

// Adverts off, so no pop-up lies over the pages; the options open from the home screen.
const std::string kOpenOptions =
    "pref ads_active false\nnet off\nwait 100\nalert OK\ntap HomeScreen.options\nwait 400\n";

// Everything from the schedule-reminder button to the remind-me button, both arrows of the
// date page's way on and the subject page's way back included.
std::string chooseAndRemind(const std::string& picks) {
    return "tap OptionsView.schedule_reminder\nwait 250\n" + picks +
           "tap OptionsView.date_next\nwait 250\ntap OptionsView.subject_back\nwait 250\n"
           "tap OptionsView.date_next\nwait 250\ntap OptionsView.remind_me\n";
}

struct ReminderCase {
    const char* name;
    const char* picks;  // script lines turning the pickers
    const char* subject;
    const char* utc;
    const char* confirmation;
};

// Failure messages name the case.
void PrintTo(const ReminderCase& c, std::ostream* out) {
    *out << c.name;
}

class Reminders : public MaltaTime, public ::testing::WithParamInterface<ReminderCase> {};

TEST_P(Reminders, ScheduleTheChosenDayAtHalfPastTenAndCloseTheOptionsOnOk) {
    const ReminderCase& c = GetParam();
    Scenario scenario;
    const Trace trace =
        scenario.run(kOpenOptions + "get HomeScreen.score\n" + chooseAndRemind(c.picks) +
                     "get HomeScreen.score\nalert OK\nwait 400\n");
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);

    const auto reminders = select(trace, {{"ev", "notification"}, {"utc", c.utc}});
    ASSERT_EQ(reminders.size(), 1u) << describe(trace);
    const TraceEvent expected{{"t", reminders[0]["t"]},
                              {"ev", "notification"},
                              {"utc", c.utc},
                              {"alert", std::string("Don't forget to study ") + c.subject},
                              {"badge", 0},
                              {"sound", "alarm.caf"},
                              {"data", {{"msg", "Subject Reminder"}}}};
    EXPECT_EQ(reminders[0], expected);

    // Between the two markers: from the schedule-reminder button to the remind-me button.
    const auto isMarker = [](const TraceEvent& e) {
        return matches(e, {{"ev", "get"}, {"name", "HomeScreen.score"}});
    };
    const auto at = std::find_if(trace.begin(), trace.end(), isMarker);
    ASSERT_NE(at, trace.end());
    const auto end = std::find_if(std::next(at), trace.end(), isMarker);
    ASSERT_NE(end, trace.end());
    EXPECT_EQ(std::count_if(at, end, [](const TraceEvent& e) { return e["ev"] == "sound"; }), 0)
        << describe(trace);
    const auto scheduled = std::find_if(at, end, [](const TraceEvent& e) {
        return matches(e, {{"ev", "notification"}});
    });
    ASSERT_NE(scheduled, end);
    const auto badge =
        std::find_if(scheduled, end, [](const TraceEvent& e) { return e["ev"] == "badge"; });
    ASSERT_NE(badge, end) << "the badge is not cleared";
    EXPECT_EQ((*badge)["value"], 0);
    const auto confirmation =
        std::find_if(badge, end, [](const TraceEvent& e) { return e["ev"] == "alert"; });
    ASSERT_NE(confirmation, end) << describe(trace);
    EXPECT_EQ((*confirmation)["title"], "Brainlure");
    EXPECT_EQ((*confirmation)["message"], c.confirmation);
    EXPECT_EQ((*confirmation)["buttons"], TraceEvent::array({"OK"}));

    // "OK": the overlay slides down, the banner is hidden and the click plays, as for "Done".
    const auto closed = std::find_if(end, trace.end(), [](const TraceEvent& e) {
        return matches(e, {{"ev", "alert-closed"}, {"button", "OK"}});
    });
    ASSERT_NE(closed, trace.end());
    const Trace afterOk(closed, trace.end());
    EXPECT_EQ(count(afterOk, {{"ev", "screen"}, {"name", "OptionsView"}, {"action", "hidden"}}),
              1u);
    EXPECT_EQ(count(afterOk, {{"ev", "ad"}, {"kind", "banner"}, {"action", "hide"}}), 1u);
    EXPECT_EQ(count(afterOk, {{"ev", "sound"}, {"channel", 1}, {"file", "select.mp3"}}), 1u);
    const auto discarded =
        select(afterOk, {{"ev", "screen"}, {"name", "OptionsView"}, {"action", "discarded"}});
    ASSERT_EQ(discarded.size(), 1u);
    EXPECT_EQ(discarded[0]["t"].get<int>() - (*closed)["t"].get<int>(), 300);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, Reminders,
    ::testing::Values(
        // The starting choices; 18 May is in summer time, two hours ahead of UTC.
        ReminderCase{"StartingChoices", "", "Religion", "2014-05-18T08:30:00Z",
                     "You will be reminded to study Religion on the 18 of May 2014"},
        // Winter: one hour ahead.
        ReminderCase{
            "MathsOnFiveJanuary2015",
            "pick OptionsView.month January\npick OptionsView.day 5\npick OptionsView.year 2015\n"
            "pick OptionsView.reminder_subject Maths\n",
            "Maths", "2015-01-05T09:30:00Z",
            "You will be reminded to study Maths on the 5 of January 2015"},
        // Rolled over to 1 May for the reminder, named as chosen in the confirmation.
        ReminderCase{"ThirtyOneApril",
                     "pick OptionsView.month April\npick OptionsView.day 31\n"
                     "pick OptionsView.reminder_subject Physics\n",
                     "Physics", "2014-05-01T08:30:00Z",
                     "You will be reminded to study Physics on the 31 of April 2014"},
        ReminderCase{"ThirtyFebruary",
                     "pick OptionsView.month February\npick OptionsView.day 30\n"
                     "pick OptionsView.reminder_subject Maltese\n",
                     "Maltese", "2014-03-02T09:30:00Z",
                     "You will be reminded to study Maltese on the 30 of February 2014"},
        ReminderCase{
            "LastDayOnTheWheel",
            "pick OptionsView.month December\npick OptionsView.day 31\npick OptionsView.year 2057\n"
            "pick OptionsView.reminder_subject Accounts\n",
            "Accounts", "2057-12-31T09:30:00Z",
            "You will be reminded to study Accounts on the 31 of December 2057"}),
    [](const ::testing::TestParamInfo<ReminderCase>& info) { return info.param.name; });

// Every reminder registers one more handler that clears the badge when a local notification
// arrives while the game runs. Reminders for 2014 are already due, so each arrives at the next
// frame: the first finds one handler, the second two. Notifications are off while the home
// screen is built, so that its own handler is not among them.
TEST_F(MaltaTime, EachReminderAddsAHandlerThatClearsTheBadgeWhenANotificationArrives) {
    Scenario scenario;
    const std::string remind = "tap HomeScreen.options\nwait 400\n" + chooseAndRemind("") +
                               "wait 100\nalert OK\nwait 400\n";
    const Trace trace = scenario.run(
        "pref ads_active false\npref push_notifications false\nnet off\nwait 100\nalert OK\n"
        "pref push_notifications true\n" +
        remind + remind);
    ASSERT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    ASSERT_EQ(count(trace, {{"ev", "notification"}, {"utc", "2014-05-18T08:30:00Z"}}), 2u)
        << describe(trace);

    // The badge events that follow each arrival, up to the next event of another kind.
    std::vector<int> clearedOnArrival;
    for (auto it = trace.begin(); it != trace.end(); ++it) {
        if ((*it)["ev"] != "notification-shown") continue;
        EXPECT_EQ((*it)["alert"], "Don't forget to study Religion");
        int badges = 0;
        for (auto next = std::next(it); next != trace.end() && (*next)["ev"] == "badge"; ++next) {
            EXPECT_EQ((*next)["value"], 0);
            ++badges;
        }
        clearedOnArrival.push_back(badges);
    }
    EXPECT_EQ(clearedOnArrival, (std::vector<int>{1, 2})) << describe(trace);
    // Besides those, each press of the remind-me button cleared it once at once.
    EXPECT_EQ(count(trace, {{"ev", "badge"}, {"value", 0}}), 5u);
}

}  // namespace
}  // namespace brainlure::testing
