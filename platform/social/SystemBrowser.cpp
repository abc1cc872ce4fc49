#include "platform/social/SystemBrowser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

extern char** environ;

namespace brainlure {

void openInSystemBrowser(const std::string& url, std::function<void()> cannotOpen) {
    // Only web addresses: xdg-open would also open a file or run a desktop entry.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        if (cannotOpen) cannotOpen();
        return;
    }
    std::string program = "xdg-open";
    std::string address = url;
    std::vector<char*> argv{program.data(), address.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        if (cannotOpen) cannotOpen();
        return;
    }
    // xdg-open may wait for as long as the browser it started runs: it is reaped on a thread.
    std::thread([child, cannotOpen = std::move(cannotOpen)] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        const bool opened = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!opened && cannotOpen) cannotOpen();
    }).detach();
}

}  // namespace brainlure
