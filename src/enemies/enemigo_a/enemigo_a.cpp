/*
 * Moves enemy A in repeated surges and releases it in waves. The round picks a variant at
 * creation, and its number is kept so that later steps can look up the same row even if the round
 * changes. The body's animation frame doubles as the clock of each surge: pulse accelerates while
 * it runs, holds it at the last frame to brake, then rewinds it.
 */
#include "enemies/enemigo_a/enemigo_a.h"

#include "enemies/enemy_common.h"
#include "engine/assets.h"
#include "level/hits.h"
#include "level/player.h"
#include "level/player_fire.h"
#include "level/score.h"

namespace {
const EnemigoAVariant kVariants[5] = {
    {1, "spr_ENEMIGO_A_01", 0x68FF00, 1, 0.2, false, 0},
    {2, "spr_ENEMIGO_A_02", 0x13F4EF, 2, 0.3, true, 0},
    {3, "spr_ENEMIGO_A_03", 0xFF00FF, 3, 0.4, false, 200},
    {4, "spr_ENEMIGO_A_04", 0xFFFF00, 4, 0.5, false, 350},
    {5, "spr_ENEMIGO_A_05", 0xFFBF00, 5, 0.6, false, 500},
};
}  // namespace

const EnemigoAVariant& enemigo_a_variant(double r) {
    // No wrap: every round above 40 keeps the last variant.
    if (r <= 10) return kVariants[0];
    if (r <= 20) return kVariants[1];
    if (r <= 30) return kVariants[2];
    if (r <= 40) return kVariants[3];
    return kVariants[4];
}

const EnemigoAVariant& enemigo_a_variant_by_number(double CNT_Ronda) {
    const int n = int(CNT_Ronda);
    // Rows sit at number minus one; a number outside 1 to 5 falls back to the first.
    return kVariants[n >= 1 && n <= 5 ? n - 1 : 0];
}

void ENEMIGO_A::create() {
    colision = 0;
    spr_index = 0;
    // Speed starts at 0 and is built up by pulse, so only the heading matters here.
    motion_set(270, 0);
    const EnemigoAVariant& v = enemigo_a_variant(game(world()).state.ronda);
    CNT_Ronda = v.CNT_Ronda;
    spr_sprite = &spr(v.head);
    // In round 15 the second variant gets 2 + 0.3 * 15 = 6.5.
    vida = v.vida_base + v.vida_per_round * game(world()).state.ronda;
    vida_MAX = vida;
    sprite_index = &spr("spr_ENEMIGO_A");
    image_index = 0;
    image_speed = kEnemigoABodySpeed;
    image_blend = eng::rgb(v.tint);
    glow = &spr("spr_ENEMIGO_A_Glow");
    if (v.aims_at_start)
        if (Entity* ship = world().first<PLAYER>()) set_direction(eng::point_direction(x, y, ship->x, ship->y));
    collide_with<PLAYER_DISPARO, PLAYER>();
}

void ENEMIGO_A::step() {
    if (script_GAME_OVER(*this)) return;
    if (script_LIMITES_DESTROY(*this)) return;
    if (enemy_standard_death(*this)) return;
    // Taken before re_aim, so a new heading shows in the sprite one step later.
    image_angle = direction() + 90;
    re_aim();
    pulse();
}

void ENEMIGO_A::re_aim() {
    const double line = enemigo_a_variant_by_number(CNT_Ronda).aims_while_above;
    // y grows downwards: the third variant follows the ship until y reaches 200, then holds its
    // last heading.
    if (line == 0 || y >= line) return;  // variants 1 and 2 never re-aim
    if (Entity* ship = world().first<PLAYER>()) set_direction(eng::point_direction(x, y, ship->x, ship->y));
}

void ENEMIGO_A::pulse() {
    // At half a frame per game frame, 0 to 10 takes about 20 steps, adding roughly 10 to the
    // speed; braking at 0.2 a step then lasts about 50.
    if (image_index < 10) set_speed(speed() + 0.5);
    // The animation would run past 10 during braking. Pinning it there keeps the equality test
    // below true until the speed is down to 0.25.
    if (image_index > 10) image_index = 10;
    if (image_index == 10) {
        if (speed() > 0.25) {
            set_speed(speed() - 0.2);
        } else {
            set_speed(0.25);
            image_index = 0;
        }
    }
}

void ENEMIGO_A::collision(Entity& other) { enemy_standard_collision(*this, other); }

void ENEMIGO_A::animate() {
    spr_index += 1;
    enemy_hit_flash_count(*this);
}

void ENEMIGO_A::draw() const {
    script_ENEMIGO_Glow(*this);
    const EnemyLayer layers[] = {
        {sprite_index, image_index, x, y, 1, 1, image_angle, image_blend, 1},
        {spr_sprite, spr_index, x, y, 1, 1, image_angle, eng::c_white, 1},
    };
    enemy_draw_layers(*this, layers);
    enemy_hit_flash(*this, layers);
}

void ENEMIGO_A::vars(eng::Vars& v) const {
    Fighter::vars(v);
    v("CNT_Ronda", CNT_Ronda);
    v("spr_index", spr_index);
    v("spr_sprite", spr_sprite ? spr_sprite->name : std::string());
}

void ENEMIGO_A_GENERADOR::create() {
    control = 0;
    CNT = 5;
    set_timer(kRelease, 1);
}

void ENEMIGO_A_GENERADOR::timer(int i) {
    World& w = world();
    if (i == kRelease) {
        control += 1;
        // Counted before the test, so releases 1 to 4 re-arm the timer and the fifth sets the end
        // instead. The releases fall at 1, 3, 5, 7 and 9 seconds, and the generator goes at 9.25.
        if (control < CNT)
            set_timer(kRelease, 2);
        else
            set_timer(kEnd, 0.25);
        // Enters above the top edge, at least 150 in from either side of the room.
        w.create<ENEMIGO_A>(double(w.rng().irandom_range(150, long(w.room_width()) - 150)), -100, -500);
    } else if (i == kEnd) {
        destroy();
    }
}

void ENEMIGO_A_GENERADOR::vars(eng::Vars& v) const {
    v("control", control);
    v("CNT", CNT);
}
