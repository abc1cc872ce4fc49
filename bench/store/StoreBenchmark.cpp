// What a get and a save of the Preference store cost on a real file. Each operation is timed on
// its own, so that besides the mean the median and the 99th percentile can be reported: a frame
// has about 16 ms, and a save that is slow once in a hundred frames would show as a stutter.
// The figures include the cost of reading the clock twice (a few tens of nanoseconds).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlite/SqlitePreferenceStore.h"

namespace brainlure {
namespace {

class SilentConsole final : public Console {
public:
    void line(std::string_view) override {}
};

// A store in a fresh folder, filled the way the game fills it: nine subjects with six lists of
// a hundred texts each, their best scores and the switches.
class FilledStore {
public:
    FilledStore() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brainlure-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern;
        store_ = std::make_unique<SqlitePreferenceStore>(folder_ / "preferences.db", console_);
        const char* endings[] = {"",          "_religion", "_english", "_maltese", "_biology",
                                 "_accounts", "_physics",  "_custom",  "_history"};
        const char* lists[] = {"cat1",     "answers",  "answers2",
                               "answers3", "answers4", "correctanswer"};
        for (const char* ending : endings) {
            for (const char* list : lists) {
                store_->save(std::string(list) + ending,
                             TextList(100, "Which of these is a prime number: 21, 27, 29 or 33?"));
            }
        }
        for (const char* score : {"mathscore", "religionscore", "englishscore", "maltesescore",
                                  "biologyscore", "accountsscore", "physicsscore", "customscore",
                                  "historyscore", "user_average_score"}) {
            store_->save(score, 0);
        }
        for (const char* flag :
             {"ads_active", "sound_effects", "push_notifications", "menu_music_variable"}) {
            store_->save(flag, true);
        }
    }
    ~FilledStore() {
        store_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    SqlitePreferenceStore& store() { return *store_; }

private:
    SilentConsole console_;
    std::filesystem::path folder_;
    std::unique_ptr<SqlitePreferenceStore> store_;
};

// Times `operation` once per iteration and reports the median, the 99th percentile and the
// slowest one.
template <typename Operation>
void timeEach(benchmark::State& state, Operation operation,
              std::chrono::microseconds gap = std::chrono::microseconds(0)) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> nanoseconds;
    nanoseconds.reserve(1 << 16);
    std::int64_t n = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        operation(n++);
        const auto end = Clock::now();
        const double elapsed = std::chrono::duration<double, std::nano>(end - start).count();
        state.SetIterationTime(elapsed / 1e9);
        nanoseconds.push_back(elapsed);
        if (gap.count() > 0) std::this_thread::sleep_for(gap);
    }
    if (nanoseconds.empty()) return;
    const auto at = [&](double fraction) {
        const auto index = static_cast<std::size_t>(fraction * double(nanoseconds.size() - 1));
        std::nth_element(nanoseconds.begin(), nanoseconds.begin() + long(index), nanoseconds.end());
        return nanoseconds[index];
    };
    state.counters["median_ns"] = at(0.5);
    state.counters["p99_ns"] = at(0.99);
    state.counters["max_ns"] = *std::max_element(nanoseconds.begin(), nanoseconds.end());
}

void getNumber(benchmark::State& state) {
    FilledStore filled;
    timeEach(state,
             [&](std::int64_t) { benchmark::DoNotOptimize(filled.store().get("mathscore")); });
}

void getSwitch(benchmark::State& state) {
    FilledStore filled;
    timeEach(state, [&](std::int64_t) {
        benchmark::DoNotOptimize(filled.store().isTrue("sound_effects"));
    });
}

// The game screen reads six of these when a round starts.
void getQuestionList(benchmark::State& state) {
    FilledStore filled;
    timeEach(state,
             [&](std::int64_t) { benchmark::DoNotOptimize(filled.store().list("cat1_history")); });
}

// A new number each time: handed to the store's thread, which commits it.
void saveChangedNumber(benchmark::State& state) {
    FilledStore filled;
    timeEach(state, [&](std::int64_t n) { filled.store().save("user_average_score", n + 1); });
}

// The same at most once a millisecond, still faster than the game's one save a frame: the
// store's thread commits each save on its own, where back-to-back saves above are gathered
// into one transaction.
void saveChangedNumberPaced(benchmark::State& state) {
    FilledStore filled;
    timeEach(
        state, [&](std::int64_t n) { filled.store().save("user_average_score", n + 1); },
        std::chrono::milliseconds(1));
}

// The home screen saves the overall score every frame, mostly unchanged.
void saveUnchangedNumber(benchmark::State& state) {
    FilledStore filled;
    filled.store().save("user_average_score", 420);
    timeEach(state, [&](std::int64_t) { filled.store().save("user_average_score", 420); });
}

// A bank of 10,000 questions: the event thread moves the list, the store's thread encodes it.
void saveLongQuestionList(benchmark::State& state) {
    FilledStore filled;
    TextList questions(10000, "Which of these is a prime number: 21, 27, 29 or 33?");
    std::int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TextList copy = questions;
        copy.front() = std::to_string(n++);
        state.ResumeTiming();
        filled.store().save("cat1", std::move(copy));
    }
}

// A subject screen saves six such lists when it is built.
void saveQuestionList(benchmark::State& state) {
    FilledStore filled;
    TextList questions(100, "Which of these is a prime number: 21, 27, 29 or 33?");
    timeEach(state, [&](std::int64_t n) {
        questions.front() = std::to_string(n);
        filled.store().save("cat1", questions);
    });
}

BENCHMARK(getNumber)->UseManualTime();
BENCHMARK(getSwitch)->UseManualTime();
BENCHMARK(getQuestionList)->UseManualTime();
BENCHMARK(saveChangedNumber)->UseManualTime();
BENCHMARK(saveChangedNumberPaced)->UseManualTime()->Iterations(4000);
BENCHMARK(saveUnchangedNumber)->UseManualTime();
BENCHMARK(saveQuestionList)->UseManualTime();
BENCHMARK(saveLongQuestionList)->Iterations(200);

}  // namespace
}  // namespace brainlure

namespace brainlure {
namespace {

// The anchor: the same upsert written straight to SQLite, the way a plain program would (write-
// ahead log, synchronous=NORMAL, one prepared statement, one transaction a save).
class RawUpsert {
public:
    explicit RawUpsert(const std::filesystem::path& file) {
        sqlite3_open(file.c_str(), &database_);
        sqlite3_exec(database_,
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                     "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value ANY)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(database_,
                           "INSERT INTO preferences (key, value) VALUES (?1, ?2) "
                           "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                           -1, &upsert_, nullptr);
    }
    ~RawUpsert() {
        sqlite3_finalize(upsert_);
        sqlite3_close(database_);
    }
    void save(std::int64_t value) {
        sqlite3_bind_text(upsert_, 1, "user_average_score", -1, SQLITE_STATIC);
        sqlite3_bind_int64(upsert_, 2, value);
        sqlite3_step(upsert_);
        sqlite3_reset(upsert_);
    }

private:
    sqlite3* database_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
};

struct Spread {
    double median = 0;
    double p99 = 0;
};

Spread spreadOf(std::vector<double> nanoseconds) {
    const auto at = [&](double fraction) {
        const auto index = static_cast<std::size_t>(fraction * double(nanoseconds.size() - 1));
        std::nth_element(nanoseconds.begin(), nanoseconds.begin() + long(index), nanoseconds.end());
        return nanoseconds[index];
    };
    return {at(0.5), at(0.99)};
}

// The store's save against the raw upsert, side by side in one run: rounds of back-to-back saves
// of a changed number, alternating between the two so that both see the same machine.
void compareWithRawUpsert() {
    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 20;
    constexpr int kSavesPerRound = 2000;
    FilledStore filled;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brainlure-bench-raw-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::filesystem::path rawFolder = pattern;
    std::vector<double> store;
    std::vector<double> raw;
    std::int64_t n = 0;
    {
        RawUpsert upsert(rawFolder / "raw.db");
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kSavesPerRound; ++i) {
                const auto start = Clock::now();
                filled.store().save("user_average_score", ++n);
                store.push_back(
                    std::chrono::duration<double, std::nano>(Clock::now() - start).count());
            }
            for (int i = 0; i < kSavesPerRound; ++i) {
                const auto start = Clock::now();
                upsert.save(++n);
                raw.push_back(
                    std::chrono::duration<double, std::nano>(Clock::now() - start).count());
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(rawFolder, ignored);
    const Spread ours = spreadOf(std::move(store));
    const Spread anchor = spreadOf(std::move(raw));
    std::printf("\nsave of a changed number, %d back-to-back saves each (ns)\n",
                kRounds * kSavesPerRound);
    std::printf("  store save:  median %9.0f  p99 %9.0f\n", ours.median, ours.p99);
    std::printf("  raw upsert:  median %9.0f  p99 %9.0f\n", anchor.median, anchor.p99);
    std::printf("  ratio:       median %9.2f  p99 %9.2f   (goal: p99 at most 2)\n",
                ours.median / anchor.median, ours.p99 / anchor.p99);
}

}  // namespace
}  // namespace brainlure

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    brainlure::compareWithRawUpsert();
    return 0;
}
