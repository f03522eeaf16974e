// The game the tests play, one at a time: the fixtures' sessions are given it, and `global` is
// its state. A test that plays several games at once makes them itself (test_games_on_threads).
#pragma once
#include "core/game_object.h"

Game& test_game();
extern GameState& global;

// Every field of the tests' game back to its start value.
inline void reset_game_state() { global = GameState{}; }
