// The game put together: every kind and every screen registered with the world, and the
// screen that start-up leads to. Only the runners (app/, web_main.cpp) include this.
#pragma once
#include <string>

#include "core/game.h"

// Registers every kind of the game (game/kinds.cpp), once, on its first call from any thread;
// it must come before the first world is made (register_rooms calls it too, for a world made
// after it).
void register_kinds();
// Registers every kind and every screen of the game with the world.
void register_rooms(World& w);
// What is wrong with a screen named to go to after start-up, listing the screens there are;
// empty when the game has it. The start-up screen itself is refused: it runs once, by itself.
std::string first_room_problem(const World& w, const std::string& name);
// The screen that start-up leads to (normally the hourly reward; the runner may pick another).
void set_first_room(Game& g, std::string room);
const std::string& first_room(const Game& g);
