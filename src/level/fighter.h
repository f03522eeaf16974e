// What the hit rules need of an enemy or an enemy shot: hit points and the hit-flash counter.
#pragma once
#include "core/game.h"

struct Fighter : Entity {
    double vida = 2;      // hit points; the fighter dies in its next update once below 1
    double vida_MAX = 2;  // vida as it was set at creation
    double colision = 0;  // hit-flash frames left, counted down by the draw
    void vars(eng::Vars& v) const override {
        v("vida", vida);
        v("vida_MAX", vida_MAX);
        v("colision", colision);
    }
};
