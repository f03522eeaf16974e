/*
 * One shared game, built on first call, so `global` can bind to its state during static
 * initialisation.
 */
#include "bench_game.h"

Game& bench_game() {
    static Game g;
    return g;
}

GameState& global = bench_game().state;
