// The pause button of a run: a round button in the top right corner of the level's HUD, where
// nothing else of the HUD stands. The HUD draws it; the runner reads its touches (app/pause.h),
// so that a tap on it pauses the game as leaving the app does, and never steers the ship.
#pragma once
#include "core/game.h"

struct PauseButtonArea {
    float x0, y0, x1, y1;
    bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Where it takes touches, in pixels of the 720 x 1280 screen (it does not follow the camera):
// 112 px square, more than a thumb's width.
inline constexpr PauseButtonArea kPauseButton{600, 8, 712, 120};

// Whether it is there: while a run goes on (the level director exists).
bool pause_button_shown(const World& w);

// Draws it (the HUD of the level director): two bars in a ring, 96 px across.
void draw_pause_button(const World& w);
