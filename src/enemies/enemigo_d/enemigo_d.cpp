/*
 * Runs a formation enemy from spawn to exit. The generator draws one formation, spawns its craft
 * above the room and destroys itself; each craft then takes a variant from the current round.
 * Motion starts fast until the kSlow timer brakes it. Shooting and draining begin once step() sees
 * the craft past the entry line and arms those two timers, which timer() then re-arms. Bullet
 * damage waits for the same line.
 */
#include "enemies/enemigo_d/enemigo_d.h"

#include "enemies/enemy_common.h"
#include "engine/assets.h"
#include "level/explosion.h"
#include "level/hits.h"
#include "level/nivel_disparo.h"
#include "level/player.h"
#include "level/player_fire.h"
#include "level/score.h"

namespace {
// Health grows linearly with the round: variant 3 in round 20 starts with 3 + 0.75 * 20 = 18. Rows
// must stay in variant order, because the lookup indexes by n - 1.
const EnemigoDVariant kVariants[5] = {
    {1, "spr_BOSS_CUERPO_006", 0xFF0000, 1, 0.25, 5, 10},
    {2, "spr_BOSS_CUERPO_003", 0x13F4EF, 2, 0.5, 5, 8},
    {3, "spr_BOSS_CUERPO_004", 0xFF00FF, 3, 0.75, 4, 7},
    {4, "spr_BOSS_CUERPO_007", 0xFFFF00, 4, 1, 3, 6},
    {5, "spr_BOSS_CUERPO_009", 0xFFBF00, 5, 1.5, 3, 5},
};

// The line a craft must pass before bullets hurt it and before it shoots or is drained.
constexpr double kEntryLine = 50;
}  // namespace

// The number is truncated, and anything outside 1 to 5 falls back to variant 1.
const EnemigoDVariant& enemigo_d_variant(double CNT_Ronda) {
    const int n = int(CNT_Ronda);
    return kVariants[n >= 1 && n <= 5 ? n - 1 : 0];
}

// Formations 3 and 5 hold the same columns, so the generator's uniform draw gives that layout two
// times in five.
const std::array<std::vector<int>, 3>& enemigo_d_formation(int f) {
    static const std::array<std::vector<int>, 3> kFormations[kEnemigoDFormations] = {
        {{{0}, {-1, 0, 1}, {-2, -1, 0, 1, 2}}},
        {{{-2, 2}, {-2, 0, 2}, {-2, -1, 0, 1, 2}}},
        {{{-1, 0, 1}, {-1, 0, 1}, {-1, 0, 1}}},
        {{{-1, 0, 1}, {-1, 0, 1}, {-2, -1, 0, 1, 2}}},
        {{{-1, 0, 1}, {-1, 0, 1}, {-1, 0, 1}}},
    };
    return kFormations[f >= 1 && f <= kEnemigoDFormations ? f - 1 : 0];
}

void ENEMIGO_D_GENERADOR::create() {
    World& w = world();
    f = double(w.rng().irandom_range(1, kEnemigoDFormations));
    const double cx = w.room_width() / 2.0;
    const auto& rows = enemigo_d_formation(int(f));
    // Column -2 stands 300 px left of the centre. Row 0, at y = -100, is nearest to the room and
    // enters first.
    for (size_t row = 0; row < rows.size(); ++row)
        for (int column : rows[row]) w.create<ENEMIGO_D>(cx + kEnemigoDColumnSpacing * column, kEnemigoDRowY[row], -500);
    destroy();
}

void ENEMIGO_D::create() {
    colision = 0;
    control = 0;
    spr_index = 0;
    image_xscale = 0.75;
    image_yscale = 0.75;
    motion_set(270, 10);
    set_timer(kSlow, 1.5);
    CNT_Ronda = enemy_variant_by_round(world(), game(world()).state.ronda);
    const EnemigoDVariant& v = enemigo_d_variant(CNT_Ronda);
    sprite_index = &spr(v.body);
    vida = v.vida_base + v.vida_per_round * game(world()).state.ronda;
    vida_MAX = vida;
    image_blend = eng::rgb(v.tint);
    glow = &spr("spr_ENEMIGO_C_Glow");
    collide_with<PLAYER_DISPARO, PLAYER>();
}

void ENEMIGO_D::timer(int i) {
    World& w = world();
    switch (i) {
        case kFire: {
            play_sfx(w, "snd_enemigo_b_disparo");
            const EnemigoDVariant& v = enemigo_d_variant(CNT_Ronda);
            set_timer(kFire, w.rng().random_range(v.fire_min, v.fire_max));
            w.create<NIVEL_Disparo>(x, y, -5000);
            break;
        }
        case kDrain:
            enemy_ship_drain(*this);
            set_timer(kDrain, 1);
            break;
        case kSlow: set_vspeed(0.5); break;
        default: break;
    }
}

void ENEMIGO_D::step() {
    World& w = world();
    if (script_GAME_OVER(*this)) return;
    // The whole formation sways together: set_hspeed keeps the vertical speed.
    set_hspeed(game(w).state.CNT_HSPEED);
    if (y > w.room_height() + 50) {
        destroy();
        return;
    }
    // A craft that has just died must not arm timers or change speed, so the step ends here.
    if (enemy_standard_death(*this)) return;
    // Setting control to 1 makes this happen once; arming the timers again in each step would keep
    // them from running out.
    if (control == 0 && y > kEntryLine) {
        set_timer(kFire, w.rng().random_range(1, 3));
        set_timer(kDrain, 10);
        control = 1;
    }
    // Adds 1 in every step spent below the ship, so the dive accelerates.
    if (Entity* ship = w.first<PLAYER>(); ship && y > ship->y) set_vspeed(vspeed() + 1);
}

void ENEMIGO_D::collision(Entity& other) {
    if (other.is<PLAYER_DISPARO>()) {
        if (y > kEntryLine) {
            script_COLISION_CONTRA_DISPARO(*this, other);
        } else {
            // Still entering: the bullet is spent without a flash or damage.
            other.destroy();
            world().create<EXPLOSION>(other.x, other.y, -1000);
        }
    } else if (other.is<PLAYER>()) {
        script_COLISION_CONTRA_PLAYER(*this, other);
    }
}

void ENEMIGO_D::animate() {
    spr_index += 1;
    enemy_hit_flash_count(*this);
}

void ENEMIGO_D::draw() const {
    script_ENEMIGO_Glow(*this);
    // One array feeds both the normal draw and the flash, so the white silhouette matches the body
    // exactly.
    const EnemyLayer body[] = {{sprite_index, spr_index, x, y, image_xscale, image_yscale, 0, image_blend, 1}};
    enemy_draw_layers(*this, body);
    enemy_hit_flash(*this, body);
    enemy_health_bar(*this, 20, 40);
}

void ENEMIGO_D::vars(eng::Vars& v) const {
    Fighter::vars(v);
    v("control", control);
    v("CNT_Ronda", CNT_Ronda);
    v("spr_index", spr_index);
}
