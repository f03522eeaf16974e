// Variant 1, the mine: it stops, grows eight arms while its ring closes, and then fires one
// radial burst, one shot of it straight at the ship, and blows up in the same frame.
#include "enemies/enemigo_c/enemigo_c.h"
#include "level/player.h"

#include <algorithm>

void ENEMIGO_C_01::attack() {
    if (control == 2) {
        set_speed(0);
        diametro = std::max(diametro - 10, 0.0);
        distance = std::min(distance + 1, 30.0);
        if (distance == 30 && diametro < 10) {
            set_timer(kAttack, 0.05);
            vida = 0;
            control = 3;
        }
    }
    // Stage 3 waits for the burst, still spinning.
}

void ENEMIGO_C_01::timer(int i) {
    if (i != kAttack) return;
    play_sfx(world(), "snd_enemigo_c_disparo");
    Entity* ship = world().first<PLAYER>();
    angulo = ship ? eng::point_direction(x, y, ship->x, ship->y) : 0;
    distance = 25;
    const int n = enemigo_c_01_burst_size(game(world()).state.ronda);
    for (int k = 0; k < n; ++k) shoot_along(angulo + 360 - k * 360.0 / n, distance);
    control = 4;
}

void ENEMIGO_C_01::draw() const {
    script_ENEMIGO_Glow(*this);
    draw_ring();
    EnemyLayer pods[8];
    for (int k = 0; k < 8; ++k) {
        const double dir = image_angle + 45 * k;
        pods[k] = pod(0, distance, dir, dir);
    }
    enemy_draw_layers(*this, pods);
    draw_body(body(image_index, image_angle));
}

void ENEMIGO_C_01_Disparo::create() {
    begin();
    if (!take_angle_of<ENEMIGO_C_01>()) destroy();
    script_ENEMIGOS_DISPAROS_Create(*this);
}
