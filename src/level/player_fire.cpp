/*
 * Turns each expiry of the ship's fire timer into a volley. script_PLAYER_Disparos re-arms the
 * timer from the shop speed level, looks up the offsets for the current ship and creates one
 * bullet at each. The bullets then fly on their own, leaving a trail until they are outside the
 * room.
 */
#include "level/player_fire.h"

#include <algorithm>

#include "level/player.h"

// Level 0 gives 0.5 seconds and level 10 gives 0.3; from 12.5 on the floor of 0.25 holds.
double player_fire_period(double shop_speed) { return std::max(0.5 - shop_speed / 50, 0.25); }

const std::vector<std::pair<int, int>>& player_volley(double player) {
    static const std::vector<std::pair<int, int>> volleys[12] = {
        {{0, 0}},
        {{-20, 0}, {20, 0}},
        {{-30, 0}, {0, -15}, {30, 0}},
        {{-30, 15}, {-10, 0}, {10, 0}, {30, 15}},
        {{-40, 15}, {-20, 0}, {0, -15}, {20, 0}, {40, 15}},
        {{-50, 30}, {-30, 15}, {-10, 0}, {10, 0}, {30, 15}, {50, 30}},
        {{-45, 15}, {-30, 0}, {-15, -15}, {0, -30}, {15, -15}, {30, 0}, {45, 15}},
        {{-55, 60}, {-40, 30}, {-25, 15}, {-10, 0}, {10, 0}, {25, 15}, {40, 30}, {55, 60}},
        // The four flagships widen the last volley further, one or two bullets at a time.
        {{-55, 60}, {-40, 30}, {-25, 15}, {-10, 0}, {0, -30}, {10, 0}, {25, 15}, {40, 30}, {55, 60}},
        {{-70, 90}, {-55, 60}, {-40, 30}, {-25, 15}, {-10, 0}, {10, 0}, {25, 15}, {40, 30}, {55, 60},
         {70, 90}},
        {{-70, 90}, {-55, 60}, {-40, 30}, {-25, 15}, {-10, 0}, {0, -30}, {10, 0}, {25, 15}, {40, 30},
         {55, 60}, {70, 90}},
        {{-85, 120}, {-70, 90}, {-55, 60}, {-40, 30}, {-25, 15}, {-10, 0}, {10, 0}, {25, 15},
         {40, 30}, {55, 60}, {70, 90}, {85, 120}},
    };
    const int p = int(player);
    static const std::vector<std::pair<int, int>> none;
    // A fractional or out-of-range ship number gets an empty volley: the timer and sound go on,
    // but no bullet appears. Both tables are static, so the returned reference stays valid.
    return p >= 1 && p <= 12 && p == player ? volleys[p - 1] : none;
}

void script_PLAYER_Disparos(Entity& self) {
    World& w = self.world();
    self.set_timer(PLAYER::kFire, player_fire_period(game(w).state.shop_speed));
    play_sfx(w, "snd_player_disparo");
    for (auto [dx, dy] : player_volley(game(w).state.player))
        w.create<PLAYER_DISPARO>(self.x + dx, self.y + dy, -1000);
}

void PLAYER_DISPARO::create() {
    sprite_index = &spr("spr_PLAYER_DISPARO");
    image_speed = 0;
    // Straight up, half a pixel a frame faster per speed level.
    motion_set(90, 40 + game(world()).state.shop_speed / 2);
    color = game(world()).state.player == 3 ? 0x00FFFF : 0xFFFFFF;
    trail = player_trail_type(*this, 0.2, -0.02, 10, 15, eng::rgb(color));
}

void PLAYER_DISPARO::step() {
    World& w = world();
    // The bullet's tint follows the current ship colour, while its trail keeps the colour chosen
    // at creation.
    image_blend = eng::rgb(game(w).state.draw_set_color_PLAYER);
    if (visible) w.particles(kTrailDepth).create(trail, x, y + 10, 1);
    // The 50 px margin lets a bullet leave the room fully before it is removed.
    if (x < -50 || x > w.room_width() + 50 || y < -50 || y > w.room_height() + 50) destroy();
}

void PLAYER_DISPARO::vars(eng::Vars& v) const { v("color", color); }
