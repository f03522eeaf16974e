// The costliest frames of a run, and a whole ten-minute run, drawing excluded.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench_game.h"
#include "app/session.h"
#include "core/game.h"
#include "level/monedas.h"
#include "level/player.h"
#include "level/score.h"

namespace {

namespace fs = std::filesystem;

std::string bench_dir() {
    const fs::path d = fs::temp_directory_path() / "zentrix-bench-fight";
    fs::create_directories(d);
    return d.string();
}

// A level with the ship flown in and steering.
std::unique_ptr<Session> level_session() {
    SessionConfig c;
    c.game = &bench_game();
    c.data_dir = bench_dir();
    c.first_room = room_NIVEL;
    c.seed = 3;
    auto s = std::make_unique<Session>(c);
    s->run(60);
    s->world().destroy_all("NIVEL_Disparo");
    return s;
}

// The ship's death: eight explosions with their bursts, the end of the run and its save.
void BM_DeathFrame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto s = level_session();
        global.health = 0;
        state.ResumeTiming();
        s->step();
        state.PauseTiming();
        if (!s->world().exists("NIVEL_Completado")) state.SkipWithError("the ship did not die");
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeathFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

// A kill that drops 50 coins while 40 more are banked in the same frame: 41 saves asked for,
// one file written at the frame's end.
void BM_CoinsFrame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto s = level_session();
        World& w = s->world();
        Entity* ship = w.first("PLAYER");
        for (int i = 0; i < 40; ++i) {
            auto* c = w.create<MONEDAS>(ship->x, ship->y, -1000);
            c->set_speed(0);
            c->control = 1;
        }
        global.CONSUMIBLES_MONEDAS_X2 = 1;
        const double before = global.monedas;
        state.ResumeTiming();
        w.create<SCORE_BOSS>(300, 300, -5000);  // 25 coins, doubled
        s->step();
        state.PauseTiming();
        if (global.monedas - before != 40) state.SkipWithError("not every coin was banked");
        global.CONSUMIBLES_MONEDAS_X2 = 0;
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CoinsFrame)->Unit(benchmark::kMicrosecond)->Iterations(100);

// Ten minutes of play with a finger that sweeps the screen, from start-up to the last frame.
void BM_TenMinuteRun(benchmark::State& state) {
    long frames_run = 0;
    for (auto _ : state) {
        SessionConfig c;
        c.game = &bench_game();
        c.data_dir = bench_dir();
        c.first_room = room_NIVEL;
        c.seed = 9;
        Session s(c);
        s.script().add(30, {plat::ScriptEvent::Down, 360, 1000});
        for (long f = 60; f < 36000; f += 90)
            s.script().add(f, {plat::ScriptEvent::Move, float(100 + (f * 7) % 520), float(800 + (f * 3) % 400)});
        for (long f = 1; f <= 36000 && !s.world().ended(); ++f) {
            s.step();
            // A lost run starts again, as a player would.
            if (f % 600 == 0 && s.world().exists("NIVEL_Completado")) s.world().restart_room();
        }
        frames_run = s.frame();
    }
    state.counters["frames"] = double(frames_run);
}
BENCHMARK(BM_TenMinuteRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
