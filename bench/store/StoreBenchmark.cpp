// What a get and a save of the Preference store cost on a real file. Each operation is timed on
// its own, so that besides the mean the median and the 99th percentile can be reported: a frame
// has about 16 ms, and a save that is slow once in a hundred frames would show as a stutter.
// The figures include the cost of reading the clock twice (a few tens of nanoseconds).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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

// A new number each time: one row written and committed.
void saveChangedNumber(benchmark::State& state) {
    FilledStore filled;
    timeEach(state, [&](std::int64_t n) { filled.store().save("user_average_score", n + 1); });
}

// The same at most once a millisecond, still faster than the game's one save a frame: the
// store's thread has time to copy the log into the file between saves, which back-to-back
// saves above do not leave it (they then pay for one copy on the event thread now and then).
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

}  // namespace
}  // namespace brainlure

BENCHMARK_MAIN();
