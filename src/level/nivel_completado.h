// After the run: leads back to the menu on a tap.
#pragma once
#include "core/frame_services.h"
#include "core/game.h"

struct NIVEL_Completado : Entity {
    static constexpr const char* Kind = "NIVEL_Completado";
    double Index_Coins = 0;
    void step() override {
        script_control(*this);
        Index_Coins += 0.5;
        if (world().input().finger_released()) world().goto_room(room_MENU);
    }
    void draw() override { script_DRAW_INTERFACE(*this, Index_Coins); }
};
