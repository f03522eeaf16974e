/*
 * Makes short-lived bursts and the camera jolt. An EXPLOSION emits all its particles in create(),
 * into the world's particles at kExplosionDepth, then waits unseen for its timer to destroy it.
 */
#include "level/explosion.h"

void EXPLOSION::create() {
    World& w = world();
    play_sfx(w, "snd_explosion");
    depth = kExplosionDepth;
    visible = false;
    set_timer(kEnd, 1);
    color = double(w.rng().choose({0x00FF00, 0x00FFFF, 0xFF00FF, 0xFFFF00}));
    burst.shape = &spr("spr_pt_square");
    burst.size_min = 0.04;
    burst.size_max = 0.06;
    burst.dir_min = 0;
    burst.dir_max = 360;
    burst.speed_min = 0;
    burst.speed_max = 3;
    burst.life_min = 10;
    burst.life_max = 30;
    burst.gravity = 0.1;
    burst.gravity_dir = 270;
    burst.color1(eng::rgb(color));
    // The size of the burst is gameplay randomness; where each particle flies is the
    // particles' own.
    const int count = int(w.rng().irandom_range(100, 150));
    w.particles(kExplosionDepth).create(burst, x, y, count);
}

// The -1000 does not decide where the particles draw, since create() uses kExplosionDepth; a count
// of zero makes nothing.
void explode_around(Entity& self, int count, int spread) {
    World& w = self.world();
    for (int i = 0; i < count; ++i) {
        const double u = double(w.rng().irandom_range(-spread, spread));
        const double v = double(w.rng().irandom_range(-spread, spread));
        w.create<EXPLOSION>(self.x + u, self.y + v, -1000);
    }
}

void EXPLOSION::timer(int i) {
    if (i == kEnd) destroy();
}

void EXPLOSION_Efecto_Shake::step() {
    World& w = world();
    shake_time -= 1;
    // From a shake_time of 10, ten steps shake (9 down to 0) and the eleventh puts the camera
    // back.
    if (shake_time < 0) {
        w.camera.y = 0;
        destroy();
        return;
    }
    // Each jolt adds to the current y, so jolts can pile up; the reset above clears what is left.
    w.camera.y += w.rng().choose({-shake_magnitude, shake_magnitude});
}
