#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/Notifications.h"

namespace brainlure {

// What the study reminder pages offer, in the order the wheels show them.
namespace reminder {
inline constexpr std::array<std::string_view, 12> kMonths{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
inline constexpr int kFirstYear = 2014;
inline constexpr int kYearCount = 44;  // 2014 to 2057
inline constexpr int kLastDay = 31;    // every month offers 1 to 31
// History and the custom subject are not offered.
inline constexpr std::array<std::string_view, 7> kSubjects{
    "Maths", "English", "Religion", "Physics", "Biology", "Accounts", "Maltese"};

// Selected whenever the pages are built: 18 May 2014, Religion.
inline constexpr std::size_t kStartMonth = 4;
inline constexpr std::size_t kStartDay = 17;
inline constexpr std::size_t kStartYear = 0;
inline constexpr std::size_t kStartSubject = 2;

// The reminder comes at this time of the chosen day, by the local clock.
inline constexpr int kHour = 10;
inline constexpr int kMinute = 30;
}  // namespace reminder

// January is 1 and December 12; no value for any other name.
std::optional<int> monthNumber(std::string_view name);

// When a study reminder comes due: the chosen day at 10:30:00 by the local clock, with daylight
// saving as the local rules have it on that date, expressed as a UTC calendar time. A day past
// the month's end rolls over into the next month (31 April is 1 May, 30 February 2014 is
// 2 March). It reads the process's time zone (TZ), and does not care whether the day has passed.
UtcTime studyReminderMoment(int year, int month, int day);

// "You will be reminded to study Religion on the 18 of May 2014": the choices as they were
// made, the day not rolled over and with no ordinal ending.
std::string reminderConfirmation(std::string_view subject, std::string_view day,
                                 std::string_view month, std::string_view year);

// The reminder's own text: "Don't forget to study " and the subject.
std::string reminderAlert(std::string_view subject);

}  // namespace brainlure
