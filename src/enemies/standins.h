// Wave generators and enemies as the level director knows them for now: each does the least
// the rotation needs and goes away after three seconds. Enemy A and its wave
// (enemies/enemigo_a/enemigo_a.h) and the boss (enemies/boss_a/boss_a.h) are the real kinds.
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
struct ENEMIGO_C_GENERADOR : StandIn { static constexpr const char* Kind = "ENEMIGO_C_GENERADOR"; };
struct ENEMIGO_D_GENERADOR : StandIn { static constexpr const char* Kind = "ENEMIGO_D_GENERADOR"; };
struct ENEMIGO_D : StandIn { static constexpr const char* Kind = "ENEMIGO_D"; };
struct ENEMIGO_C_01 : StandIn { static constexpr const char* Kind = "ENEMIGO_C_01"; };
struct ENEMIGO_C_02 : StandIn { static constexpr const char* Kind = "ENEMIGO_C_02"; };
struct ENEMIGO_C_03 : StandIn { static constexpr const char* Kind = "ENEMIGO_C_03"; };
struct ENEMIGO_C_04 : StandIn { static constexpr const char* Kind = "ENEMIGO_C_04"; };
struct ENEMIGO_C_05 : StandIn { static constexpr const char* Kind = "ENEMIGO_C_05"; };
