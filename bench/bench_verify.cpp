// Proving records: how fast one record plays headless (as --verify and --replay play it), as a
// multiple of real time, and how the throughput grows with records played at once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/replay.h"

namespace {
// The autoplay bot's long run: 7200 runner frames, two minutes of play, every wave kind.
const std::string kLongRun = std::string(ZENTRIX_BENCH_REPLAYS) + "/long_run.replay";
constexpr double kPlaySeconds = 7200.0 / 60;
}  // namespace

static void BM_VerifyOneRecord(benchmark::State& state) {
    for (auto _ : state) {
        const ReplayOutcome o = play_record(kLongRun);
        if (o.code != 0) state.SkipWithError(o.reason.c_str());
    }
    // Seconds of play proven per second of the bench's time.
    state.counters["x_real_time"] =
        benchmark::Counter(kPlaySeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyOneRecord)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// `zentrix --verify` of eight copies of the record with `jobs` playing at once: records a second.
// The command itself, as a server would run it.
static void BM_VerifyJobs(benchmark::State& state) {
    std::string cmd = std::string(ZENTRIX_BENCH_BINARY) + " --verify";
    for (int i = 0; i < 8; ++i) cmd += " " + kLongRun;
    cmd += " --jobs " + std::to_string(state.range(0)) + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("a record did not match");
    state.counters["records_per_s"] = benchmark::Counter(8.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyJobs)->ArgName("jobs")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
