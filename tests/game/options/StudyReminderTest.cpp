// The study reminder's moment: the chosen day at 10:30 by the local clock, handed on as UTC.
// Each case runs in a time zone of its own (set through TZ), so that summer time, the days on
// which it begins and ends, and a zone far from UTC whose 10:30 falls on the day before in UTC
// are all checked against known offsets.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "game/options/StudyReminder.h"

namespace brainlure {
namespace {

// Sets TZ for one test and puts the previous zone back afterwards.
class InTimeZone {
public:
    explicit InTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    InTimeZone(const InTimeZone&) = delete;
    InTimeZone& operator=(const InTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

struct MomentCase {
    const char* name;
    const char* zone;
    int year, month, day;
    UtcTime due;
};

// Failure messages name the case.
void PrintTo(const MomentCase& c, std::ostream* out) {
    *out << c.name;
}

class ReminderMoment : public ::testing::TestWithParam<MomentCase> {};

TEST_P(ReminderMoment, IsHalfPastTenLocalTimeInUtc) {
    const MomentCase& c = GetParam();
    InTimeZone zone(c.zone);
    const UtcTime due = studyReminderMoment(c.year, c.month, c.day);
    EXPECT_EQ(due, c.due) << due.year << "-" << due.month << "-" << due.day << " " << due.hour
                          << ":" << due.minute << ":" << due.second;

    // Read back by the local clock it is 10:30:00, whatever the offset of that day.
    std::tm utc{};
    utc.tm_year = due.year - 1900;
    utc.tm_mon = due.month - 1;
    utc.tm_mday = due.day;
    utc.tm_hour = due.hour;
    utc.tm_min = due.minute;
    utc.tm_sec = due.second;
    const std::time_t moment = timegm(&utc);
    std::tm local{};
    localtime_r(&moment, &local);
    EXPECT_EQ(local.tm_hour, 10);
    EXPECT_EQ(local.tm_min, 30);
    EXPECT_EQ(local.tm_sec, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, ReminderMoment,
    ::testing::Values(
        // Winter in Malta: one hour ahead of UTC.
        MomentCase{"MathsOnFiveJanuary2015", "Europe/Malta", 2015, 1, 5, {2015, 1, 5, 9, 30, 0}},
        // The starting choice, in summer time: two hours ahead.
        MomentCase{
            "EighteenMay2014InSummerTime", "Europe/Malta", 2014, 5, 18, {2014, 5, 18, 8, 30, 0}},
        // A day past the month's end rolls over; the roll-over lands in summer time.
        MomentCase{"ThirtyOneAprilIsFirstMay", "Europe/Malta", 2014, 4, 31, {2014, 5, 1, 8, 30, 0}},
        MomentCase{
            "ThirtyFebruary2014IsSecondMarch", "Europe/Malta", 2014, 2, 30, {2014, 3, 2, 9, 30, 0}},
        // 2016 is a leap year: 30 February is 1 March.
        MomentCase{
            "ThirtyFebruary2016IsFirstMarch", "Europe/Malta", 2016, 2, 30, {2016, 3, 1, 9, 30, 0}},
        // Summer time begins at 02:00 on 30 March 2014 and ends at 03:00 on 26 October 2014:
        // by 10:30 on those days the new offset holds.
        MomentCase{"DaySummerTimeBegins", "Europe/Malta", 2014, 3, 30, {2014, 3, 30, 8, 30, 0}},
        MomentCase{"DaySummerTimeEnds", "Europe/Malta", 2014, 10, 26, {2014, 10, 26, 9, 30, 0}},
        // The last year on the wheel.
        MomentCase{"ThirtyOneDecember2057", "Europe/Malta", 2057, 12, 31, {2057, 12, 31, 9, 30, 0}},
        // Thirteen hours ahead in the southern summer: the UTC moment is on the day before.
        MomentCase{
            "AucklandFallsOnTheDayBefore", "Pacific/Auckland", 2015, 1, 5, {2015, 1, 4, 21, 30, 0}},
        // Behind UTC, in summer time.
        MomentCase{"NewYorkInSummer", "America/New_York", 2014, 7, 4, {2014, 7, 4, 14, 30, 0}},
        MomentCase{"Utc", "UTC", 2014, 5, 18, {2014, 5, 18, 10, 30, 0}}),
    [](const ::testing::TestParamInfo<MomentCase>& info) { return info.param.name; });

TEST(ReminderMonths, AreNumberedFromJanuaryAndUnknownNamesHaveNoNumber) {
    for (std::size_t i = 0; i < reminder::kMonths.size(); ++i) {
        EXPECT_EQ(monthNumber(reminder::kMonths[i]), static_cast<int>(i) + 1)
            << reminder::kMonths[i];
    }
    for (const char* name : {"", "january", "Sept", "Religion"}) {
        EXPECT_EQ(monthNumber(name), std::nullopt) << name;
    }
}

TEST(ReminderTexts, NameTheChoicesAsMadeWithABareDayNumber) {
    EXPECT_EQ(reminderConfirmation("Religion", "18", "May", "2014"),
              "You will be reminded to study Religion on the 18 of May 2014");
    // Not rolled over into May, and no ordinal ending.
    EXPECT_EQ(reminderConfirmation("Physics", "31", "April", "2014"),
              "You will be reminded to study Physics on the 31 of April 2014");
    EXPECT_EQ(reminderAlert("Maths"), "Don't forget to study Maths");
}

}  // namespace
}  // namespace brainlure
