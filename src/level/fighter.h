// What the hit rules need of an enemy or an enemy shot: hit points, the hit-flash counter, and
// the traits a kind states when it is made, which the shared rules read instead of asking for
// kinds by name.
#pragma once
#include "core/game.h"

// The popup that a death by health creates: the ordinary kill's or the boss's.
enum class Reward { Score, Boss };

struct Fighter : Entity {
    double vida = 2;      // hit points; the fighter dies in its next update once below 1
    double vida_MAX = 2;  // vida as it was set at creation
    double colision = 0;  // hit-flash frames left, counted down in animate()
    bool flash = false;   // the hit flash shows in this frame's draw (set by its count)

    // Traits.
    const eng::Sprite* glow = nullptr;  // the health glow's sprite; none draws no glow
    Reward reward = Reward::Score;      // what the standard death pays
    bool enemy_shot = false;            // spent when it touches the ship

    void vars(eng::Vars& v) const override {
        v("vida", vida);
        v("vida_MAX", vida_MAX);
        v("colision", colision);
    }
};
