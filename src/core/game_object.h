// One game: everything it plays with and keeps, so that two games are two objects and share
// nothing that changes. The world carries it (eng::GameBase); game(w) reaches it.
#pragma once
#include <string>

#include "core/game_state.h"
#include "core/save.h"
#include "core/settings.h"
#include "engine/world.h"

struct Game : eng::GameBase {
    Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    GameState state;
    // data.ini, the hold on the data folder and the files kept in it.
    Save save;
    KeptFile data_file;
    // The player's settings, settings.ini and the consent answer kept in it.
    Settings settings;
    eng::IniFile settings_store;
    KeptFile settings_file;
    SettingsConsentStore consent_store;
    // The screen that start-up leads to (normally the hourly reward; the runner may pick another).
    std::string first_room = "room_RECOMPENSA_DIARIA";
    // What the frame services run while a finger is held (the wiring's advertising trigger).
    void (*finger_held_rule)(eng::World&) = nullptr;
};

// The game a world plays. Every world the game's code runs in has one (the runner gives it);
// one without is a wiring fault, told at once.
Game& game(eng::World& w);
const Game& game(const eng::World& w);
