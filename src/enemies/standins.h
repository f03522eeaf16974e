// Wave generators and enemies as the level director knows them for now: each does the least
// the rotation needs and goes away after three seconds. Enemies A and D with their waves and the
// boss (enemies/enemigo_a/, enemies/enemigo_d/, enemies/boss_a/) are the real kinds.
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
