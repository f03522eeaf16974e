// Explosions and the camera shake that hits give.
#pragma once
#include "core/game.h"
#include "engine/particles.h"

inline constexpr int kExplosionDepth = -10000;

struct EXPLOSION : Entity {
    static constexpr const char* Kind = "EXPLOSION";
    enum Timer { kEnd = 0 };
    double color = 0x00FF00;
    eng::PartType burst;
    void create() override;
    void timer(int i) override;
    void vars(eng::Vars& v) const override { v("color", color); }
};

// count explosions at the entity's position, each shifted by uniform whole offsets in
// [-spread, spread] on both axes (a death, a clone lost, an enemy at the end of the run).
void explode_around(Entity& self, int count, int spread);

struct EXPLOSION_Efecto_Shake : Entity {
    static constexpr const char* Kind = "EXPLOSION_Efecto_Shake";
    double shake_time = 10;
    double shake_magnitude = 5;
    void create() override { visible = false; }
    void step() override;
    void vars(eng::Vars& v) const override {
        v("shake_time", shake_time);
        v("shake_magnitude", shake_magnitude);
    }
};
