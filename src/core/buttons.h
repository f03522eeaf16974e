// What every button and tile of the game shares: a slow pulse of its size, a dimmed look while
// the finger is on it, and activation on the frame the finger is lifted over it.
#pragma once
#include "core/game.h"

// True on the frame the finger is lifted with the touch point inside the entity's collision
// shape. Only the release counts: a touch that started elsewhere counts, one lifted elsewhere
// does not. Every entity tests this for itself, so overlapping ones all act on one release.
bool tap_released_on(const Entity& self);

// The pulse: above 1 the direction turns to shrinking (control 1), below 0.95 to growing
// (control 0); then both scales move 0.005 that way. From 1, growing, the scale swings between
// 0.95 and 1.005 over 22 frames.
void button_pulse(double& control, double& xscale, double& yscale);
// The entity's own scale pulses, and with it the tap area.
inline void button_pulse(Entity& self, double& control) {
    button_pulse(control, self.image_xscale, self.image_yscale);
}

// The press look: 0.5 while the finger is held with its touch point on the entity, else 1.
double button_press_alpha(const Entity& self);

// Activation: on a release over the entity the click sounds (while sounds are on) and the
// answer is true, for the caller to run its action.
bool button_activated(Entity& self);
