// The ship's own fire: a volley on every expiry of its timer 0, and the bullets themselves.
#pragma once
#include <utility>
#include <vector>

#include "core/game.h"
#include "engine/particles.h"

// Fires one volley from the caller's position and re-arms the caller's fire timer (0).
void script_PLAYER_Disparos(Entity& self);
// Seconds between volleys for a shot-speed level.
double player_fire_period(double shop_speed);
// The volley of a ship, as offsets from the ship.
const std::vector<std::pair<int, int>>& player_volley(double player);

inline constexpr int kTrailDepth = -990;

struct PLAYER_DISPARO : Entity {
    static constexpr const char* Kind = "PLAYER_DISPARO";
    double color = 0xFFFFFF;
    eng::PartType trail;
    void create() override;
    void step() override;
    void vars(eng::Vars& v) const override;
};
