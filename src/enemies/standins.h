// Wave generators, enemies and the boss as the level director knows them for now: each does
// the least the rotation needs and goes away after three seconds. Enemy A and its wave are
// the real kinds (enemies/enemigo_a/enemigo_a.h).
#pragma once
#include "core/game.h"

struct StandIn : Entity {
    void create() override {
        visible = false;
        set_timer(0, 3);
    }
    void timer(int i) override {
        if (i == 0) destroy();
    }
};

struct ENEMIGO_B_GENERADOR : StandIn { static constexpr const char* Kind = "ENEMIGO_B_GENERADOR"; };
struct ENEMIGO_D_GENERADOR : StandIn { static constexpr const char* Kind = "ENEMIGO_D_GENERADOR"; };
struct BOSS_A : StandIn { static constexpr const char* Kind = "BOSS_A"; };
struct ENEMIGO_D : StandIn { static constexpr const char* Kind = "ENEMIGO_D"; };
