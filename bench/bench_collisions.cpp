// The collision pass as the scene grows: x1, x2, x4 and x8 the entities of a busy frame (100
// enemies that collide with 200 shots and with each other), spread over a level that grows
// with them, so each entity has as many neighbours at every size. Linear when the time per
// entity stays the same down the sizes.
#include <benchmark/benchmark.h>

#include "app/session.h"
#include "engine/world.h"

namespace {

struct CollShot : eng::Entity {
    static constexpr const char* Kind = "CollShot";
    void create() override { sprite_index = &spr("spr_NIVEL_Disparo"); }
};

struct CollEnemy : eng::Entity {
    static constexpr const char* Kind = "CollEnemy";
    static inline bool collide = true;
    long hits = 0;
    void create() override {
        sprite_index = &spr("spr_ENEMIGO_A");
        if (collide) collide_with({"CollShot", "CollEnemy"});
    }
    void collision(eng::Entity&) override { ++hits; }
};

[[maybe_unused]] const bool kBenchKinds = (eng::register_kind<CollShot>(), eng::register_kind<CollEnemy>(), true);

void scene(benchmark::State& state, bool collide) {
    CollEnemy::collide = collide;
    static eng::Assets assets;
    static bool loaded = false;
    if (!loaded) assets.load(default_asset_dir(), nullptr, nullptr), loaded = true;
    const int scale = int(state.range(0));
    eng::World w(assets, eng::Services{}, 5);
    const int wide = 900, tall = 1280 * scale;
    w.add_room({"room_bench", wide, tall, nullptr});
    w.start("room_bench");
    eng::Random& r = w.rng();
    for (int i = 0; i < 200 * scale; ++i) w.create<CollShot>(double(r.irandom_range(0, wide)), double(r.irandom_range(0, tall)), 0);
    for (int i = 0; i < 100 * scale; ++i) w.create<CollEnemy>(double(r.irandom_range(0, wide)), double(r.irandom_range(0, tall)), 0);
    long hits = 0;
    for (auto _ : state) w.frame(false);  // nothing moves: the frame is the collision pass
    w.each("CollEnemy", [&](eng::Entity& e) { hits += static_cast<CollEnemy&>(e).hits; });
    state.counters["entities"] = double(w.entity_count());
    state.counters["pairs_per_frame"] = double(hits) / double(state.iterations());
    state.counters["sec_per_entity"] =
        benchmark::Counter(double(state.iterations()) * double(w.entity_count()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_CollisionPass(benchmark::State& state) { scene(state, true); }
BENCHMARK(BM_CollisionPass)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);


// The same frames with no entity listening for collisions: the rest of the frame, to take from
// the figures above for the collision pass alone.
void BM_CollisionPassNone(benchmark::State& state) { scene(state, false); }
BENCHMARK(BM_CollisionPassNone)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
