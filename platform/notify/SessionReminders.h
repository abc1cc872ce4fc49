#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace brainlure {

// Hands the game's schedule of reminders to the desktop session, so that a reminder comes
// while the game is closed: the session runs the game's delivery command (`--deliver-reminders`),
// which shows what has come due and removes it from the schedule.
//
// Where the session has a user service manager (systemd), each due time gets a user timer of
// its own, unit files in $XDG_CONFIG_HOME/systemd/user, persistent so that a time missed while
// the machine was off fires at the next login; a due time that leaves the schedule (delivered
// by the running game) loses its timer. Otherwise an XDG autostart entry runs the delivery at
// each login while anything is scheduled, and the game starts it for the rest of the session
// when it closes; the delivery then waits for the later reminders.
class SessionReminders {
public:
    // Runs a program to its end and returns its exit status; the tests give their own.
    using Runner = std::function<int(const std::vector<std::string>& arguments)>;

    struct Options {
        // The program and its arguments, ending in --deliver-reminders: "due" is added for a
        // timer (show what has come due), "session" for a login (and wait for the rest).
        std::vector<std::string> deliveryCommand;
        std::filesystem::path configFolder;  // $XDG_CONFIG_HOME
        std::string unitPrefix = "brainlure-reminder-";
        Runner run;  // empty: the programs themselves
    };

    explicit SessionReminders(Options options);

    // Whether the session has a user service manager that takes timers.
    bool hasServiceManager() const { return serviceManager_; }

    // The due times (seconds since 1970, UTC) of everything scheduled now.
    void update(const std::vector<std::int64_t>& dueTimes);

    // The game is closing with reminders still to come: without a service manager, the
    // delivery is started for the rest of this session, detached from the game.
    void gameClosing();

    // $XDG_CONFIG_HOME, or ~/.config.
    static std::filesystem::path defaultConfigFolder();

private:
    std::string unitName(std::int64_t due) const;
    void updateTimers(const std::set<std::int64_t>& wanted);
    void updateAutostart(bool wanted);
    int run(const std::vector<std::string>& arguments) const;

    Options options_;
    bool serviceManager_ = false;
    std::set<std::int64_t> timers_;  // the due times that have a timer
    bool anyPending_ = false;
};

}  // namespace brainlure
