// Cold start to the first frame on screen: the game against a minimal SDL program that opens a
// window and presents once, measured pair by pair, interleaved, in one run, each process ended
// by the preloaded exit_after_first_frame as its first frame is presented. Needs a display
// (`make bench` runs it on a virtual X server). The game starts with the sound device off, its
// folders made by an earlier start (as every start but the first finds them) and its hosts on
// a port that refuses connections. Prints the medians and the ratio; the goal is at most 1.5.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/LocalPorts.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

constexpr int kPairs = 15;

// Runs the program with the exit preloaded; the milliseconds until it ended, or a negative
// number when it failed.
double timedRun(std::vector<std::string> arguments) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("LD_PRELOAD=", 0) != 0) environment.emplace_back(*e);
    }
    environment.push_back(std::string("LD_PRELOAD=") + BRAINLURE_EXIT_AFTER_FIRST_FRAME);
    environment.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (auto& a : arguments) argv.push_back(a.data());
    for (auto& e : environment) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "startup_bench: no display; run it under xvfb-run\n");
        return 2;
    }
    char pattern[] = "/tmp/brainlure-startup-XXXXXX";
    if (!mkdtemp(pattern)) return 2;
    const fs::path folder = pattern;

    // Every connection the game tries is refused at once.
    const brainlure::testing::RefusingPort refusing;
    std::ifstream shipped(fs::path(BRAINLURE_SOURCE_DIR) / "config" / "brainlure.toml");
    std::string config{std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()};
    const std::string from = "127.0.0.1:8470";
    const std::string to = "127.0.0.1:" + std::to_string(refusing.port());
    for (auto at = config.find(from); at != std::string::npos; at = config.find(from, at)) {
        config.replace(at, from.size(), to);
    }
    std::ofstream(folder / "brainlure.toml") << config;

    const std::vector<std::string> minimal{BRAINLURE_MINIMAL};
    const std::vector<std::string> game{BRAINLURE_GAME,
                                        "--data-dir",
                                        (folder / "documents").string(),
                                        "--temp-dir",
                                        (folder / "temporary").string(),
                                        "--config",
                                        (folder / "brainlure.toml").string()};
    // The first start makes the game's folders; both programs' files are in the cache after it.
    if (timedRun(minimal) < 0 || timedRun(game) < 0) {
        std::fprintf(stderr, "startup_bench: a program did not present a frame\n");
        return 1;
    }
    std::vector<double> minimalMs;
    std::vector<double> gameMs;
    for (int pair = 0; pair < kPairs; ++pair) {
        minimalMs.push_back(timedRun(minimal));
        gameMs.push_back(timedRun(game));
    }
    fs::remove_all(folder);
    const double floor = median(minimalMs);
    const double ours = median(gameMs);
    std::printf("cold start to the first frame, medians of %d interleaved pairs:\n", kPairs);
    std::printf("  minimal SDL window  %7.1f ms\n", floor);
    std::printf("  brainlure           %7.1f ms\n", ours);
    std::printf("  ratio               %7.2f   (goal: at most 1.50)\n", ours / floor);
    return 0;
}
