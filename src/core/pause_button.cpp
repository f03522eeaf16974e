/*
 * Draws a run's pause button from the same square that takes its touches, then gives the caller
 * back its colour and alpha.
 */
#include "core/pause_button.h"

bool pause_button_shown(const World& w) { return w.room() == room_NIVEL && w.exists("NIVEL"); }

void draw_pause_button(const World& w) {
    eng::Draw& d = w.draw();
    // The centre is (656, 64), so the 48 px disc leaves 8 px of touch area on each side.
    const double cx = (kPauseButton.x0 + kPauseButton.x1) / 2, cy = (kPauseButton.y0 + kPauseButton.y1) / 2;
    const double keep_alpha = d.alpha();
    const eng::Rgb keep_colour = d.color();
    d.set_screen_space(true);
    d.set_color(eng::c_black);
    d.set_alpha(0.35);
    d.circle(cx, cy, 48, false);
    d.set_color(eng::c_white);
    d.set_alpha(0.8);
    for (double r : {48.0, 47.0, 46.0}) d.circle(cx, cy, r, true);  // a ring 3 px thick
    d.rectangle(cx - 17, cy - 20, cx - 5, cy + 20, false);
    d.rectangle(cx + 5, cy - 20, cx + 17, cy + 20, false);
    // Off on return, whatever it was on entry.
    d.set_screen_space(false);
    d.set_alpha(keep_alpha);
    d.set_color(keep_colour);
}
