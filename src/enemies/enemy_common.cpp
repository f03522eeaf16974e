/*
 * Helpers that an enemy calls from its own events: animate() counts the hit flash down, draw()
 * shows the result, and step() tests for death. They keep no state of their own but work on the
 * Fighter's vida, vida_MAX, colision and flash. The round bands that decide an enemy's variant are
 * here too.
 */
#include "enemies/enemy_common.h"

#include <algorithm>

#include "engine/assets.h"
#include "level/explosion.h"
#include "level/hits.h"
#include "level/player.h"
#include "level/player_fire.h"
#include "level/score.h"

// Green needs exact equality, so vida_MAX must be set from vida at creation. Health raised above
// the maximum shows yellow.
eng::Rgb enemy_glow_color(double vida, double vida_MAX) {
    if (vida == vida_MAX) return eng::rgb(0x00FF00);
    if (vida > vida_MAX / 2) return eng::rgb(0xFFFF00);
    return eng::rgb(0xFF0000);
}

void script_ENEMIGO_Glow(const Fighter& self) {
    if (!self.glow) return;
    self.world().draw().sprite(*self.glow, 0, self.x, self.y, 1, 1, 0,
                               enemy_glow_color(self.vida, self.vida_MAX), 1);
}

void enemy_draw_layers(const Entity& self, std::span<const EnemyLayer> layers) {
    eng::Draw& d = self.world().draw();
    for (const EnemyLayer& l : layers)
        if (l.sprite) d.sprite(*l.sprite, l.frame, l.x, l.y, l.xscale, l.yscale, l.angle, l.tint, l.alpha);
}

// The flag is taken before the count drops, so colision = 2 gives two flashing frames and the
// third is normal.
void enemy_hit_flash_count(Fighter& self) {
    self.flash = self.colision > 0;
    if (self.flash) self.colision -= 1;
}

bool enemy_hit_flash(const Fighter& self, std::span<const EnemyLayer> layers) {
    if (!self.flash) return false;
    eng::Draw& d = self.world().draw();
    for (const EnemyLayer& l : layers)
        if (l.sprite) d.sprite_white(*l.sprite, l.frame, l.x, l.y, l.xscale, l.yscale, l.angle, l.alpha);
    return true;
}

void enemy_death_reward(Fighter& self) {
    World& w = self.world();
    if (self.reward == Reward::Boss)
        w.create<SCORE_BOSS>(self.x, self.y, -5000);
    else
        w.create<SCORE>(self.x, self.y, -5000);
}

// Health can be fractional, so 0.5 already counts as dead. On true the caller should stop its
// step, since the enemy has been destroyed.
bool enemy_standard_death(Fighter& self) {
    if (self.vida >= 1) return false;
    explode_around(self, 4, 25);
    enemy_death_reward(self);
    self.destroy();
    return true;
}

void enemy_standard_collision(Fighter& self, Entity& other) {
    if (other.is<PLAYER_DISPARO>())
        script_COLISION_CONTRA_DISPARO(self, other);
    else if (other.is<PLAYER>())
        script_COLISION_CONTRA_PLAYER(self, other);
}

void enemy_health_bar(const Fighter& self, double half_width, double top) {
    // A maximum of 0 gives an empty bar instead of a division by zero; 15 of 20 gives 75.
    const double amount = self.vida_MAX > 0 ? std::clamp(self.vida / self.vida_MAX * 100, 0.0, 100.0) : 0;
    self.world().draw().healthbar(self.x - half_width, self.y - top, self.x + half_width, self.y - top - 5,
                                  amount, eng::c_black, eng::rgb(0xFF0000), eng::rgb(0xFFFF00), true, true);
}

// Comparing p with player rejects fractions, so 8.5 drains 0 rather than 8.
double enemy_ship_drain_amount(double player) {
    const int p = int(player);
    return p >= 1 && p <= 8 && p == player ? p : 0;
}

void enemy_ship_drain(Fighter& self) { self.vida -= enemy_ship_drain_amount(game(self.world()).state.player); }

std::pair<int, int> enemy_variant_range(double r) {
    struct Band {
        double upto;
        int low, high;
    };
    static constexpr Band kBands[] = {{10, 1, 1}, {20, 1, 2}, {30, 1, 3}, {40, 1, 4},
                                      {50, 1, 5}, {60, 2, 5}, {70, 3, 5}, {80, 4, 5}};
    // The first band whose upper end reaches r wins, so the table must stay in ascending order:
    // round 35 passes 10, 20 and 30, then stops at 40 with {1, 4}.
    for (const Band& b : kBands)
        if (r <= b.upto) return {b.low, b.high};
    return {5, 5};
}

// Equal ends skip the generator, leaving its random sequence where it was.
int enemy_variant_by_round(World& w, double ronda) {
    const auto [low, high] = enemy_variant_range(ronda);
    return low == high ? low : int(w.rng().irandom_range(low, high));
}
