// Variant 4, the fountain: it stops and grows one arm upward while its ring closes, then
// throws a fountain of shots that rise, arc over to either side and fall; then it blows up.
#include "enemies/enemigo_c/enemigo_c.h"

#include <algorithm>

void ENEMIGO_C_04::attack() {
    if (control == 2) {
        set_speed(0);
        diametro = std::max(diametro - 4, 0.0);
        distance = std::min(distance + 0.6, 30.0);
        if (diametro < 1 && distance == 30) control = 3;
    }
    if (control == 3) {
        distance = 50;
        play_sfx(world(), "snd_enemigo_c_disparo");
        const int m = enemigo_c_04_fountain_size(game(world()).state.ronda);
        for (int k = 0; k < m; ++k) shoot(x, y - 50, depth);
        control = 4;
        vida = 0;
    }
}

void ENEMIGO_C_04::draw() const {
    script_ENEMIGO_Glow(*this);
    const EnemyLayer arm[] = {pod(0, distance, 90, 90)};
    enemy_draw_layers(*this, arm);
    draw_ring();
    draw_body(body(index, 0));
}

void ENEMIGO_C_04_Disparo::create() {
    World& w = world();
    begin();
    set_direction(double(w.rng().irandom_range(60, 120)));
    turn_rate = double(w.rng().irandom_range(3, 6));
    turn_sense = direction() > 90 ? 1 : -1;
    script_ENEMIGOS_DISPAROS_Create(*this);
    set_speed(speed() + w.rng().random_range(-1, 1));
}

void ENEMIGO_C_04_Disparo::step() {
    EnemigoCShot::step();
    // Rising and arcing over at the turn rate; once heading down (270 to 280 degrees turning
    // counter-clockwise, 260 to 270 clockwise), a slow drift the same way.
    const double d = direction();
    if (turn_sense > 0 ? d > 270 && d < 280 : d > 260 && d < 270) turn_rate = 0.25;
    set_direction(d + turn_sense * turn_rate);
}

void ENEMIGO_C_04_Disparo::vars(eng::Vars& v) const {
    EnemigoCShot::vars(v);
    v("turn_rate", turn_rate);
    v("turn_sense", turn_sense);
}
