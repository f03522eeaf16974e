// Wave generators, enemies and the boss as the level director knows them for now: each does
// the least the rotation needs and goes away after three seconds. Enemy A and its wave are
// the real kinds (enemies/enemigo_a.h).
#pragma once
#include "core/game.h"
#include "enemies/enemigo_a.h"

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
struct ENEMIGO_C_GENERADOR : StandIn { static constexpr const char* Kind = "ENEMIGO_C_GENERADOR"; };
struct ENEMIGO_D_GENERADOR : StandIn { static constexpr const char* Kind = "ENEMIGO_D_GENERADOR"; };
struct BOSS_A : StandIn { static constexpr const char* Kind = "BOSS_A"; };
struct ENEMIGO_C_01 : StandIn { static constexpr const char* Kind = "ENEMIGO_C_01"; };
struct ENEMIGO_C_02 : StandIn { static constexpr const char* Kind = "ENEMIGO_C_02"; };
struct ENEMIGO_C_03 : StandIn { static constexpr const char* Kind = "ENEMIGO_C_03"; };
struct ENEMIGO_C_04 : StandIn { static constexpr const char* Kind = "ENEMIGO_C_04"; };
struct ENEMIGO_C_05 : StandIn { static constexpr const char* Kind = "ENEMIGO_C_05"; };

// Creates the single C enemy of a variant (1 to 5).
inline Entity* create_enemigo_c(World& w, int variant, double x, double y, int depth) {
    switch (variant) {
        case 1: return w.create<ENEMIGO_C_01>(x, y, depth);
        case 2: return w.create<ENEMIGO_C_02>(x, y, depth);
        case 3: return w.create<ENEMIGO_C_03>(x, y, depth);
        case 4: return w.create<ENEMIGO_C_04>(x, y, depth);
        default: return w.create<ENEMIGO_C_05>(x, y, depth);
    }
}
