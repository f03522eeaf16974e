// The hourly reward screen and the main menu as they stand for now: each shows the HUD and its
// name and leads on with a tap (reward -> menu -> level).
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

struct RECOMPENSA_DIARIA : StandInScreen {
    static constexpr const char* Kind = "RECOMPENSA_DIARIA";
    const char* title() const override { return "HOURLY REWARD"; }
    const char* next_room() const override { return room_MENU; }
};

struct MENU : StandInScreen {
    static constexpr const char* Kind = "MENU";
    void step() override;
    const char* title() const override { return "ZENTRIX"; }
    const char* next_room() const override { return room_NIVEL; }
};
