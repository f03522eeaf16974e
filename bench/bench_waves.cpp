// The heaviest moment of the game and a ten-minute run of the whole wave cycle.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_game.h"
#include "app/session.h"
#include "core/game.h"
#include "enemies/boss_a/boss_a.h"
#include "enemies/enemigo_c/enemigo_c.h"
#include "enemies/enemigo_d/enemigo_d.h"
#include "level/player.h"

namespace {

namespace fs = std::filesystem;

std::string bench_dir(const char* name) {
    const fs::path d = fs::temp_directory_path() / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d.string();
}

// Keeps a few thousand extra particles alive, as a busy fight's explosions and trails do.
struct HeavyEmitter : eng::Entity {
    static constexpr const char* Kind = "HeavyEmitter";
    eng::PartType t;
    void create() override {
        visible = false;
        t.shape = &spr("spr_pt_square");
        t.size_min = 0.04;
        t.size_max = 0.08;
        t.speed_min = 0;
        t.speed_max = 3;
        t.dir_min = 0;
        t.dir_max = 360;
        t.life_min = t.life_max = 25;
        t.gravity = 0.1;
    }
    void step() override { world().particles(-10000).create(t, 450, 500, 170); }
};

// The level in round 45 with, all at once: a rank-9 boss whose nine-shot fans are in flight, a
// C fountain of 32 shots, an eleven-craft D formation, a B squadron on its way in, the usual
// hazard volleys and about 5,000 particles. The ship is kept alive by shields.
std::unique_ptr<Session> heaviest_moment(bool pixels) {
    SessionConfig c;
    c.game = &bench_game();
    c.data_dir = bench_dir("zentrix-bench-waves");
    c.first_room = room_NIVEL;
    c.seed = 11;
    c.pixels = pixels;
    auto s = std::make_unique<Session>(c);
    s->run(200);  // the ship is at its post
    World& w = s->world();
    for (const char* k : {"ENEMIGO_A_GENERADOR", "ENEMIGO_A", "NIVEL_Disparo"}) w.destroy_all(k);
    global.CONSUMIBLES_ESCUDO = 1e9;
    global.ronda = 45;
    global.NIVEL_BOSS = 8;
    w.create<BOSS_A>(450, 150, -5000);
    w.create_kind("ENEMIGO_B_GENERADOR", 450, -200, -5000);
    // Formation 4, eleven craft, already down past the line at which they start to shoot.
    const auto& rows = enemigo_d_formation(4);
    for (int row = 0; row < 3; ++row)
        for (int column : rows[size_t(row)]) {
            auto* d = w.create<ENEMIGO_D>(450 + kEnemigoDColumnSpacing * column, kEnemigoDRowY[row] + 450, -500);
            d->set_vspeed(0.5);  // past its fast fall, crawling
            d->alarm[ENEMIGO_D::kSlow] = -1;
        }
    global.shop_power = 0;  // the ship's bullets hit and flash but kill nothing: the scene stays whole
    // A fountain sentry at the end of its arming: it fires on its next update.
    auto* fountain = w.create<ENEMIGO_C_04>(450, 0, -500);
    fountain->y = 420;
    fountain->control = 2;
    fountain->diametro = 0;
    fountain->distance = 30;
    w.create<HeavyEmitter>(0, 0, 0);
    s->run(90);  // fans out, the fountain up, the squadron coming in, the particle pool full
    return s;
}

void run_heaviest(benchmark::State& state, bool pixels) {
    std::unique_ptr<Session> s;
    long frames_in_scene = 0;
    size_t entities = 0, particles = 0;
    int boss_shots = 0, fountain_shots = 0, craft = 0, squadron = 0;
    for (auto _ : state) {
        if (!s || frames_in_scene == 60) {  // a fresh scene every second of play
            state.PauseTiming();
            s.reset();  // one game at a time holds the data folder
            s = heaviest_moment(pixels);
            frames_in_scene = 0;
            World& w = s->world();
            entities = w.entity_count();
            particles = w.particle_count();
            boss_shots = w.count("BOSS_A_Disparo");
            fountain_shots = w.count("ENEMIGO_C_04_Disparo");
            craft = w.count("ENEMIGO_D");
            squadron = w.count("ENEMIGO_B");
            state.ResumeTiming();
        }
        s->step(pixels);
        ++frames_in_scene;
    }
    state.counters["entities"] = double(entities);
    state.counters["particles"] = double(particles);
    state.counters["boss_shots"] = boss_shots;
    state.counters["fountain"] = fountain_shots;
    state.counters["D"] = craft;
    state.counters["B"] = squadron;
}

// The simulated frame, drawing excluded.
void BM_HeaviestMoment(benchmark::State& state) { run_heaviest(state, false); }
BENCHMARK(BM_HeaviestMoment)->Unit(benchmark::kMicrosecond);

// The same frame drawn into pixels by the software renderer.
void BM_HeaviestMomentDrawn(benchmark::State& state) { run_heaviest(state, true); }
BENCHMARK(BM_HeaviestMomentDrawn)->Unit(benchmark::kMicrosecond);

// Ten minutes of the whole wave cycle with a sweeping finger and an upgraded ship that lives
// through it (full upgrades from the save file, shields for the run).
void BM_TenMinutesOfTheWholeCycle(benchmark::State& state) {
    double ronda = 0, bosses = 0;
    for (auto _ : state) {
        SessionConfig c;
        c.game = &bench_game();
        c.data_dir = bench_dir("zentrix-bench-cycle");
        std::ofstream(c.data_dir + "/data.ini") << "[021]\nglobal.shop_vida=15\n[022]\nglobal.shop_iman=15\n"
                                                   "[023]\nglobal.shop_power=16\n[024]\nglobal.shop_speed=15\n";
        c.first_room = room_NIVEL;
        c.seed = 5;
        Session s(c);
        s.run(1);
        global.CONSUMIBLES_ESCUDO = 1e9;
        s.script().add(30, {plat::ScriptEvent::Down, 360, 1000});
        for (long f = 60; f < 36000; f += 45)
            s.script().add(f, {plat::ScriptEvent::Move, float(120 + (f * 7) % 480), float(900 + (f * 3) % 250)});
        s.run(36000);
        ronda = global.ronda;
        bosses = global.NIVEL_BOSS;
    }
    state.counters["ronda"] = ronda;
    state.counters["bosses"] = bosses;
}
BENCHMARK(BM_TenMinutesOfTheWholeCycle)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
