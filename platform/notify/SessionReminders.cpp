/*
 * Arranges for reminders to be delivered while the game is closed. The constructor tests whether a
 * systemd user manager answers, and that choice holds from then on. With one, update keeps a timer
 * and a service unit for each due time; without one, it keeps an autostart entry while anything is
 * pending, and gameClosing starts a delivery process for the rest of the session. timers_ mirrors
 * the timer files, whose names carry the due time, so a later run can pick them up again.
 */
#include "platform/notify/SessionReminders.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/api/Files.h"

extern char** environ;

namespace brainlure {
namespace fs = std::filesystem;
namespace {

// Quotes a word for the Exec line of a unit file or a desktop entry.
std::string quoted(const std::string& word) {
    std::string out = "\"";
    for (const char c : word) {
        // These four characters get a backslash, so a"b becomes "a\"b" with its outer quotes.
        if (c == '"' || c == '\\' || c == '`' || c == '$') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string execLine(const std::vector<std::string>& command) {
    std::string line;
    for (const auto& word : command) line += (line.empty() ? "" : " ") + quoted(word);
    return line;
}

// A calendar time systemd reads: "2026-12-29 09:30:00 UTC".
std::string calendarTime(std::int64_t due) {
    const std::time_t time = static_cast<std::time_t>(due);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

// Starts a program with its output thrown away; waits for it when `wait`.
int spawnProgram(const std::vector<std::string>& arguments, bool wait) {
    std::vector<char*> argv;
    // posix_spawnp wants char* but does not change the text. The pointers refer into `arguments`,
    // which outlives the call.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A delivery started for the rest of the session outlives the game: a session of its own.
    if (!wait) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // 127 is the shell's code for a command that was not found; the constructor relies on it to
    // tell a missing systemctl from one that ran.
    if (started != 0) return 127;
    if (!wait) return 0;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return 127;
    // A child ended by a signal has no exit code, so 128 stands for it and is never mistaken for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

fs::path SessionReminders::defaultConfigFolder() {
    // An empty variable counts as unset, as it does for HOME below.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".config";
}

SessionReminders::SessionReminders(Options options) : options_(std::move(options)) {
    // The first call only asks whether systemctl can be started: its other exit codes, such as
    // that of a degraded system, are accepted. The second must succeed, which needs a user manager
    // that answers.
    serviceManager_ = run({"systemctl", "--user", "--quiet", "is-system-running"}) != 127 &&
                      run({"systemctl", "--user", "show-environment"}) == 0;
    // Timers left by an earlier run are found again by their names.
    std::error_code error;
    const fs::path units = options_.configFolder / "systemd" / "user";
    // With the error code given, a missing folder yields an empty range instead of an exception.
    for (const auto& entry : fs::directory_iterator(units, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(options_.unitPrefix) || !name.ends_with(".timer")) continue;
        // Cuts out the text between the prefix and ".timer", which is 6 characters long: after the
        // prefix, "1798536600.timer" leaves "1798536600".
        const std::string stamp =
            name.substr(options_.unitPrefix.size(), name.size() - options_.unitPrefix.size() - 6);
        char* end = nullptr;
        const long long due = std::strtoll(stamp.c_str(), &end, 10);
        // Names with anything after the number are not taken over, so update neither counts nor
        // removes them.
        if (end && *end == '\0') timers_.insert(due);
    }
}

int SessionReminders::run(const std::vector<std::string>& arguments) const {
    return options_.run ? options_.run(arguments) : spawnProgram(arguments, true);
}

std::string SessionReminders::unitName(std::int64_t due) const {
    return options_.unitPrefix + std::to_string(due);
}

void SessionReminders::update(const std::vector<std::int64_t>& dueTimes) {
    anyPending_ = !dueTimes.empty();
    if (serviceManager_) {
        // The set merges equal due times, so reminders due in the same second share one timer.
        updateTimers(std::set<std::int64_t>(dueTimes.begin(), dueTimes.end()));
    } else {
        updateAutostart(anyPending_);
    }
}

void SessionReminders::updateTimers(const std::set<std::int64_t>& wanted) {
    const fs::path units = options_.configFolder / "systemd" / "user";
    std::error_code error;
    fs::create_directories(units, error);
    bool changed = false;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (wanted.count(*it)) {
            ++it;
            continue;
        }
        const std::string name = unitName(*it);
        // Disabled while the unit files still exist, since systemctl needs the timer's file to
        // find its install links.
        run({"systemctl", "--user", "disable", "--now", name + ".timer"});
        fs::remove(units / (name + ".timer"), error);
        fs::remove(units / (name + ".service"), error);
        // erase returns the next element; the old iterator is no longer valid.
        it = timers_.erase(it);
        changed = true;
    }
    std::vector<std::string> added;
    for (const std::int64_t due : wanted) {
        if (timers_.count(due)) continue;
        const std::string name = unitName(due);
        std::vector<std::string> command = options_.deliveryCommand;
        command.push_back("due");
        const bool written =
            writeFileAtomically(
                units / (name + ".service"),
                "[Unit]\nDescription=Brainlure study reminder\n\n[Service]\nType=oneshot\n"
                "ExecStart=" +
                    execLine(command) + "\n") &&
            writeFileAtomically(units / (name + ".timer"),
                                "[Unit]\nDescription=Brainlure study reminder at " +
                                    calendarTime(due) +
                                    "\n\n[Timer]\nOnCalendar=" + calendarTime(due) +
                                    "\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n");
        // A due time whose files could not be written stays out of timers_, so the next update
        // tries it again.
        if (!written) continue;
        timers_.insert(due);
        added.push_back(name + ".timer");
        changed = true;
    }
    if (!changed) return;
    // systemd has to reread the unit files before it can start the new timers. They are enabled
    // together afterwards, so one reload serves the whole batch.
    run({"systemctl", "--user", "daemon-reload"});
    for (const auto& timer : added) run({"systemctl", "--user", "enable", "--now", timer});
}

void SessionReminders::updateAutostart(bool wanted) {
    const fs::path entry = options_.configFolder / "autostart" / "brainlure-reminders.desktop";
    std::error_code error;
    if (!wanted) {
        fs::remove(entry, error);
        return;
    }
    // An existing entry is left as it is, even if the delivery command has changed since it was
    // written.
    if (fs::exists(entry, error)) return;
    fs::create_directories(entry.parent_path(), error);
    std::vector<std::string> command = options_.deliveryCommand;
    command.push_back("session");
    writeFileAtomically(entry,
                        "[Desktop Entry]\nType=Application\nName=Brainlure reminders\n"
                        "Comment=Shows the study reminders set in Brainlure\n"
                        "Exec=" +
                            execLine(command) +
                            "\n"
                            "NoDisplay=true\nX-GNOME-Autostart-enabled=true\n");
}

void SessionReminders::gameClosing() {
    // With a service manager the timers already cover the time after closing, and with nothing
    // pending there is nothing to deliver.
    if (serviceManager_ || !anyPending_) return;
    std::vector<std::string> command = options_.deliveryCommand;
    command.push_back("session");
    if (options_.run) {
        options_.run(command);
    } else {
        // Not waited for, so closing the game is not held up; the child gets its own session and
        // lives on.
        spawnProgram(command, false);
    }
}

}  // namespace brainlure
