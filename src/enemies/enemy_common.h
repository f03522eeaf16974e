// What every enemy and the boss share: the health glow, the hit flash, the standard death with
// its reward, the health bar and the drain that the flown ship puts on some enemies. The end
// of the run (script_GAME_OVER), leaving the level (script_LIMITES_DESTROY) and the two hit
// rules (script_COLISION_CONTRA_DISPARO, script_COLISION_CONTRA_PLAYER) live in level/.
#pragma once
#include <span>
#include <string_view>
#include <utility>

#include "core/game.h"
#include "level/fighter.h"

// The glow's colour: green at full health, yellow above half of it, red at or below half.
eng::Rgb enemy_glow_color(double vida, double vida_MAX);

// The health glow: first in every enemy's draw, beneath its other layers, in the glow sprite
// the kind chose when it was made; a kind without one draws nothing.
void script_ENEMIGO_Glow(const Fighter& self);

// One layer of an enemy as its draw puts it on screen; the hit flash redraws the same layers.
struct EnemyLayer {
    const eng::Sprite* sprite = nullptr;
    double frame = 0;
    double x = 0, y = 0;
    double xscale = 1, yscale = 1;
    double angle = 0;
    eng::Rgb tint = eng::c_white;
    double alpha = 1;
};

// Draws the layers as they are, in order.
void enemy_draw_layers(const Entity& self, std::span<const EnemyLayer> layers);
// The hit flash. Its count, in the enemy's animate(): while colision is above 0 it is lowered
// by 1 and the flash shows in this frame. Its look, in the draw after the layers: while it
// shows, the same layers again as flat white silhouettes. True when it flashed.
void enemy_hit_flash_count(Fighter& self);
bool enemy_hit_flash(const Fighter& self, std::span<const EnemyLayer> layers);

// The kill's score popup at the enemy's position: SCORE_BOSS for a kind whose reward is the
// boss's, SCORE for the rest.
void enemy_death_reward(Fighter& self);
// The standard death, in the enemy's update: once vida is below 1, four explosions, the
// kill's score popup, and the enemy is removed. True when the enemy died.
bool enemy_standard_death(Fighter& self);

// The standard collisions of an enemy: a player bullet gives the standard bullet hit, the ship
// the ram.
void enemy_standard_collision(Fighter& self, Entity& other);

// The health bar above an enemy: half_width either side of it, its top edge `top` px above
// the enemy's y and 5 px high, filled from its right end, red when empty to yellow when full,
// on black.
void enemy_health_bar(const Fighter& self, double half_width, double top);

// The ship drain, from the caller's own one-second timer (which the caller re-arms): ships 1
// to 8 take 1 to 8 hit points a second; the flagships 9 to 12 drain nothing.
void enemy_ship_drain(Fighter& self);
// Hit points a second that a ship drains.
double enemy_ship_drain_amount(double player);

// The variant range of a round for the kinds whose variant is drawn at random (enemies B and
// D): 1 up to round 10; [1, 2], [1, 3], [1, 4], [1, 5] for rounds 11 to 50, ten rounds each;
// then [2, 5], [3, 5], [4, 5] up to round 80; 5 above it. Both ends included.
std::pair<int, int> enemy_variant_range(double ronda);
// A variant (1 to 5) drawn from the round's range; the bands of a single variant draw nothing.
int enemy_variant_by_round(World& w, double ronda);
