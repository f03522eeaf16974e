// The reward button: any screen may place it; it leads to the hourly reward screen and shows
// "REWARD" once a reward is due, else the countdown to the next full hour.
#pragma once
#include "core/game.h"

struct BOTON_RECOMPENSA : Entity {
    static constexpr const char* Kind = "BOTON_RECOMPENSA";
    double control = 0;  // pulse direction: 0 growing, 1 shrinking
    double alpha = 1;    // the press look (its own sprite is never drawn, so it shows nowhere)
    double myminute = 0, mysecond = 0;
    void create() override;
    void step() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;
};
