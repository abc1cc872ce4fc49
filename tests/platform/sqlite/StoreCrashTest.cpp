// The app may be killed at any instant. A child process saves keys as fast as it can and tells
// the parent, over a pipe, each save it made and how many of its saves the store had committed
// by then; the parent kills it at a random moment and checks that the file is whole and holds
// exactly the first P saves for some P at least the count reported committed: nothing
// acknowledged is lost, nothing is half-written and the saves land in the order they were made.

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

constexpr int kDefaultRounds = 40;  // a few seconds; BRAINLURE_STORE_CRASH_ROUNDS for more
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

// One save made by the child: its number and the saves committed when it returned.
struct Report {
    std::uint64_t save = 0;
    std::uint64_t committed = 0;
};

[[noreturn]] void saveUntilKilled(const std::filesystem::path& file, std::uint64_t first,
                                  int reportTo) {
    SilentConsole console;
    SqlitePreferenceStore store(file, console);
    if (!store.isPersistent()) ::_exit(3);
    for (std::uint64_t n = first;; ++n) {
        auto [key, value] = plannedSave(n);
        store.save(key, std::move(value));
        const Report report{n, store.savesCommitted()};
        if (::write(reportTo, &report, sizeof report) != static_cast<ssize_t>(sizeof report)) {
            ::_exit(4);
        }
    }
}

bool readReport(int from, Report& report) {
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&report);
    while (got < sizeof report) {
        const ssize_t r = ::read(from, bytes + got, sizeof report - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

int roundsForThisRun() {
    if (const char* chosen = std::getenv("BRAINLURE_STORE_CRASH_ROUNDS")) return std::atoi(chosen);
    return kDefaultRounds;
}

std::uint64_t seedForThisRun() {
    if (const char* chosen = std::getenv("BRAINLURE_STORE_CRASH_SEED")) {
        return std::strtoull(chosen, nullptr, 10);
    }
    return kDefaultSeed;
}

TEST(SqlitePreferenceStoreCrash, EveryCommittedSaveSurvivesAKillAtAnyMomentInOrder) {
    const std::uint64_t seed = seedForThisRun();
    const int rounds = roundsForThisRun();
    std::cout << "crash test seed: " << seed << " (set BRAINLURE_STORE_CRASH_SEED to change), "
              << rounds << " kills\n";
    RecordProperty("seed", std::to_string(seed));
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> savesBeforeKill(0, 3000);
    std::uniform_int_distribution<long> extraMicroseconds(0, 400);

    TempFolder folder;
    const auto file = folder / "preferences.db";
    std::map<std::string, PrefValue> stored;  // what the file held after the last round
    std::uint64_t totalMade = 0;
    std::uint64_t totalCommitted = 0;

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::uint64_t first = std::uint64_t(round) * 10'000'000;
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            saveUntilKilled(file, first, pipeEnds[1]);
        }
        ::close(pipeEnds[1]);

        std::vector<Report> reported;
        Report report;
        const int waitFor = savesBeforeKill(random);
        while (static_cast<int>(reported.size()) < waitFor && readReport(pipeEnds[0], report)) {
            reported.push_back(report);
        }
        const timespec pause{0, extraMicroseconds(random) * 1000};
        ::nanosleep(&pause, nullptr);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself: " << status;
        while (readReport(pipeEnds[0], report)) reported.push_back(report);
        ::close(pipeEnds[0]);

        std::uint64_t committed = 0;
        for (std::size_t i = 0; i < reported.size(); ++i) {
            ASSERT_EQ(reported[i].save, first + i);
            committed = std::max(committed, reported[i].committed);
        }
        // The save made after the last report may have landed too.
        const std::uint64_t made = reported.size() + 1;
        ASSERT_LE(committed, made);
        totalMade += reported.size();
        totalCommitted += committed;

        ASSERT_EQ(testing::integrityOf(file), "ok");
        RecordingConsole console;
        std::map<std::string, PrefValue> actual;
        {
            SqlitePreferenceStore reopened(file, console);
            ASSERT_TRUE(reopened.isPersistent());
            for (auto& [key, value] : reopened.snapshot()) actual.emplace(key, value);
        }
        EXPECT_TRUE(console.lines.empty()) << console.lines.front();

        auto expected = stored;
        std::uint64_t applied = 0;
        auto applyNext = [&] {
            auto [key, value] = plannedSave(first + applied++);
            expected[key] = std::move(value);
        };
        while (applied < committed) applyNext();
        while (expected != actual && applied < made) applyNext();
        ASSERT_TRUE(expected == actual) << "the file holds no prefix of the saves from the "
                                        << committed << " committed to the " << made << " made";
        stored = std::move(actual);
    }
    std::cout << "saves made before the kills: " << totalMade << ", committed: " << totalCommitted
              << "\n";
}

}  // namespace
}  // namespace brainlure
