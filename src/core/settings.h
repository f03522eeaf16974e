// The player's comfort settings. They live in their own small file, settings.ini, in the
// folder of data.ini, so that data.ini keeps exactly the game's 54 entries:
// "[settings]" / "reduce_flashing=1".
#pragma once
#include <string>

struct Settings {
    // 1: the two colour cycles take one step every 15 frames instead of every frame.
    double reduce_flashing = 0;
};

extern Settings settings;

// settings.ini beside data.ini; empty while the save path is.
std::string settings_path();

// Reads settings.ini (start-up). A missing or unreadable file, or any value but 1, is off.
void load_settings();

// Writes settings.ini whole, the way data.ini is written.
void save_settings();
