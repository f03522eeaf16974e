/*
 * Reads the touch state and swings the scale for buttons, with each caller keeping its own pulse
 * state.
 */
#include "core/buttons.h"

bool tap_released_on(const Entity& self) {
    const World& w = self.world();
    return w.input().finger_released() && self.contains_point(w.finger_x(), w.finger_y());
}

void button_pulse(double& control, double& xscale, double& yscale) {
    if (xscale > 1) control = 1;
    // Only xscale is tested, and yscale takes the same change, so the difference between the two
    // stays constant.
    if (xscale < 0.95) control = 0;
    const double change = control == 1 ? -0.005 : 0.005;
    xscale += change;
    yscale += change;
}

double button_press_alpha(const Entity& self) {
    const World& w = self.world();
    return w.input().finger_held() && self.contains_point(w.finger_x(), w.finger_y()) ? 0.5 : 1;
}

bool button_activated(Entity& self) {
    if (!tap_released_on(self)) return false;
    play_sfx(self.world(), "snd_click");
    return true;
}
