/*
 * Runs a boss from its arrival to its death, along with the shots it fires. Creation advances the
 * level's boss count and derives rank, tint and health from it; step then moves control from
 * descent through arrival to the path, while timers drive the firing and the drain separately.
 * Each shot takes its direction from the boss through a field that is overwritten for the next
 * one, so setting the direction and creating the shot must stay paired.
 */
#include "enemies/boss_a/boss_a.h"

#include <algorithm>

#include "enemies/enemy_common.h"
#include "engine/assets.h"
#include "level/explosion.h"
#include "level/player.h"
#include "level/player_fire.h"
#include "level/score.h"

namespace {
// Looked up by position, so the rows must stay in order of n. Even ranks have a nonzero last
// value, which adds the extra shot.
const BossARank kRanks[9] = {
    {1, "spr_BOSS_CUERPO_001", 1, "path_BOSS_A_01", {0}, 0},
    {2, "spr_BOSS_CUERPO_002", 2, "path_BOSS_A_02", {0}, 1},
    {3, "spr_BOSS_CUERPO_003", 4, "path_BOSS_A_03", {-1, 0, 1}, 0},
    {4, "spr_BOSS_CUERPO_004", 8, "path_BOSS_A_04", {-1, 0, 1}, 2},
    {5, "spr_BOSS_CUERPO_005", 10, "path_BOSS_A_05", {-2, -1, 0, 1, 2}, 0},
    {6, "spr_BOSS_CUERPO_006", 12, "path_BOSS_A_06", {-2, -1, 0, 1, 2}, 3},
    {7, "spr_BOSS_CUERPO_007", 14, "path_BOSS_A_07", {-3, -2, -1, 0, 1, 2, 3}, 0},
    {8, "spr_BOSS_CUERPO_008", 16, "path_BOSS_A_08", {-3, -2, -1, 0, 1, 2, 3}, 4},
    {9, "spr_BOSS_CUERPO_009", 18, "path_BOSS_A_09", {-4, -3, -2, -1, 0, 1, 2, 3, 4}, 0},
};
}  // namespace

const BossARank& boss_a_rank(double NIVEL_BOSS) {
    // Counts below 1 take the first row. The table is static, so the pointer a boss keeps to its
    // row stays valid.
    return kRanks[std::clamp(int(NIVEL_BOSS), 1, 9) - 1];
}

double boss_a_health_base(double player, double P) {
    static const double per_power[8] = {1, 1.5, 2, 2.5, 3, 3.5, 4, 5};
    // Comparing p with player below rejects fractions: 2.5 truncates to 2, differs, and gets the
    // flat base.
    const int p = int(player);
    // The flagships 9 to 12 get a base of 2 whatever the shot power.
    return p >= 1 && p <= 8 && p == player ? per_power[p - 1] * P : 2;
}

double boss_a_vida(double player, double P, const BossARank& rank, double ronda) {
    // With ship 3, power 10, rank 3 and round 8: (2 * 10 + 4) * 8 / 4 = 48.
    return (boss_a_health_base(player, P) + rank.health_bonus) * ronda / 4;
}

eng::Rgb boss_a_tint(double NIVEL_BOSS) {
    static const double tints[7] = {0x68FF00, 0x13F4EF, 0xFF00FF, 0xFFFF00, 0xFFBF00, 0xFF0000, 0x800080};
    // Boss 7 keeps the seventh tint, 8 wraps to the first and 14 lands on the seventh again.
    double t = NIVEL_BOSS;
    while (t > 7) t -= 7;
    return eng::rgb(tints[std::clamp(int(t), 1, 7) - 1]);
}

double boss_a_fire_interval(double r) {
    // Tested from the highest round down, so the first match wins: rounds 5 to 9 give 2.5, 10 to
    // 14 give 2, and 15 onwards 1.5.
    if (r > 14) return 1.5;
    if (r > 9) return 2;
    if (r > 4) return 2.5;
    return 3;
}

// Round 5 gives 2; the cap of 8 is reached at round 35.
double boss_a_path_speed(double r) { return std::min(1 + r / 5, 8.0); }

void BOSS_A::create() {
    control = 0;
    colision = 0;
    Angulo = 0;
    Boss_Direction_Disparo = 0;
    spr_index = 0;
    set_timer(kFire, 1);
    // Drawn once and kept for this boss's whole life: the ninth rank's fan reaches 10 degrees to
    // either side at 2.5, but 100 at 25.
    separacion = world().rng().choose({2.5, 25.0});
    spr_alas = &spr("spr_BOSS_ALAS_001");
    // Must come before the rank, health and tint below, which depend on the new count.
    game(world()).state.NIVEL_BOSS += 1;
    rank_ = &boss_a_rank(game(world()).state.NIVEL_BOSS);
    spr_cuerpo = &spr(rank_->body);
    sprite_index = spr_cuerpo;  // the collision shape; the draw is the boss's own
    vida = boss_a_vida(game(world()).state.player, game(world()).state.shop_power, *rank_, game(world()).state.ronda);
    vida_MAX = vida;
    image_blend = boss_a_tint(game(world()).state.NIVEL_BOSS);
    glow = &spr("spr_BOSS_A_Glow");
    reward = Reward::Boss;
    collide_with<PLAYER_DISPARO, PLAYER>();
}

void BOSS_A::timer(int i) {
    if (i == kFire) {
        fire();
    } else if (i == kDrain) {
        // Re-arms itself: the first drain waits the 10 set in step, later ones 1.
        set_timer(kDrain, 1);
        enemy_ship_drain(*this);
    }
}

void BOSS_A::fire() {
    World& w = world();
    set_timer(kFire, boss_a_fire_interval(game(w).state.ronda));
    // With no ship in the world the previous aim stands, and the fan is still fired.
    if (Entity* ship = w.first<PLAYER>()) Angulo = eng::point_direction(x, y, ship->x, ship->y);
    play_sfx(w, "snd_boss_disparo");
    for (int k : rank_->fan) shoot(k);
    if (rank_->either) shoot(double(w.rng().choose({-rank_->either, rank_->either})));
}

void BOSS_A::shoot(double k) {
    // Stored before the shot is created, because BOSS_A_Disparo::create reads it back from the
    // boss.
    Boss_Direction_Disparo = Angulo + k * separacion;
    world().create<BOSS_A_Disparo>(x, y, -5000);
}

void BOSS_A::step() {
    if (script_GAME_OVER(*this)) return;
    if (colision > 0) colision -= 1;
    // Health can be fractional, so anything under 1 counts as dead.
    if (vida < 1) {
        // The boss's death: a wider burst than the standard one, and the boss's reward.
        vida = 0;
        explode_around(*this, 8, 50);
        enemy_death_reward(*this);
        destroy();
        return;
    }
    if (control == 0) {
        set_vspeed(20);
        if (y > 200) {
            set_speed(0);
            control = 1;
        }
    }
    // Not an else: control has just become 1 above on arrival, so the path starts in the same
    // step.
    if (control == 1) {
        vlc = boss_a_path_speed(game(world()).state.ronda);
        path_start(world().assets().path(rank_->path), vlc, eng::PathEnd::Continue, true);
        set_timer(kDrain, 10);
        control = 2;
    }
}

void BOSS_A::collision(Entity& other) {
    if (other.is<PLAYER_DISPARO>()) {
        // While descending, bullets fly on through it.
        if (control >= 1) script_COLISION_CONTRA_DISPARO(*this, other);
    } else if (other.is<PLAYER>()) {
        script_COLISION_CONTRA_PLAYER(*this, other);
    }
}

void BOSS_A::animate() {
    spr_index += 0.5;
    enemy_hit_flash_count(*this);
}

void BOSS_A::draw() const {
    script_ENEMIGO_Glow(*this);
    // One list serves both the drawing and the hit flash, so the two stay aligned. Only the body
    // takes the tint.
    const EnemyLayer layers[] = {
        {spr_alas, spr_index, x, y + 30, 1, 1, 0, eng::c_white, 1},
        {spr_alas, spr_index, x, y + 30, -1, 1, 0, eng::c_white, 1},
        {spr_cuerpo, spr_index, x, y, 1, 1, 0, image_blend, 1},
    };
    enemy_draw_layers(*this, layers);
    enemy_hit_flash(*this, layers);
    enemy_health_bar(*this, 30, 70);
}

void BOSS_A::vars(eng::Vars& v) const {
    Fighter::vars(v);
    v("control", control);
    v("spr_cuerpo", spr_cuerpo ? spr_cuerpo->name : std::string());
    v("spr_alas", spr_alas ? spr_alas->name : std::string());
    v("separacion", separacion);
    v("Angulo", Angulo);
    v("Boss_Direction_Disparo", Boss_Direction_Disparo);
    v("vlc", vlc);
    v("spr_index", spr_index);
    v("tint", eng::color_value(image_blend));
}

void BOSS_A_Disparo::create() {
    World& w = world();
    sprite_index = &spr("spr_BOSS_A_Disparo");
    collide_with<PLAYER>();
    image_xscale = 0;
    image_yscale = 0;
    image_speed = 0;
    // The fallback is straight down, used when the ship or the boss is gone. Shots start at their
    // boss's own position, so the nearest boss is the one that fired.
    set_direction(270);
    if (w.exists<PLAYER>())
        if (const BOSS_A* boss = w.nearest<BOSS_A>(x, y)) set_direction(boss->Boss_Direction_Disparo);
    script_ENEMIGOS_DISPAROS_Create(*this);
}

void BOSS_A_Disparo::step() {
    script_ENEMIGOS_DISPAROS_Step(*this);
    image_angle += Angle_CNT == 0 ? 15 : -15;
    if (image_xscale < 1) {
        image_xscale += 0.1;
        // Ten steps of 0.1 make exactly full size: summed as they are they fall short by a
        // hair, and would grow an eleventh time.
        if (image_xscale > 1 - 1e-9) image_xscale = 1;
        image_yscale = image_xscale;
    }
}

void BOSS_A_Disparo::collision(Entity& ship) { script_COLISION_CONTRA_PLAYER(*this, ship); }
