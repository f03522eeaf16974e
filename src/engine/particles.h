// Particles: visual only. They draw their randomness from their own generator, so a run with
// drawing switched off plays exactly the same game.
#pragma once
#include <vector>

#include "engine/draw.h"
#include "engine/random.h"

namespace eng {

struct Sprite;

struct PartType {
    const Sprite* shape = nullptr;  // drawn at base size shape->width x size factor
    double size_min = 1, size_max = 1, size_incr = 0;
    double speed_min = 0, speed_max = 0, speed_incr = 0, speed_wiggle = 0;
    double dir_min = 0, dir_max = 0, dir_incr = 0;
    int life_min = 30, life_max = 30;
    Rgb colors[3] = {c_white, c_white, c_white};
    int color_count = 1;
    double alpha = 1;
    double gravity = 0, gravity_dir = 270;

    void color1(Rgb c) { colors[0] = c; color_count = 1; }
    void color3(Rgb a, Rgb b, Rgb c) { colors[0] = a; colors[1] = b; colors[2] = c; color_count = 3; }
};

class PartSystem {
public:
    explicit PartSystem(int depth, uint64_t seed = 12345) : depth_(depth), rng_(seed) {}
    int depth() const { return depth_; }
    void create(const PartType& type, double x, double y, int count = 1);
    void step();
    void draw(Draw& d) const;
    void clear() { parts_.clear(); }
    // Off: create() makes nothing (and what there was goes), for a world whose particles no one
    // will ever see. On by default.
    void set_made(bool on) {
        made_ = on;
        if (!on) clear();
    }
    size_t count() const { return parts_.size(); }
    // The pool never grows past this; while it is full, new particles are not made.
    static constexpr size_t kCapacity = 20000;

private:
    // A particle carries what it needs of its type: the type's owner may be long gone.
    struct Particle {
        const Sprite* shape;
        double size_incr, speed_incr, speed_wiggle, dir_incr, grav_x, grav_y;
        float alpha;
        double x, y, size, speed, dir, hs_g, vs_g, cos_d, sin_d;
        int life, age;
        Rgb colors[3];
        int color_count;
    };
    int depth_;
    bool made_ = true;
    Random rng_;
    std::vector<Particle> parts_;
};

}  // namespace eng
