// Variant 2, the shockwave: its ring collapses onto it, then a wave spreads out from it that
// hits the ship once, as a touch would, when it reaches the point 100 px above the ship.
#include "enemies/enemigo_c/enemigo_c.h"
#include "level/player.h"

void ENEMIGO_C_02::attack() {
    if (control == 2) {
        diametro -= 5;
        set_speed(0);
        if (diametro < 50) {
            diametro = 0;
            control = 3;
        }
    }
    if (control == 3) {
        diametro_COLISION += 15;
        Entity* ship = world().first<PLAYER>();
        if (ship && eng::point_distance(x, y, ship->x, ship->y - 100) < diametro_COLISION - 50) {
            script_COLISION_CONTRA_PLAYER(*this, *ship);
            control = 4;
            vida = 0;
        } else if (diametro_COLISION > diametro_MAX + 10) {
            control = 4;
            vida = 0;
        }
    }
}

void ENEMIGO_C_02::draw() const {
    script_ENEMIGO_Glow(*this);
    if (control < 3) draw_disc(30);
    draw_ring();
    draw_disc(diametro_COLISION);
    draw_body(body(index, 0));
}
