/*
 * Flies the ship and its wing-men and ends the run when the ship is lost. Each step emits exhaust,
 * checks the health kept in the game state, then either flies in or steers, and moves the camera
 * last. The end of the fly-in arms the fire timers of ship and clones, which from then on re-arm
 * themselves. Whatever brings health below 1 leads to die(), which swaps the level director for
 * the results screen. The aura and exhaust functions take an Entity, so something other than the
 * ship can use them too.
 */
#include "level/player.h"

#include <algorithm>
#include <cmath>

#include "engine/assets.h"
#include "level/explosion.h"
#include "level/nivel_completado.h"
#include "level/player_fire.h"
#include "level/nivel.h"

namespace {
// Offsets from the ship's centre where exhaust leaves it; k is how many pixels they shift sideways
// per bank frame.
struct ExhaustPoints {
    std::vector<std::pair<double, double>> points;
    double k;
};
// Exhaust points by ship; ships 9 to 12 share the grandest layout.
const ExhaustPoints& exhaust_points(double player) {
    static const ExhaustPoints table[8] = {
        {{{-10, 25}, {0, 25}, {10, 25}}, 1},
        {{{20, 25}, {-20, 25}}, 1.5},
        {{{30, 30}, {-30, 30}}, 1.5},
        {{{-10, 25}, {0, 25}, {10, 25}}, 1},
        {{{-5, 25}, {5, 25}}, 1},
        {{{-5, 25}, {5, 25}}, 1},
        {{{-15, 15}, {-5, 25}, {5, 25}, {15, 15}}, 1},
        {{{-15, 15}, {-5, 25}, {5, 25}, {15, 15}}, 1},
    };
    static const ExhaustPoints flagship{{{-25, 20}, {-10, 30}, {0, 32}, {10, 30}, {25, 20}}, 1};
    // Fractions are cut off, and a number outside 1 to 12 falls back to the first ship's layout.
    const int p = int(player);
    if (p >= 1 && p <= 8) return table[p - 1];
    if (p >= 9 && p <= 12) return flagship;
    return table[0];
}
}  // namespace

const char* player_sprite_name(double player) {
    static const char* names[12] = {"spr_PLAYER_01", "spr_PLAYER_02", "spr_PLAYER_03", "spr_PLAYER_04",
                                    "spr_PLAYER_05", "spr_PLAYER_06", "spr_PLAYER_07", "spr_PLAYER_08",
                                    "spr_PLAYER_09", "spr_PLAYER_10", "spr_PLAYER_11", "spr_PLAYER_12"};
    const int p = int(player);
    // Only whole numbers from 1 to 12 pick their own sprite; 2.5, for instance, differs from its
    // truncated 2 and gets the first one.
    return p >= 1 && p <= 12 && p == player ? names[p - 1] : names[0];
}

eng::PartType player_trail_type(const Entity& self, double size_max, double size_incr, int life_min,
                                int life_max, eng::Rgb color) {
    eng::PartType t;
    t.shape = &self.spr("spr_pt_square");
    t.size_min = 0;
    t.size_max = size_max;
    t.size_incr = size_incr;
    t.speed_min = 2;
    t.speed_max = 3;
    t.speed_incr = 0.1;
    t.speed_wiggle = 0.1;
    t.dir_min = 260;
    t.dir_max = 290;
    t.life_min = life_min;
    t.life_max = life_max;
    t.color1(color);
    return t;
}

void script_PLAYER_Particulas_Create(Entity& self, PlayerExhaust& ex) {
    ex.type = player_trail_type(self, 0.25, -0.015, 20, 30, eng::c_white);
}

void script_PLAYER_Particulas_Step(Entity& self, PlayerExhaust& ex) {
    // Set again each step so that the exhaust follows the current ship colour; the white from
    // creation is only a start value.
    ex.type.color1(eng::rgb(game(self.world()).state.draw_set_color_PLAYER));
    const ExhaustPoints& e = exhaust_points(game(self.world()).state.player);
    auto& ps = self.world().particles(kExhaustDepth);
    const double f = self.image_index;
    // Frame 5 is level flight. At frame 7 with k 1.5 the points move 3 px left, keeping the
    // exhaust under the banked hull.
    for (auto [dx, dy] : e.points) ps.create(ex.type, self.x + dx - (f - 5) * e.k, self.y + dy, 1);
}

// Each threshold passed moves the edge 1 px, and the next test already uses the moved edge, so the
// speed grows with distance up to 13 px a frame. With L 100 and x 400 (W large enough), seven
// tests pass and the result is 93. Between L + 340 and L + 380 the camera rests.
double camera_follow(double L, double x, double W) {
    for (int t = 340; t >= 280; t -= 5)
        if (x < L + t) L -= 1;
    if (L < 0) L = 0;
    for (int t = 380; t <= 440; t += 5)
        if (x > L + t) L += 1;
    // The view is 720 wide; this limit keeps its right edge inside the room.
    if (L > W - 720) L = W - 720;
    return L;
}

void PLAYER::create() {
    World& w = world();
    if (game(w).state.CONSUMIBLES_CLON == 1) {
        w.create<PLAYER_CLON>(x - 200, y + 50, -5000);
        w.create<PLAYER_CLON>(x + 200, y + 50, -5000);
    }
    colision = 0;
    image_index = 5;
    image_speed = 0;
    image_alpha = 1;
    sprite_index = &spr(player_sprite_name(game(w).state.player));
    script_PLAYER_Particulas_Create(*this, exhaust);
    control = 0;
    spr_index = 0;
    Angle_Shield = 0;
    // Health starts afresh with every new ship, raised by the shop level.
    game(w).state.health = 5 + game(w).state.shop_vida;
}

void PLAYER::timer(int i) {
    if (i == kFire) script_PLAYER_Disparos(*this);
}

void PLAYER::step() {
    script_PLAYER_Particulas_Step(*this, exhaust);
    spr_index += 1;
    if (game(world()).state.health < 1) {
        die();
        // The ship has been destroyed by now, so nothing below may steer it or move the camera.
        return;
    }
    if (control == 0) fly_in();
    if (control == 1) steer();
    follow_camera();
}

// Sets health to exactly 0, even if a hit took it lower. Removing NIVEL is what makes
// script_GAME_OVER burst the enemies. The ship goes last, because its position and last_hit_by are
// still needed for the results screen.
void PLAYER::die() {
    World& w = world();
    game(w).state.health = 0;
    vibrate(w, kVibrateDeath);
    explode_around(*this, 8, 75);
    w.destroy_all<NIVEL>();
    w.create<NIVEL_Completado>(x, y, -5000)->last_hit_by = last_hit_by;
    destroy();
}

void PLAYER::fly_in() {
    World& w = world();
    if (y > w.room_height() - 250) {
        set_vspeed(-20);
        return;
    }
    // Slows by 1 a frame once within 250 px of the room's bottom: twenty frames bring -20 to 0,
    // and the next one reaches 1, which ends the fly-in.
    set_vspeed(vspeed() + 1);
    if (vspeed() > 0) {
        set_vspeed(0);
        control = 1;
        set_timer(kFire, 0.15);
        // The clones' timers are not armed before this, so they hold fire until the ship does and
        // start together with it.
        w.each<PLAYER_CLON>([](Entity& c) { c.set_timer(PLAYER_CLON::kFire, 0.15); });
    }
}

void PLAYER::steer() {
    World& w = world();
    if (w.input().finger_held()) {
        const double W = w.room_width();
        // Keeps the ship's centre 30 px inside the room before the new motion is worked out from
        // it.
        x = std::clamp(x, 30.0, W - 30);
        const double fx = w.finger_x(), fy = w.finger_y();
        // The ship heads for a point 100 px above the touch, which keeps it clear of the finger.
        const double tx = fx, ty = fy - 100;
        // Covering a third of the remaining distance makes the ship ease in: 300 px away gives
        // speed 100, and from 360 px on the cap of 120 holds.
        velocidad = std::min(eng::point_distance(x, y, tx, ty) / 3, 120.0);
        motion_set(eng::point_direction(x, y, tx, ty), velocidad);
        // Banks toward the finger's side, 0 being fully left and 10 fully right; from level, a
        // full bank takes 20 frames.
        if (x < fx - 9) {
            image_index = std::min(image_index + 0.25, 10.0);
        } else if (x > fx + 9) {
            image_index = std::max(image_index - 0.25, 0.0);
        } else if (x > fx - 9 && x < fx + 9) {  // exactly 9 px off holds the bank
            if (image_index > 5) image_index -= 0.25;
            if (image_index < 5) image_index += 0.25;
        }
    } else {
        velocidad = 0;
        // Motion persists from frame to frame, so without this the ship would drift on after the
        // finger lifts.
        set_hspeed(0);
        set_vspeed(0);
        if (image_index > 5) image_index -= 0.5;
        if (image_index < 5) image_index += 0.5;
    }
}

void PLAYER::follow_camera() {
    World& w = world();
    w.camera.x = camera_follow(w.camera.x, x, w.room_width());
}

void script_PLAYER_Animate_Aura(const GameState& g, double& Angle_Shield) {
    if (g.CONSUMIBLES_ESCUDO > 0) Angle_Shield += 2.5;
}

void script_PLAYER_Draw_Aura(const Entity& self, double ring_alpha, double Angle_Shield, double shield_frame) {
    eng::Draw& d = self.world().draw();
    const double x = self.x, y = self.y;
    // The caller's alpha is put back at the end, since the aura changes it several times.
    const double keep_alpha = d.alpha();
    d.set_color(eng::c_white);
    d.set_alpha(ring_alpha);
    d.circle(x, y, 40 + 20 * game(self.world()).state.shop_iman, true);
    d.set_alpha(1);
    if (game(self.world()).state.CONSUMIBLES_ESCUDO > 0) {
        const eng::Sprite& shield = self.spr("spr_PLAYER_SHIELD");
        d.sprite(shield, shield_frame, x, y, 1, 1, Angle_Shield);
        d.sprite(shield, shield_frame, x, y, 1, 1, -Angle_Shield);
        d.set_color(eng::rgb(game(self.world()).state.draw_set_color_PLAYER));
        d.set_alpha(0.25);
        d.circle(x, y, 60, false);
        d.set_alpha(1);
        d.circle_colour(x, y, 60, eng::rgb(game(self.world()).state.draw_set_color_PLAYER), eng::rgb(game(self.world()).state.draw_set_color), true);
    }
    d.set_alpha(keep_alpha);
}

void PLAYER::animate() {
    script_PLAYER_Animate_Aura(game(world()).state, Angle_Shield);
    // The flash is decided before the count drops, so a colision of 1 still shows for one frame.
    flash = colision > 0;
    if (flash) colision -= 1;
}

void PLAYER::draw() const {
    eng::Draw& d = world().draw();
    script_PLAYER_Draw_Aura(*this, 0.25, Angle_Shield, spr_index);
    d.sprite(*sprite_index, image_index, x, y, image_xscale, image_yscale, image_angle, eng::c_white, image_alpha);
    if (flash) d.sprite_white(*sprite_index, image_index, x, y, image_xscale, image_yscale, image_angle, image_alpha);
}

void PLAYER::vars(eng::Vars& v) const {
    v("control", control);
    v("colision", colision);
    v("spr_index", spr_index);
    v("Angle_Shield", Angle_Shield);
    v("velocidad", velocidad);
    v("last_hit_by", last_hit_by);
}

void PLAYER_CLON::create() {
    World& w = world();
    image_xscale = image_yscale = 0.5;
    sprite_index = &spr(player_sprite_name(game(w).state.player));
    image_speed = 0;
    // Only the side is taken from the starting position: a clone created 200 px to the left gets
    // -100, and step() then holds it 100 px off.
    if (Entity* ship = w.first<PLAYER>()) xx = x < ship->x ? -100 : 100;
    if (Entity* preview = w.first("SELECT_PLAYER_Select")) xx = x < preview->x ? -100 : 100;
}

void PLAYER_CLON::step() {
    World& w = world();
    Entity* leader = w.first<PLAYER>();
    // With no ship in play the clone follows the ship screen's preview; with neither it bursts and
    // goes.
    if (!leader) leader = w.first("SELECT_PLAYER_Select");
    if (!leader) {
        explode_around(*this, 4, 50);
        destroy();
        return;
    }
    // Copied every step, so the clone banks along with its leader and changes ship with the
    // preview.
    sprite_index = leader->sprite_index;
    image_index = leader->image_index;
    x = leader->x + xx;
    y = leader->y + 50;
}

void PLAYER_CLON::timer(int i) {
    if (i != kFire) return;
    // At speed level 5 a clone fires every 0.75 seconds, while the ship's own period is then 0.4.
    set_timer(kFire, 1 - game(world()).state.shop_speed / 20);
    world().create<PLAYER_DISPARO>(x, y, -1000);
}

void PLAYER_CLON::vars(eng::Vars& v) const { v("xx", xx); }

void quit_run(World& w) {
    // Once the ship is gone this does nothing, so a finished run is not ended twice.
    if (w.exists<PLAYER>()) game(w).state.health = 0;
}
