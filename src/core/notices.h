// What the screen tells the player over whatever screen is up: the first-run hint of how to fly
// and the notice that the game cannot save. Drawing only: neither changes the game.
#pragma once
#include "core/game.h"

// The hint's two lines, and where they stand on the 720 x 1280 screen: in the upper middle of
// the level, well above where the ship comes in and stops (its middle near y 820) and clear of
// the middle, where the PAUSED screen writes.
inline constexpr const char* kHintLines[2] = {"HOLD A FINGER ON THE SCREEN", "YOUR SHIP FLIES ABOVE IT"};
inline constexpr double kHintTop = 320, kHintBottom = 460;
// The notice's text.
inline constexpr const char* kCannotSave = "CANNOT SAVE \u2014 STORAGE FULL";
// Where its band stands on a screen, clear of every word the screen writes: under the HUD in
// the level; on the menu between the game's name and PLAY; on the other screens beside the
// HUD, above their titles.
struct NoticeBand {
    double left, top, right, bottom;
};
NoticeBand cannot_save_band(const std::string& room);

// Whether the first-run hint shows this frame: in the level, until the player first flies.
bool first_hint_showing(const World& w);
// Whether the cannot-save notice shows this frame: from a failed write of the save until a
// write succeeds.
bool cannot_save_showing(const Game& g);

// Draws both where they show; the world's draw-over hook (register_rooms).
void script_DRAW_NOTICES(World& w);
