// The start screen's one entity: sets the game state, reads the save file and leads on.
#pragma once
#include "core/game.h"

struct cargando : Entity {
    static constexpr const char* Kind = "cargando";
    void create() override;
};
