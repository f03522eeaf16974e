// An explosion: for now a short-lived marker that removes itself after a second.
#pragma once
#include "core/game.h"

struct EXPLOSION : Entity {
    static constexpr const char* Kind = "EXPLOSION";
    void create() override {
        depth = -10000;
        visible = false;
        set_timer(0, 1);
    }
    void timer(int i) override {
        if (i == 0) destroy();
    }
};
