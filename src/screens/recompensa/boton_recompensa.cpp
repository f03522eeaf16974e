/*
 * Runs the hourly reward's button. Each step works out the countdown from the game's clock, pulses
 * the button and opens the reward screen on a tap; the draw then shows either the due look or the
 * stored countdown. It is a plain Entity and not a Boton, so it calls the shared button rules
 * itself.
 */
#include "screens/recompensa/boton_recompensa.h"

#include "core/buttons.h"
#include "engine/assets.h"
#include "screens/recompensa/reward_clock.h"

void BOTON_RECOMPENSA::create() {
    sprite_index = &spr("spr_BOTON_RECOMPENSA");
    image_speed = 0;
    control = 0;
}

void BOTON_RECOMPENSA::step() {
    reward_countdown(clock_now(world()), myminute, mysecond);
    button_pulse(*this, control);
    alpha = button_press_alpha(*this);
    // The tap is not tied to reward_due(): the screen opens during the countdown as well.
    if (button_activated(*this)) world().goto_room(room_RECOMPENSA_DIARIA);
}

void BOTON_RECOMPENSA::draw() const {
    const World& w = world();
    eng::Draw& d = w.draw();
    const eng::Sprite& glow = spr("spr_RECOMPENSA_DIARIA_Glow");
    const eng::Sprite& lock = spr("spr_RECOMPENSA_DIARIA_Candado");
    d.set_font("fnt_20_unicode");
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    // Asked anew at each draw, while the minutes and seconds come from the last step. In both
    // cases the glow goes before the lock, which lies on top.
    if (reward_due(game(w).state, clock_now(w))) {
        d.sprite(glow, 0, x, y, 0.5, 0.5, 0, eng::Rgb{0, 128, 0});
        d.text_color(x - 3, y - 45, "REWARD", eng::rgb(game(world()).state.draw_set_color), 1);
        d.sprite(lock, 0, x, y, 0.5, 0.5);
    } else {
        d.sprite(glow, 0, x, y, 0.5, 0.5, 0, eng::Rgb{255, 0, 0});
        d.sprite(lock, 0, x, y, 0.5, 0.5);
        d.text_color(x, y - 45, reward_countdown_text(myminute, mysecond), eng::c_white, 1);
    }
}

void BOTON_RECOMPENSA::vars(eng::Vars& v) const {
    v("control", control);
    v("alpha", alpha);
    v("myminute", myminute);
    v("mysecond", mysecond);
}
