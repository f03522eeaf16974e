// Variant 5, the rotating cross: it stops, can no longer be shot down, and fires a cross of
// four shots every 0.15 s while its ring shrinks, each cross turned a little by its spin;
// then it blows up.
#include "enemies/enemigo_c/enemigo_c.h"

void ENEMIGO_C_05::attack() {
    if (control == 2) {
        vida = 99999999;
        set_speed(0);
        diametro -= 10;
        set_timer(kAttack, 0.1);
        control = 3;
    }
    if (control == 3) {
        diametro -= 10;
        if (diametro < 10) {
            vida = 0;
            control = 4;
        }
    }
}

void ENEMIGO_C_05::timer(int i) {
    if (i != kAttack) return;
    set_timer(kAttack, 0.15);
    play_sfx(world(), "snd_enemigo_c_disparo");
    distance = 50;
    angulo = image_angle;
    for (int k = 0; k < 4; ++k) shoot_along(angulo + 90 * k, distance);
}

void ENEMIGO_C_05::draw() const {
    script_ENEMIGO_Glow(*this);
    EnemyLayer pods[4];
    for (int k = 0; k < 4; ++k) pods[k] = pod(index, 20, image_angle + 90 * k, image_angle);
    enemy_draw_layers(*this, pods);
    draw_ring();
    draw_body(body(image_index, image_angle));
}

void ENEMIGO_C_05_Disparo::create() {
    begin();
    take_angle_of<ENEMIGO_C_05>();
    script_ENEMIGOS_DISPAROS_Create(*this);
}
