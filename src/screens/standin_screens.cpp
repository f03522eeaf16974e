/*
 * Runs a simple tap-through screen: each step advances the coin counter the HUD draws with, and
 * lifting the finger asks for the room the derived screen names.
 */
#include "screens/standin_screens.h"

#include "core/frame_services.h"

void StandInScreen::create() {
    Index_Coins = 0;
    script_background(world());
}

void StandInScreen::step() {
    World& w = world();
    script_control(*this);
    Index_Coins += 0.5;
    if (w.input().finger_released()) {
        play_sfx(w, "snd_click");
        w.goto_room(next_room());
    }
}

void StandInScreen::draw() {
    script_DRAW_INTERFACE(*this, Index_Coins);
    eng::Draw& d = world().draw();
    // Switched off again below, so that this mode does not carry over to whatever draws next.
    d.set_screen_space(true);
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    d.set_font("fnt_40_unicode");
    d.text_color(360, 560, title(), eng::rgb(global.draw_set_color), 1);
    d.set_font("fnt_30_unicode");
    d.text_color(360, 700, "TAP TO CONTINUE", eng::c_white, 0.8);
    d.set_screen_space(false);
}

// The menu keeps the menu music going and stands the ship's hits back up for the next run.
void MENU::step() {
    World& w = world();
    if (global.musica == 1) {
        switch_music(w, "snd_musica_nivel", "snd_musica_menu");
    } else {
        w.audio().stop("snd_musica_menu");
        w.audio().stop("snd_musica_nivel");
    }
    // Set every frame and before the base step, so it already holds when a tap leaves for the
    // level: shop_vida 2 gives 7.
    global.health = 5 + global.shop_vida;
    StandInScreen::step();
}
