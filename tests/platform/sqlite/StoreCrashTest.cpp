// The app may be killed at any instant. A child process saves keys as fast as it can and tells
// the parent, over a pipe, each save that has returned; the parent kills it at a random moment
// and checks that the file holds every reported save and nothing half-written.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/sqlite/SqlitePreferenceStore.h"
#include "tests/platform/sqlite/StoreTestSupport.h"

namespace brainlure {
namespace {

using testing::RecordingConsole;
using testing::TempFolder;

constexpr int kRounds = 40;
constexpr std::uint64_t kDefaultSeed = 20140518;
constexpr std::uint64_t kKeys = 7;  // coprime with the four types, so each key changes type

class SilentConsole final : public Console {
public:
    void line(std::string_view) override {}
};

struct PlannedSave {
    std::string key;
    PrefValue value;
};

// The save with sequence number `n`: every type in turn, lists that grow past a page.
PlannedSave plannedSave(std::uint64_t n) {
    PlannedSave save{"key" + std::to_string(n % kKeys), {}};
    switch (n % 4) {
        case 0:
            save.value = static_cast<std::int64_t>(n * 2654435761u) - (std::int64_t{1} << 40);
            break;
        case 1:
            save.value = n % 3 == 0;
            break;
        case 2:
            save.value = "Ħażna \"" + std::to_string(n) + "\",\n";
            break;
        default: {
            TextList list;
            for (std::uint64_t i = 0; i < (n / kKeys) % 120; ++i) {
                list.push_back("question " + std::to_string(n) + ", \"" + std::to_string(i) +
                               "\"\n");
            }
            save.value = std::move(list);
        }
    }
    return save;
}

[[noreturn]] void saveUntilKilled(const std::filesystem::path& file, std::uint64_t first,
                                  int reportTo) {
    SilentConsole console;
    SqlitePreferenceStore store(file, console);
    if (!store.isPersistent()) ::_exit(3);
    for (std::uint64_t n = first;; ++n) {
        auto [key, value] = plannedSave(n);
        store.save(key, std::move(value));
        if (::write(reportTo, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) ::_exit(4);
    }
}

bool readReport(int from, std::uint64_t& n) {
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&n);
    while (got < sizeof n) {
        const ssize_t r = ::read(from, bytes + got, sizeof n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

std::uint64_t seedForThisRun() {
    if (const char* chosen = std::getenv("BRAINLURE_STORE_CRASH_SEED")) {
        return std::strtoull(chosen, nullptr, 10);
    }
    return kDefaultSeed;
}

TEST(SqlitePreferenceStoreCrash, EverySaveThatReturnedSurvivesAKillAtAnyMoment) {
    const std::uint64_t seed = seedForThisRun();
    std::cout << "crash test seed: " << seed << " (set BRAINLURE_STORE_CRASH_SEED to change)\n";
    RecordProperty("seed", std::to_string(seed));
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> savesBeforeKill(0, 700);
    std::uniform_int_distribution<long> extraMicroseconds(0, 400);

    TempFolder folder;
    const auto file = folder / "preferences.db";
    std::map<std::string, PrefValue> stored;  // what the file held after the last round
    std::uint64_t totalReported = 0;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::uint64_t first = std::uint64_t(round) * 1'000'000;
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            saveUntilKilled(file, first, pipeEnds[1]);
        }
        ::close(pipeEnds[1]);

        std::vector<std::uint64_t> reported;
        std::uint64_t n = 0;
        const int waitFor = savesBeforeKill(random);
        while (static_cast<int>(reported.size()) < waitFor && readReport(pipeEnds[0], n)) {
            reported.push_back(n);
        }
        const timespec pause{0, extraMicroseconds(random) * 1000};
        ::nanosleep(&pause, nullptr);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself: " << status;
        while (readReport(pipeEnds[0], n)) reported.push_back(n);
        ::close(pipeEnds[0]);
        totalReported += reported.size();

        for (std::size_t i = 0; i < reported.size(); ++i) ASSERT_EQ(reported[i], first + i);
        auto expected = stored;
        for (const std::uint64_t done : reported) {
            auto [key, value] = plannedSave(done);
            expected[key] = std::move(value);
        }
        // The save that was running when the kill came may have landed or not.
        const PlannedSave inFlight = plannedSave(first + reported.size());

        ASSERT_EQ(testing::integrityOf(file), "ok");
        RecordingConsole console;
        SqlitePreferenceStore reopened(file, console);
        ASSERT_TRUE(reopened.isPersistent());
        EXPECT_TRUE(console.lines.empty()) << console.lines.front();
        std::map<std::string, PrefValue> actual;
        for (auto& [key, value] : reopened.snapshot()) actual.emplace(key, value);

        for (const auto& [key, value] : expected) {
            if (key == inFlight.key && actual.count(key) && actual[key] == inFlight.value) {
                continue;
            }
            ASSERT_TRUE(actual.count(key)) << key << " is missing";
            ASSERT_EQ(actual[key], value) << key;
        }
        for (const auto& [key, value] : actual) {
            if (!expected.count(key)) {
                ASSERT_EQ(key, inFlight.key) << "a key that was never saved";
                ASSERT_EQ(value, inFlight.value);
            }
        }
        stored = std::move(actual);
    }
    std::cout << "saves reported before the kills: " << totalReported << "\n";
}

}  // namespace
}  // namespace brainlure
