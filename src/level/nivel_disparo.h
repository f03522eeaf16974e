// The falling hazard of the director's volleys: straight down, faster as the rounds climb,
// gone once below the screen.
#pragma once
#include "core/game.h"

struct NIVEL_Disparo : Entity {
    static constexpr const char* Kind = "NIVEL_Disparo";
    void create() override {
        sprite_index = &spr("spr_NIVEL_Disparo");
        image_speed = 0;
        motion_set(270, 8 + global.ronda / 5);
    }
    void step() override {
        if (y > world().room_height() + 50) destroy();
    }
};
