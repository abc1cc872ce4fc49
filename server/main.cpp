// brainlure-server: the game's own server (question banks, the social stand-in and the global
// leaderboard on one port). Its first line on standard output says where it listens; its log
// goes to standard error. SIGINT and SIGTERM stop it cleanly.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/CommandLine.h"
#include "server/GameServer.h"
#include "server/ServerOptions.h"
#include "server/ServerSettings.h"

namespace {
namespace fs = std::filesystem;
using namespace brainlure::server;

fs::path programFolder(const char* argumentZero) {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) self = fs::absolute(argumentZero, error);
    return self.parent_path();
}

// Stops the server when SIGINT or SIGTERM arrives. The signals are taken on this thread alone
// (blocked everywhere else), so the stop runs as ordinary code, not inside a signal handler.
class SignalWatch {
public:
    explicit SignalWatch(GameServer& server) : server_(server) {
        thread_ = std::thread([this] { watch(); });
    }
    ~SignalWatch() {
        served_ = true;
        // Wakes the watch if no signal came; a signal still pending at the end is dropped.
        pthread_kill(thread_.native_handle(), SIGTERM);
        thread_.join();
    }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Blocks the signals in the calling thread and in every thread it starts from now on.
    static void blockSignals() {
        sigset_t signals = stopSignals();
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
    }

private:
    static sigset_t stopSignals() {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        return signals;
    }

    void watch() {
        const sigset_t signals = stopSignals();
        int received = 0;
        sigwait(&signals, &received);
        if (served_) return;
        std::fprintf(stderr, "stopping on %s\n", received == SIGINT ? "SIGINT" : "SIGTERM");
        // A signal that comes before serving has begun is not lost: stop again until it ends.
        while (!served_) {
            server_.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    GameServer& server_;
    std::atomic<bool> served_{false};
    std::thread thread_;
};

int serve(const ServerOptions& options) {
    const auto settings = loadSettings(options.configFile);
    if (const auto* error = std::get_if<SettingsError>(&settings)) {
        std::fprintf(stderr, "brainlure-server: %s\n", error->message.c_str());
        return 1;
    }
    std::error_code error;
    if (!fs::is_directory(options.contentFolder, error)) {
        std::fprintf(stderr, "brainlure-server: no content folder %s\n",
                     options.contentFolder.c_str());
        return 1;
    }

    SignalWatch::blockSignals();
    GameServer server(std::get<ServerSettings>(settings), options.dataFolder, options.contentFolder,
                      options.leaderboard, options.connectionLimits, options.mostNonces);
    const auto bound = server.bind(options.bind, options.port);
    if (const auto* failure = std::get_if<std::string>(&bound)) {
        std::fprintf(stderr, "brainlure-server: cannot listen on %s:%d: %s\n", options.bind.c_str(),
                     options.port, failure->c_str());
        return 1;
    }
    const int port = std::get<int>(bound);
    std::cout << "listening on " << options.bind << ":" << port << std::endl;

    bool served = false;
    {
        SignalWatch signals(server);
        served = server.run();
    }
    std::fprintf(stderr, "stopped\n");
    return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = parseOptions(arguments, programFolder(argv[0]));
    if (const auto* error = std::get_if<OptionsError>(&parsed)) {
        std::fprintf(stderr, "brainlure-server: %s\nTry 'brainlure-server --help'.\n", error->message.c_str());
        return brainlure::exit_status::kBadCommandLine;
    }
    const ServerOptions& options = std::get<ServerOptions>(parsed);
    if (options.showHelp) {
        std::fputs(usage().c_str(), stdout);
        return brainlure::exit_status::kDone;
    }
    if (options.showVersion) {
        std::printf("brainlure-server %s\n", BRAINLURE_VERSION);
        return brainlure::exit_status::kDone;
    }
    try {
        return serve(options);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "brainlure-server: %s\n", failure.what());
        return brainlure::exit_status::kFailed;
    }
}
