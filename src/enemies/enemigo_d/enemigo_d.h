// Enemy D: a small armoured craft, a boss body at three-quarter size, that comes as a whole
// formation of nine to eleven at once. The formation drops in fast, slows to a crawl, sways
// in step, drops single hazard shots on the ship, and each craft that has passed below the
// ship dives out of the level. ENEMIGO_D_GENERADOR only lays the formation out and is gone;
// the level director waits until no ENEMIGO_D is left before it starts the next wave.
#pragma once
#include <array>
#include <vector>

#include "core/game.h"
#include "level/fighter.h"

// A variant of enemy D, drawn from the round's range when the craft is made.
struct EnemigoDVariant {
    int CNT_Ronda;
    const char* body;       // the body sprite
    double tint;            // the body's colour, 0xRRGGBB
    double vida_base;       // vida = vida_base + vida_per_round * ronda
    double vida_per_round;
    double fire_min, fire_max;  // seconds between shots, a uniform real in [fire_min, fire_max)
};
// The table by variant number (1 to 5).
const EnemigoDVariant& enemigo_d_variant(double CNT_Ronda);

// The formations: for formation f (1 to 5), the columns of its craft in each of the three
// rows, front row first. A craft stands at x = W / 2 + kEnemigoDColumnSpacing * column and at
// its row's y.
const std::array<std::vector<int>, 3>& enemigo_d_formation(int f);
inline constexpr double kEnemigoDColumnSpacing = 150;
inline constexpr double kEnemigoDRowY[3] = {-100, -250, -400};
inline constexpr int kEnemigoDFormations = 5;

struct ENEMIGO_D : Fighter {
    static constexpr const char* Kind = "ENEMIGO_D";
    static constexpr unsigned Traits = traits::kBody;
    enum Timer { kFire = 0, kDrain = 1, kSlow = 2 };
    double control = 0;    // 0 until the craft has passed y = 50, then 1
    double CNT_Ronda = 1;  // the variant
    double spr_index = 0;  // the body's frame, advanced every animate()

    void create() override;
    void timer(int i) override;
    void step() override;
    void collision(Entity& other) override;
    void animate() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;
};

// Picks a formation, makes all of its craft at once and is gone in the same step.
struct ENEMIGO_D_GENERADOR : Entity {
    static constexpr const char* Kind = "ENEMIGO_D_GENERADOR";
    double f = 1;  // the formation

    void create() override;
    void vars(eng::Vars& v) const override { v("f", f); }
};
