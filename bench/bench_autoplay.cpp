// The autoplay pilot's look and choice in one frame, late in a run the bot itself played (round
// 50 and more: volleys of eleven, sentries' bursts, a B squadron or a boss about).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_game.h"
#include "app/autoplay_pilot.h"
#include "app/session.h"
#include "core/game.h"

namespace {

void BM_AutoplayPilotFrame(benchmark::State& state) {
    SessionConfig c;
    c.game = &bench_game();
    c.data_dir = (std::filesystem::temp_directory_path() / "zentrix-bench-autoplay").string();
    std::filesystem::remove_all(c.data_dir);
    std::filesystem::create_directories(c.data_dir);
    c.first_room = room_NIVEL;
    c.seed = 2;
    Session s(c);
    s.enable_autoplay();
    // Each timed frame is a frame of play the bot looked at; between them the game goes on.
    s.run(25000);
    autoplay::LevelView v;
    size_t threats = 0;
    long looked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.step();
        state.ResumeTiming();
        if (!autoplay::look(s.world(), v)) continue;
        benchmark::DoNotOptimize(autoplay::choose(v, v.ship_x, v.ship_y));
        threats += v.threats.size();
        ++looked;
    }
    state.counters["threats"] = looked ? double(threats) / double(looked) : 0;
    state.counters["ronda"] = global.ronda;
}
BENCHMARK(BM_AutoplayPilotFrame)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace
