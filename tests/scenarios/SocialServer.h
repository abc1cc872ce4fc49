/*
 * Constructing a GameServer spawns the process and waits until it has printed its port; destroying
 * it stops the process, so a server lives as long as the test object that holds it. Standard
 * output runs through a pipe that is read for that one line, while error output gathers in a log
 * file that can be read at any time. A failed start leaves the port at 0, which callers check
 * before use. The free function at the end picks out a trace's events by time.
 */
#pragma once

// The game's own server (brainlure-server, built beside the game) as a child process on a free
// port, with a data folder of its own, for scenarios that reach the social network and the
// leaderboard. It reads the game's shipped settings, so both sides share the application id and
// the leaderboard's keys.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Scenario.h"

extern char** environ;

namespace brainlure::testing {

class GameServer {
public:
    // The ASSERT macros return from the function they stand in, which a constructor can't do, so
    // the work sits in start(). A failure there ends start() alone and leaves the object built.
    GameServer() {
        std::filesystem::create_directories(folder_ / "data");
        start();
    }
    ~GameServer() { stop(); }
    // A copy would hold the same process id and stop the server a second time.
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    int port() const { return port_; }
    std::filesystem::path dataFolder() const { return folder_ / "data"; }
    std::string log() const { return readFile(folder_ / "server.log"); }

private:
    static std::filesystem::path executable() {
        return gameExecutable().parent_path() / "brainlure-server";
    }

    void start() {
        ASSERT_TRUE(std::filesystem::is_regular_file(executable()))
            << executable() << " is not built: build the whole project first";
        std::vector<std::string> arguments{executable().string(),
                                           "--port",
                                           "0",
                                           "--data",
                                           (folder_ / "data").string(),
                                           "--content",
                                           (sourceFolder() / "content" / "banks").string(),
                                           "--config",
                                           (sourceFolder() / "config" / "brainlure.toml").string()};
        // These pointers lead into the strings of `arguments`, which must stay unchanged until the
        // spawn; the list has to end in a null pointer.
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int out[2];
        // Close-on-exec keeps both pipe ends out of the server. The copy made on its standard
        // output doesn't inherit the flag and stays open.
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder_ / "server.log").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        // The parent's write end is closed next, so that a server which exits early shows up as
        // end of file on the read.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ASSERT_EQ(failed, 0) << "cannot start " << executable();

        // The first line names the port: "listening on 127.0.0.1:PORT".
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polling in steps of 100 ms lets the deadline be checked even when nothing arrives. One
        // byte is read at a time to stop exactly at the newline; end of file or an error leaves
        // the loop with a partial line, which the check below reports.
        while (line.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd entry{out[0], POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            char c = 0;
            if (::read(out[0], &c, 1) != 1) break;
            line += c;
        }
        ::close(out[0]);
        const std::string prefix = "listening on 127.0.0.1:";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << "first line: '" << line << "'\n" << log();
        // std::stoi stops at the newline, so "43817" followed by one gives 43817.
        port_ = std::stoi(line.substr(prefix.size()));
    }

    void stop() {
        // Makes a second call harmless and covers a start that failed before the spawn. It also
        // matters for kill(), where 0 or -1 would address whole groups of processes.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // A result of 0 means the child is still running. After 30 seconds it is killed outright
        // and then waited for, so no zombie remains.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
    }

    TempFolder folder_{"brainlure-server"};
    pid_t pid_ = -1;
    int port_ = 0;
};

// The events of a trace at one moment of the virtual clock.
inline std::vector<TraceEvent> at(const Trace& trace, std::int64_t time) {
    std::vector<TraceEvent> out;
    for (const TraceEvent& event : trace) {
        // An event without a time counts as -1 and so matches no real moment.
        if (event.value("t", std::int64_t{-1}) == time) out.push_back(event);
    }
    return out;
}

}  // namespace brainlure::testing
