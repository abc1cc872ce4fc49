/*
 * Turns the choices made on the reminder pages into a UTC due time and the two texts the player
 * reads; the functions keep no state.
 */
#include "game/options/StudyReminder.h"

#include <ctime>

namespace brainlure {

std::optional<int> monthNumber(std::string_view name) {
    for (std::size_t i = 0; i < reminder::kMonths.size(); ++i) {
        // The match is exact, case included; May at index 4 gives 5.
        if (reminder::kMonths[i] == name) return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

UtcTime studyReminderMoment(int year, int month, int day) {
    std::tm local{};
    // tm counts years from 1900 and months from 0: 18 May 2014 goes in as 114, 4 and 18.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = reminder::kHour;
    local.tm_min = reminder::kMinute;
    local.tm_sec = 0;
    // Let the local rules say whether summer time is in force on that date.
    local.tm_isdst = -1;
    // Reads the fields as local time and carries surplus days into the next month.
    const std::time_t moment = std::mktime(&local);
    std::tm utc{};
    gmtime_r(&moment, &utc);
    // Undoes tm's offsets; where local time is UTC+2, the hour here is 8.
    return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

std::string reminderConfirmation(std::string_view subject, std::string_view day,
                                 std::string_view month, std::string_view year) {
    std::string text = "You will be reminded to study ";
    text.append(subject).append(" on the ").append(day).append(" of ").append(month);
    text.append(" ").append(year);
    return text;
}

std::string reminderAlert(std::string_view subject) {
    return std::string("Don't forget to study ").append(subject);
}

}  // namespace brainlure
