// The pieces every fighter of the level shares: enemy shots, leaving the play area, and the
// two hit rules.
#pragma once
#include "core/game.h"
#include "engine/particles.h"
#include "level/fighter.h"

inline constexpr int kShotTrailDepth = -4000;

// An enemy shot: hazards, enemy B's and C's shots and the boss's all run the shared routines.
struct EnemyShot : Fighter {
    double Angle_CNT = 0;  // spin sense, 0 or 1
    eng::PartType trail;
    EnemyShot() { enemy_shot = true; }
    void vars(eng::Vars& v) const override {
        Fighter::vars(v);
        v("Angle_CNT", Angle_CNT);
    }
};

// From the shot kind's creation, after it has set the direction it wants.
void script_ENEMIGOS_DISPAROS_Create(EnemyShot& self);
// From the shot kind's per-frame update.
void script_ENEMIGOS_DISPAROS_Step(EnemyShot& self);
// Destroys the caller once it is outside the wide play area; true when it did.
bool script_LIMITES_DESTROY(Entity& self);
// An enemy hit by a player bullet (the partner).
void script_COLISION_CONTRA_DISPARO(Fighter& self, Entity& bullet);
// A shot or an enemy touching the ship (the partner).
void script_COLISION_CONTRA_PLAYER(Fighter& self, Entity& ship);
