/*
 * Does the per-frame work that screens share, mostly by reading and writing the state of the game
 * the world carries. The script functions act for the entity or world passed to them: keys change
 * coins or room, bg_control picks the backdrop, and the counters are drawn as text. The persistent
 * tiempo writes its colours and sway into that state, then hands control to the finger-held rule.
 * virtual_keyboard keeps its own position and alpha, set in step and used in draw.
 */
#include "core/frame_services.h"

#include <algorithm>

#include "core/save.h"
#include "core/settings.h"
#include "engine/assets.h"

using eng::Key;

void set_finger_held_rule(Game& g, void (*rule)(World&)) { g.finger_held_rule = rule; }

void script_control(Entity& self) {
    World& w = self.world();
    auto& in = w.input();
    if (in.key_released(Key::M) || in.key_released(Key::H) || in.key_released(Key::Backspace)) {
        play_sfx(w, "snd_click");
        if (w.room() == room_MENU)
            w.end_game();
        else
            w.goto_room(room_MENU);
    }
    if (in.key_released(Key::Space)) {
        // The number goes up before it is used, so from its start value of 1 the first picture is
        // ScreensScreen_2.png.
        game(w).state.photo += 1;
        w.request_screenshot("ScreensScreen_" + whole(game(w).state.photo) + ".png");
    }
    // Each released arrow counts, several in one frame too, in this order; one save for all.
    bool coins_changed = false;
    // Left clears what Up and Down have just added, and Right adds after it: all four released
    // together leave 1000.
    if (in.key_released(Key::Up)) game(w).state.monedas += 1, coins_changed = true;
    if (in.key_released(Key::Down)) game(w).state.monedas += 10, coins_changed = true;
    if (in.key_released(Key::Left)) game(w).state.monedas = 0, coins_changed = true;
    if (in.key_released(Key::Right)) game(w).state.monedas += 1000, coins_changed = true;
    if (coins_changed) script_DATOS_GUARDAR(game(w));
    if (in.key_released(Key::F1)) w.restart_room();
}

void script_background(World& w) {
    // Just 2 and 3 are tested, so 0, 1 and anything else get the first image.
    const char* image = game(w).state.bg_control == 2   ? "spr_bg_fondo_02"
                        : game(w).state.bg_control == 3 ? "spr_bg_fondo_03"
                                                 : "spr_bg_fondo_01";
    auto& back = w.background[0];
    back.visible = true;
    back.hspeed = 0;
    back.vspeed = 3;
    back.y = 4096;
    back.image = &w.assets().sprite(image);
    const std::string& r = w.room();
    // In other rooms back.x stays as it was.
    if (r == room_RECOMPENSA_DIARIA || r == room_MENU || r == room_SELECT_PLAYER ||
        r == room_SELECT_ENEMIGOS || r == room_SELECT_BOSS || r == room_SELECT_CONSUMIBLES)
        back.x = -100;
    auto& stars = w.background[1];
    stars.visible = true;
    stars.hspeed = 0;
    stars.vspeed = 5;
    stars.image = &w.assets().sprite("spr_bg_estrellas");
}

void script_DRAW_INTERFACE(const Entity& self, double Index_Coins, double coins_to_come) {
    const World& w = self.world();
    eng::Draw& d = w.draw();
    // x from the camera's left edge, y on the screen: in screen space both hold.
    d.set_screen_space(true);
    d.set_font("fnt_20_unicode");
    d.set_color(eng::c_white);
    d.set_alpha(1);
    d.set_halign(eng::HAlign::Left);
    d.set_valign(eng::VAlign::Middle);
    d.sprite(w.assets().sprite("spr_Monedas"), Index_Coins, 30, 30);
    // With 120 coins and 50 to come this shows 70; with 200 to come the max holds it at 0.
    d.text(55, 30, whole(std::max(0.0, game(self.world()).state.monedas - coins_to_come)));
    d.sprite(w.assets().sprite("spr_SHOP_VIDA"), Index_Coins, 30, 75, 0.65, 0.65);
    d.text(55, 75, "x" + whole(game(self.world()).state.health));
    d.sprite(w.assets().sprite("spr_SHOP_SHIELD"), Index_Coins, 30, 120, 0.65, 0.65);
    d.text(55, 120, "x" + whole(game(self.world()).state.CONSUMIBLES_ESCUDO));
    if (self.is("NIVEL")) {
        d.set_halign(eng::HAlign::Center);
        d.text(360, 30, "SCORE");
        d.text(360, 50, whole(game(self.world()).state.score));
        // The round in play, quieter than the score it stands under.
        d.text_color(360, 75, "ROUND " + whole(game(self.world()).state.ronda), eng::rgb(0xA0A0A0), 1);
    }
    d.set_screen_space(false);
}

namespace {
// One step of each colour cycle, 1 to 4.
constexpr double kAccent[4] = {0xFFFF00, 0xFFA040, 0xFF0000, 0xFFA040};
// The first and last entries are equal, so cyan lasts two steps running when the cycle wraps.
constexpr double kPlayer[4] = {0x00FFFF, 0x00FF00, 0xFFFFFF, 0x00FFFF};
}  // namespace

void tiempo::create() {
    persistent = true;
    // 0 lies outside the cycle's 1 to 4: the first step moves it to 1, before the colour table is
    // indexed with it less 1.
    CNT_Color = 0;
    CNT_Color_Player = 0;
    game(world()).state.CNT_HSPEED = 2;
    set_timer(kSway, 1);
}

void tiempo::timer(int i) {
    if (i != kSway) return;
    game(world()).state.CNT_HSPEED = game(world()).state.CNT_HSPEED == 2 ? -2 : 2;
    // Set again at each firing, which keeps the flip going.
    set_timer(kSway, 1);
}

void tiempo::step() {
    cycle_colours();
    World& w = world();
    if (w.input().finger_held() && game(w).finger_held_rule) game(w).finger_held_rule(w);
}

void tiempo::cycle_colours() {
    // With reduced flashing the cycles step on one frame in 15 and wait through the others.
    if (game(world()).settings.reduce_flashing == 1 && CNT_Espera > 0) {
        CNT_Espera -= 1;
        return;
    }
    // A step sets 14, the next 14 frames count it down to 0, and the 15th steps again.
    CNT_Espera = game(world()).settings.reduce_flashing == 1 ? 14 : 0;
    CNT_Color = CNT_Color >= 4 ? 1 : CNT_Color + 1;
    game(world()).state.draw_set_color = kAccent[int(CNT_Color) - 1];
    CNT_Color_Player = CNT_Color_Player >= 4 ? 1 : CNT_Color_Player + 1;
    game(world()).state.draw_set_color_PLAYER = kPlayer[int(CNT_Color_Player) - 1];
}

void tiempo::draw() const {
    // No shape or text is drawn here; this only sets the colour, alignment and font.
    eng::Draw& d = world().draw();
    d.set_color(eng::c_white);
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    d.set_font("fnt_20_unicode");
}

void tiempo::vars(eng::Vars& v) const {
    v("CNT_Color", CNT_Color);
    v("CNT_Color_Player", CNT_Color_Player);
    v("CNT_Espera", CNT_Espera);
}

void virtual_keyboard::create() {
    persistent = true;
    depth = -50000;
}

void virtual_keyboard::step() {
    World& w = world();
    if (w.input().finger_held()) {
        x = w.finger_x();
        y = w.finger_y();
        alpha = 0.5;
    } else {
        // Without a finger the square is parked at negative coordinates, spanning -55 to -45.
        x = -50;
        y = -50;
        alpha = 1;
    }
}

void virtual_keyboard::draw() const {
    eng::Draw& d = world().draw();
    // Alpha is part of the shared drawing state, so the old value is put back for whatever draws
    // next.
    const double keep = d.alpha();
    d.set_alpha(alpha);
    d.rectangle(x - 5, y - 5, x + 5, y + 5, true);
    d.set_alpha(keep);
}

void virtual_keyboard::vars(eng::Vars& v) const { v("alpha", alpha); }
