// Proving records: how fast one record plays headless (as --verify and --replay play it), as a
// multiple of real time, and how the throughput grows with records played at once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/replay.h"
#include "engine/file_writer.h"
#include "game/game.h"

namespace {
// The autoplay bot's long run: 7200 runner frames, two minutes of play, every wave kind.
const std::string kLongRun = std::string(ZENTRIX_BENCH_REPLAYS) + "/long_run.replay";
constexpr double kPlaySeconds = 7200.0 / 60;

// Seconds of play proven per second of the bench's time.
void count_play(benchmark::State& state, double records) {
    state.counters["x_real_time"] =
        benchmark::Counter(kPlaySeconds * records * double(state.iterations()), benchmark::Counter::kIsRate);
}
}  // namespace

// One record played in this process. With the argument 1 the saves the run makes go to the
// writer's thread, as in the game's runners (main turns that on); with 0 they are written and
// flushed on the game's thread, as in a process that never turns it on (the tests).
static void BM_VerifyOneRecord(benchmark::State& state) {
    eng::storage::set_background_writes(state.range(0) == 1);
    for (auto _ : state) {
        const ReplayOutcome o = play_record(kLongRun);
        if (o.code != 0) state.SkipWithError(o.reason.c_str());
    }
    eng::storage::set_background_writes(false);
    count_play(state, 1);
}
BENCHMARK(BM_VerifyOneRecord)->ArgName("background")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The command itself, one record, start-up and all: `zentrix --replay` and `zentrix --verify`.
static void BM_PlayRecordCommand(benchmark::State& state, const char* option) {
    const std::string cmd = std::string(ZENTRIX_BENCH_BINARY) + " " + option + " " + kLongRun + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("the record did not match");
    count_play(state, 1);
}
BENCHMARK_CAPTURE(BM_PlayRecordCommand, replay, "--replay")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlayRecordCommand, verify, "--verify")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// `zentrix --verify` of eight copies of the record with `jobs` playing at once: records a second.
// The command itself, as a server would run it.
static void BM_VerifyJobs(benchmark::State& state) {
    std::string cmd = std::string(ZENTRIX_BENCH_BINARY) + " --verify";
    for (int i = 0; i < 8; ++i) cmd += " " + kLongRun;
    cmd += " --jobs " + std::to_string(state.range(0)) + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("a record did not match");
    state.counters["records_per_s"] = benchmark::Counter(8.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    count_play(state, 8);
}
BENCHMARK(BM_VerifyJobs)->ArgName("jobs")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Eight copies of the record proven in this process by `jobs` threads at once, each in a game of
// its own, with the saves on the writer's thread as in the runners: the save in a temporary
// folder of each replay (store 0, through the process's one writer) or kept in memory (store 1,
// as --verify and the board prove records). Side by side, 1 and 8 jobs.
static void BM_VerifyInProcess(benchmark::State& state) {
    const ReplayStore store = state.range(0) == 1 ? ReplayStore::memory : ReplayStore::folder;
    const int jobs = int(state.range(1));
    register_kinds();
    eng::storage::set_background_writes(true);
    for (auto _ : state) {
        std::atomic<int> next{0}, failed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < jobs; ++t)
            threads.emplace_back([&] {
                while (next++ < 8)
                    if (play_record(kLongRun, store).code != 0) ++failed;
            });
        for (std::thread& t : threads) t.join();
        if (failed) state.SkipWithError("a record did not match");
    }
    eng::storage::set_background_writes(false);
    state.counters["records_per_s"] = benchmark::Counter(8.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    count_play(state, 8);
}
BENCHMARK(BM_VerifyInProcess)
    ->ArgNames({"memory", "jobs"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 8})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
