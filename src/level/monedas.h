// A coin: bursts out, falls, and flies to the ship once inside the magnet's reach.
#pragma once
#include "core/game.h"

struct MONEDAS : Entity {
    static constexpr const char* Kind = "MONEDAS";
    static constexpr unsigned Traits = traits::kPickup;
    double control = 0;  // 0 burst, 1 falling, 2 pulled by the magnet
    void create() override;
    void step() override;
    void collision(Entity& other) override;
    void vars(eng::Vars& v) const override { v("control", control); }
};
