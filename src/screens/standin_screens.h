// The main menu as it stands for now: it shows the HUD and its name and leads on to the level
// with a tap.
#pragma once
#include <string>

#include "core/game.h"

struct StandInScreen : Entity {
    double Index_Coins = 0;
    void create() override;
    void step() override;
    void draw() override;
    void vars(eng::Vars& v) const override { v("Index_Coins", Index_Coins); }
    virtual const char* title() const = 0;
    virtual const char* next_room() const = 0;
};

struct MENU : StandInScreen {
    static constexpr const char* Kind = "MENU";
    void step() override;
    const char* title() const override { return "ZENTRIX"; }
    const char* next_room() const override { return room_NIVEL; }
};
