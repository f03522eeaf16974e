// The advertising manager. It lives through every screen; until advertising is in, it only
// stands where start-up puts it.
#pragma once
#include "core/game.h"

struct ads_manager : Entity {
    static constexpr const char* Kind = "ads_manager";
    void create() override { persistent = true; visible = false; }
};
