/*
 * Simulates and draws a capped pool of short-lived sprites. Creation copies the type's settings
 * into each particle and rolls its starting values; each step then moves, ages and drops particles
 * in place, and drawing only reads the result. Steps work per call, with no elapsed time, so their
 * rate sets the speed.
 */
#include "engine/particles.h"

#include <cmath>

#include "engine/assets.h"
#include "engine/trig.h"

namespace eng {

namespace {
constexpr double kRad = M_PI / 180.0;
}

void PartSystem::create(const PartType& t, double x, double y, int count) {
    if (!made_) return;
    for (int i = 0; i < count; ++i) {
        if (parts_.size() >= kCapacity) return;  // a full pool makes no more until some fade
        Particle p;
        p.shape = t.shape;
        p.size_incr = t.size_incr;
        p.speed_incr = t.speed_incr;
        p.speed_wiggle = t.speed_wiggle;
        p.dir_incr = t.dir_incr;
        p.grav_x = t.gravity * trig::cos(t.gravity_dir * kRad);
        // Negated because y grows downward: gravity 0.1 at 270 degrees gives +0.1.
        p.grav_y = -t.gravity * trig::sin(t.gravity_dir * kRad);
        p.alpha = float(t.alpha);
        p.x = x;
        p.y = y;
        // Equal bounds use up no random number, so giving a type a range shifts every later roll.
        p.size = t.size_min == t.size_max ? t.size_min : rng_.random_range(t.size_min, t.size_max);
        p.speed = t.speed_min == t.speed_max ? t.speed_min : rng_.random_range(t.speed_min, t.speed_max);
        p.dir = t.dir_min == t.dir_max ? t.dir_min : rng_.random_range(t.dir_min, t.dir_max);
        p.cos_d = trig::cos(p.dir * kRad);
        p.sin_d = trig::sin(p.dir * kRad);
        p.life = int(rng_.irandom_range(t.life_min, t.life_max));
        p.age = 0;
        p.hs_g = p.vs_g = 0;
        for (int c = 0; c < 3; ++c) p.colors[c] = t.colors[c];
        p.color_count = t.color_count;
        parts_.push_back(p);
    }
}

void PartSystem::step() {
    size_t out = 0;
    for (size_t i = 0; i < parts_.size(); ++i) {
        Particle p = parts_[i];
        // With life 30, ages 0 to 29 survive and the 30th step drops the particle.
        if (++p.age >= p.life) continue;
        p.x += p.speed * p.cos_d + p.hs_g;
        p.y -= p.speed * p.sin_d - p.vs_g;
        p.hs_g += p.grav_x;
        p.vs_g += p.grav_y;
        p.speed += p.speed_incr;
        // Added to the stored speed, so wiggles accumulate.
        if (p.speed_wiggle != 0) p.speed += rng_.random_range(-p.speed_wiggle, p.speed_wiggle);
        if (p.dir_incr != 0) {
            p.dir += p.dir_incr;
            p.cos_d = trig::cos(p.dir * kRad);
            p.sin_d = trig::sin(p.dir * kRad);
        }
        p.size += p.size_incr;
        if (p.size <= 0) continue;
        // Survivors slide down in order; out never passes i, so no unread particle is overwritten.
        parts_[out++] = p;
    }
    parts_.resize(out);
}

void PartSystem::draw(Draw& d) const {
    if (!d.enabled()) return;
    for (const Particle& p : parts_) {
        if (!p.shape) continue;
        Rgb c = p.colors[0];
        // Reaches 1 at the last surviving age, life - 1; a life of 1 would divide by zero.
        const double life_t = p.life > 1 ? double(p.age) / (p.life - 1) : 1;
        if (p.color_count == 2) c = merge_color(p.colors[0], p.colors[1], life_t);
        // At 0.75, this blends halfway from the second colour to the third.
        if (p.color_count == 3)
            c = life_t < 0.5 ? merge_color(p.colors[0], p.colors[1], life_t * 2)
                             : merge_color(p.colors[1], p.colors[2], life_t * 2 - 1);
        const double s = p.shape->width * p.size;
        d.sprite_stretched(*p.shape, 0, p.x - s / 2, p.y - s / 2, s, s, c, p.alpha);
    }
}

}  // namespace eng
