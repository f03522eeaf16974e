// Variant 3, the turret: it stops, can no longer be shot down, and fires single shots at the
// ship while its ring shrinks; then it blows up.
#include "enemies/enemigo_c/enemigo_c.h"
#include "level/player.h"

void ENEMIGO_C_03::attack() {
    if (control == 2) {
        set_speed(0);
        vida = 999999;
        set_timer(kAttack, 0.25);
        control = 3;
    }
    if (control == 3) {
        diametro -= 5;
        if (diametro < 10) vida = 0;
    }
}

void ENEMIGO_C_03::timer(int i) {
    if (i != kAttack) return;
    set_timer(kAttack, enemigo_c_03_period(game(world()).state.ronda));
    play_sfx(world(), "snd_enemigo_c_disparo");
    shoot(x, y, depth - 5);
}

void ENEMIGO_C_03::draw() const {
    script_ENEMIGO_Glow(*this);
    draw_ring();
    const EnemyLayer under[] = {pod(index, 5, 270, 0)};
    enemy_draw_layers(*this, under);
    draw_body(body(index, 0));
}

void ENEMIGO_C_03_Disparo::create() {
    begin();
    if (Entity* ship = world().first<PLAYER>())
        set_direction(eng::point_direction(x, y, ship->x, ship->y - 100));
    else
        destroy();
    script_ENEMIGOS_DISPAROS_Create(*this);
}
