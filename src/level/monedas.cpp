/*
 * Moves a coin through its control states, from a slowing burst to a fall, with the magnet able to
 * take over from either, and pays out on contact with the ship.
 */
#include "level/monedas.h"

#include "core/save.h"
#include "level/hits.h"
#include "level/player.h"

void MONEDAS::create() {
    World& w = world();
    sprite_index = &spr("spr_Monedas");
    image_speed = 0.5;
    collide_with<PLAYER>();
    control = 0;
    set_direction(double(w.rng().irandom_range(0, 360)));
    set_speed(w.rng().random_range(10, 20));
}

void MONEDAS::step() {
    World& w = world();
    if (script_LIMITES_DESTROY(*this)) return;
    Entity* ship = w.first<PLAYER>();
    // Reach grows by 20 per shop_iman: 3 gives 100. Nothing leaves state 2, so a caught coin stays
    // caught.
    if (ship && box_gap(*ship) < 40 + 20 * game(w).state.shop_iman) control = 2;
    if (control == 0) {
        set_speed(speed() - 1);
        if (speed() < 0) {
            // Zeroing the speed first drops the sideways part, so the coin falls straight down.
            set_speed(0);
            set_vspeed(w.rng().random_range(3, 6));
            control = 1;
        }
    }
    if (control == 2) {
        if (ship) {
            // Smaller moves within 100 make the last approach less abrupt.
            const double pull = box_gap(*ship) > 100 ? 60 : 20;
            motion_set(eng::point_direction(x, y, ship->x, ship->y), pull);
        } else {
            set_hspeed(0);
            set_vspeed(3);
        }
    }
}

void MONEDAS::collision(Entity& other) {
    if (!other.is<PLAYER>()) return;
    game(world()).state.monedas += 1;
    game(world()).state.monedas_partida += 1;
    play_sfx(world(), "snd_monedas");
    script_DATOS_GUARDAR(game(world()));
    destroy();
}
