// One simulated frame of a busy scene: 300 entities of which 100 collide, 5000 live particles.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/session.h"
#include "engine/world.h"

namespace {

struct BenchMover : eng::Entity {
    static constexpr const char* Kind = "BenchMover";
    void create() override {
        sprite_index = &spr("spr_NIVEL_Disparo");
        // The direction comes from the world's seeded generator, so each mover gets the same
        // heading every run.
        motion_set(double(world().rng().irandom_range(0, 359)), 2);
        set_timer(0, 0.5);
    }
    // A timer set again from its own handler keeps timer work in the measured frames, not just in
    // the first ones.
    void timer(int) override { set_timer(0, 0.5); }
    void step() override {
        image_angle += 15;
        // Turning back at the room's 900 by 1280 edges keeps the movers among the targets, so the
        // load does not thin out as frames go by.
        if (x < 0 || x > 900) set_hspeed(-hspeed());
        if (y < 0 || y > 1280) set_vspeed(-vspeed());
    }
};

struct BenchTarget : eng::Entity {
    static constexpr const char* Kind = "BenchTarget";
    int hits = 0;
    void create() override {
        sprite_index = &spr("spr_ENEMIGO_A");
        // Only targets listen, to movers and to one another: 100 listeners against 299 possible
        // partners.
        collide_with({"BenchMover", "BenchTarget"});
        motion_set(double(world().rng().irandom_range(0, 359)), 1);
    }
    void step() override {
        if (x < 0 || x > 900) set_hspeed(-hspeed());
        if (y < 0 || y > 1280) set_vspeed(-vspeed());
    }
    void collision(eng::Entity&) override { ++hits; }
};

// Keeps about 5000 particles alive: 200 a frame with a life of 25 frames.
struct BenchEmitter : eng::Entity {
    static constexpr const char* Kind = "BenchEmitter";
    eng::PartType t;
    void create() override {
        t.shape = &spr("spr_pt_square");
        t.size_min = 0.1;
        t.size_max = 0.2;
        t.speed_min = 1;
        t.speed_max = 3;
        t.dir_min = 0;
        t.dir_max = 360;
        // Equal bounds give every particle the same life, so once the first ones expire each frame
        // loses as many as it gains: 200 * 25 = 5000.
        t.life_min = t.life_max = 25;
        t.gravity = 0.1;
    }
    void step() override { world().particles(-10000).create(t, 450, 640, 200); }
};

// The comma expression registers the three kinds while statics are initialised, before any
// benchmark runs; the bool is only there to hold it.
[[maybe_unused]] const bool kBenchKinds =
    (eng::register_kind<BenchMover>(), eng::register_kind<BenchTarget>(), eng::register_kind<BenchEmitter>(), true);

void BM_BusyFrame(benchmark::State& state) {
    eng::Assets assets;
    assets.load(default_asset_dir(), nullptr, nullptr);
    eng::World w(assets, eng::Services{}, 5);
    w.add_room({"room_bench", 900, 1280, nullptr});
    w.start("room_bench");
    // 199 movers, 100 targets and one emitter make the 300 entities.
    for (int i = 0; i < 199; ++i) w.create<BenchMover>(double(w.rng().irandom_range(0, 900)), double(w.rng().irandom_range(0, 1280)), 0);
    for (int i = 0; i < 100; ++i) w.create<BenchTarget>(double(w.rng().irandom_range(0, 900)), double(w.rng().irandom_range(0, 1280)), 0);
    w.create<BenchEmitter>(0, 0, 0);
    // Thirty frames outlast the 25-frame particle life, so timing starts with the pool already
    // level.
    for (int i = 0; i < 30; ++i) w.frame(false);  // fill the particle pool
    for (auto _ : state) w.frame(false);
    state.counters["entities"] = double(w.entity_count());
    state.counters["particles"] = double(w.particle_count());
}
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
