// The state of a game as JSON, for dumps, tests and the browser page's window.zentrix.state().
#pragma once
#include <nlohmann/json.hpp>

#include "engine/world.h"

// frame and game_frame (both the world's), room, every game-state field, the camera, every live
// entity with its named variables, the last eng::Audio::kKeptSounds sounds started (when they
// are recorded), (headless) every outside page asked for, each with the game frame it came in,
// and, with the advertising stand-in, `ads`.
nlohmann::json dump_state(eng::World& w);
