// The collision pass against every pair tried in turn: the same handlers, the same order, on
// random scenes of boxes and circles, offset, scaled, mirrored and turned, crowded and sparse.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/world.h"

using eng::Entity;
using eng::World;

namespace {

struct Hit {
    long a, b;
    bool operator==(const Hit& o) const { return a == o.a && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Hit& h) { return os << h.a << "->" << h.b; }

std::vector<Hit> g_hits;

// What a handler does with a pair, decided by the pair alone, so the reference can follow it.
enum class Act { Note, SpendOther, SpendSelf, Spawn };
Act act_of(long a, long b) {
    const uint64_t h = (uint64_t(a) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(b) * 0xC2B2AE3D27D4EB4Full);
    switch ((h >> 29) % 10) {
        case 0: return Act::SpendOther;  // a shot used up on its first target
        case 1: return Act::SpendSelf;   // a coin collected
        case 2: return Act::Spawn;       // a burst made on the spot
        default: return Act::Note;
    }
}

struct Collider : Entity {
    std::vector<std::string> targets;
    void collision(Entity& other) override;
};
struct KA : Collider { static constexpr const char* Kind = "CollideKA"; };
struct KB : Collider { static constexpr const char* Kind = "CollideKB"; };
struct KC : Collider { static constexpr const char* Kind = "CollideKC"; };
const char* const kKinds[] = {KA::Kind, KB::Kind, KC::Kind};
// Registered before any world is made, as the game registers its own.
[[maybe_unused]] const bool kTestKinds =
    (eng::register_kind<KA>(), eng::register_kind<KB>(), eng::register_kind<KC>(), true);

void Collider::collision(Entity& other) {
    g_hits.push_back({id(), other.id()});
    switch (act_of(id(), other.id())) {
        case Act::SpendOther: other.destroy(); break;
        case Act::SpendSelf: destroy(); break;
        case Act::Spawn: {
            // Made during the pass: it takes part only from the next frame on.
            auto* e = world().create<KB>(other.x, other.y, 0);
            e->sprite_index = other.sprite_index;
            e->collide_with({KA::Kind});
            e->targets = {KA::Kind};
            break;
        }
        case Act::Note: break;
    }
}

int pick(eng::Random& r, int n) { return int(r.irandom_range(0, n - 1)); }
double real(eng::Random& r, double top) { return r.random_range(0, top); }

Entity* make(World& w, int kind, double x, double y) {
    Collider* e = kind == 0 ? static_cast<Collider*>(w.create<KA>(x, y, 0))
                  : kind == 1 ? static_cast<Collider*>(w.create<KB>(x, y, 0))
                              : static_cast<Collider*>(w.create<KC>(x, y, 0));
    return e;
}

// Every pair tried in turn, as the pass is defined: colliders in creation order, for each the
// kinds it names in its order, for each kind its entities in creation order; a spent entity
// takes no further part; entities made during the pass take none.
std::vector<Hit> reference(World& w) {
    std::vector<Hit> out;
    const std::vector<Entity*> all = w.entities();
    std::vector<std::vector<Entity*>> by_kind(3);
    for (int k = 0; k < 3; ++k) w.each(kKinds[k], [&](Entity& e) { by_kind[size_t(k)].push_back(&e); });
    std::set<long> spent;
    for (Entity* a : all) {
        auto* ca = static_cast<Collider*>(a);
        if (!a->sprite_index && !a->mask_index) continue;
        for (const std::string& t : ca->targets) {
            if (spent.count(a->id())) break;
            int k = 0;
            while (t != kKinds[k]) ++k;
            for (Entity* b : by_kind[size_t(k)]) {
                if (spent.count(a->id())) break;
                if (b == a || spent.count(b->id()) || (!b->sprite_index && !b->mask_index)) continue;
                if (!a->overlaps(*b)) continue;
                out.push_back({a->id(), b->id()});
                const Act act = act_of(a->id(), b->id());
                if (act == Act::SpendOther) spent.insert(b->id());
                if (act == Act::SpendSelf) spent.insert(a->id());
            }
        }
    }
    return out;
}

class Collisions : public ::testing::Test {
protected:
    void SetUp() override {
        g_hits.clear();
        for (const char* k : kKinds) eng::register_kind(k);
        struct Shape {
            const char* name;
            bool circle;
            float w, h, xo, yo, mx, my, mw, mh, cx, cy, r;
        };
        const Shape shapes[] = {
            {"coll_box", false, 20, 20, 10, 10, 0, 0, 20, 20, 0, 0, 0},
            {"coll_tall", false, 8, 60, 4, 30, 1, 2, 6, 56, 0, 0, 0},       // a shot
            {"coll_offset", false, 40, 30, 0, 0, 5, 3, 30, 20, 0, 0, 0},    // mask off the origin
            {"coll_round", true, 30, 30, 15, 15, 0, 0, 0, 0, 15, 15, 15},
            {"coll_round_off", true, 50, 50, 10, 40, 0, 0, 0, 0, 25, 25, 12},
            {"coll_big", false, 400, 300, 200, 150, 0, 0, 400, 300, 0, 0, 0},  // a boss across many cells
        };
        for (const Shape& s : shapes) {
            eng::Sprite sp;
            sp.name = s.name;
            sp.width = int(s.w);
            sp.height = int(s.h);
            sp.xorigin = s.xo;
            sp.yorigin = s.yo;
            if (s.circle) {
                sp.mask.shape = eng::Mask::Circle;
                sp.mask.cx = s.cx, sp.mask.cy = s.cy, sp.mask.r = s.r;
            } else {
                sp.mask.x = s.mx, sp.mask.y = s.my, sp.mask.w = s.mw, sp.mask.h = s.mh;
            }
            sprites.push_back(&assets.add_sprite(sp));
        }
    }
    eng::Assets assets;
    std::vector<const eng::Sprite*> sprites;
};

struct Scene {
    const char* what;
    int counts[3];      // entities of each kind
    double w, h;        // the area they are spread over
    bool big;           // some of them wear the screen-wide sprite
};

TEST_F(Collisions, ThePassReportsEveryPairInTheOrderOfTryingEveryPair) {
    const Scene scenes[] = {
        {"a few of each, walked whole", {5, 8, 3}, 300, 300, false},
        {"crowded", {40, 120, 60}, 400, 500, false},
        {"sparse over a long level", {60, 200, 30}, 720, 6000, false},
        {"many, with screen-wide ones", {30, 150, 80}, 720, 1280, true},
        {"one kind huge, the others small", {3, 400, 2}, 720, 1280, false},
    };
    int total = 0;
    for (const Scene& sc : scenes) {
        for (uint64_t seed = 1; seed <= 6; ++seed) {
            World w(assets, eng::Services{}, seed);
            w.add_room({"room_c", int(sc.w), int(sc.h), nullptr});
            w.start("room_c");
            eng::Random& rng = w.rng();
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < sc.counts[k]; ++i) {
                    auto* e = static_cast<Collider*>(make(w, k, real(rng, sc.w), real(rng, sc.h)));
                    const int shape = pick(rng, sc.big ? 6 : 5);
                    // A few have no sprite at all and take no part.
                    if (pick(rng, 30) != 0) e->sprite_index = sprites[size_t(shape)];
                    if (pick(rng, 8) == 0) e->mask_index = sprites[size_t(pick(rng, 3))];
                    const double scales[] = {1, 1, 2, 0.5, -1, -1.5, 0};
                    e->image_xscale = scales[size_t(pick(rng, 7))];
                    e->image_yscale = scales[size_t(pick(rng, 7))];
                    e->image_angle = real(rng, 360);
                    // Each names one to three kinds, in any order.
                    const int n = 1 + pick(rng, 3);
                    for (int t = 0; t < n; ++t) e->targets.push_back(kKinds[pick(rng, 3)]);
                    if (pick(rng, 5) == 0) e->targets.clear();  // listens to nothing
                    for (const std::string& t : e->targets) e->collide_with({t.c_str()});
                }
            for (int f = 0; f < 3; ++f) {  // spent ones and new ones change the later frames
                const std::vector<Hit> want = reference(w);
                g_hits.clear();
                w.frame(false);
                ASSERT_EQ(g_hits, want) << sc.what << ", seed " << seed << ", frame " << f;
                total += int(want.size());
            }
        }
    }
    EXPECT_GT(total, 1000) << "the scenes must make plenty of pairs to compare";
}

// Boxes the grid cannot file by cell (not finite, or spread wider than a double measures) and a
// collider whose own box is not finite: what the precise test says, in the same order.
TEST_F(Collisions, BoxesOutsideAnyGridStillMeetAsTheyWould) {
    const double odd[] = {1e300, -1e300, 1e308, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    for (double v : odd) {
        World w(assets, eng::Services{}, 3);
        w.add_room({"room_c", 720, 1280, nullptr});
        w.start("room_c");
        eng::Random& rng = w.rng();
        for (int i = 0; i < 60; ++i) {
            auto* e = static_cast<Collider*>(make(w, 1, real(rng, 720), real(rng, 1280)));
            e->sprite_index = sprites[size_t(pick(rng, 3))];
            if (i % 7 == 3) e->x = v;
            if (i % 11 == 5) e->image_xscale = v;
        }
        for (int i = 0; i < 20; ++i) {
            auto* e = static_cast<Collider*>(make(w, 0, real(rng, 720), real(rng, 1280)));
            e->sprite_index = sprites[size_t(pick(rng, 4))];
            if (i % 5 == 2) e->y = v;
            if (i == 7) e->sprite_index = sprites[5];
            e->targets = {KB::Kind};
            e->collide_with({KB::Kind});
        }
        const std::vector<Hit> want = reference(w);
        g_hits.clear();
        w.frame(false);
        EXPECT_EQ(g_hits, want) << v;
        EXPECT_FALSE(want.empty()) << v;
    }
}

}  // namespace
