// The game the benchmarks play, one at a time, and its state.
#pragma once
#include "core/game_object.h"

Game& bench_game();
extern GameState& global;

inline void reset_game_state() { global = GameState{}; }
