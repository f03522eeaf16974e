// The hazard of the director's volleys: falls straight down, spins, flickers in the accent
// colour with a fiery trail, and costs the ship a shield or a hit on contact.
#pragma once
#include "level/hits.h"
#include "level/player.h"

struct NIVEL_Disparo : EnemyShot {
    static constexpr const char* Kind = "NIVEL_Disparo";
    static constexpr unsigned Traits = traits::kStraightShot;
    void create() override {
        sprite_index = &spr("spr_NIVEL_Disparo");
        collide_with<PLAYER>();
        set_direction(270);
        script_ENEMIGOS_DISPAROS_Create(*this);
    }
    void step() override {
        script_ENEMIGOS_DISPAROS_Step(*this);
        image_angle += Angle_CNT == 0 ? 15 : -15;
    }
    void collision(Entity& ship) override { script_COLISION_CONTRA_PLAYER(*this, ship); }
};
