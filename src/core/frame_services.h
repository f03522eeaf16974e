// What every screen runs every frame: the keys, the two background layers, the HUD, the two
// colour cycles and the touch marker.
#pragma once
#include "core/game.h"

// Back keys, screenshots, developer coin keys and the restart key; once per frame.
void script_control(Entity& self);
// The backdrop and star layers for the current bg_control.
void script_background(World& w);
// The HUD: coins, hits, shields, and the score and the round when the caller is the level
// director.
// `coins_to_come`: coins already paid that a count-up on the screen has still to show; the
// counter shows that many fewer (never below 0).
void script_DRAW_INTERFACE(const Entity& self, double Index_Coins, double coins_to_come = 0);

// What tiempo runs on every frame a finger is held on the screen, after the colour cycles: the
// game's wiring (game/rooms.cpp) sets the advertising trigger here, so that the frame services
// need not know the advertising. None until it is set.
void set_finger_held_rule(Game& g, void (*rule)(World&));

// Cycles the accent and player colours every frame (every 15 frames with reduced flashing),
// flips CNT_HSPEED every second, and runs the finger-held rule while a finger is on the screen.
struct tiempo : Entity {
    static constexpr const char* Kind = "tiempo";
    enum Timer { kSway = 1 };  // flips CNT_HSPEED
    double CNT_Color = 0, CNT_Color_Player = 0;
    double CNT_Espera = 0;  // with reduced flashing: frames left before the next step
    void create() override;
    void timer(int i) override;
    void step() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;

private:
    void cycle_colours();
};

// The touch marker: a small square that follows the finger.
struct virtual_keyboard : Entity {
    static constexpr const char* Kind = "virtual_keyboard";
    double alpha = 1;
    void create() override;
    void step() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;
};
