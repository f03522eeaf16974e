/*
 * Builds one shared game on first use.
 */
#include "one_game.h"

Game& test_game() {
    static Game g;
    return g;
}

// Binding through the call makes sure the game exists first.
GameState& global = test_game().state;
