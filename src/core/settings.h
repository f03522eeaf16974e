// The player's own settings and marks. They live in their own small file, settings.ini, in the
// folder of data.ini, so that data.ini keeps exactly the game's 54 entries:
// "[settings]" / "reduce_flashing=1" / "consent=1" / "flown=1".
#pragma once
#include <string>

#include "platform/ads_sim.h"

namespace eng {
class World;
}

struct Settings {
    // 1: the two colour cycles take one step every 15 frames instead of every frame.
    double reduce_flashing = 0;
    // The player's answer to the advertising consent form, kept as the advertising service
    // keeps it: -1 never answered (no line in the file), 1 accepted, 0 declined.
    double consent = -1;
    // 1 once the player has flown the ship (touched the screen in the level): the first-run
    // hint never shows again.
    double flown = 0;
};

extern Settings settings;

// settings.ini beside data.ini; empty while the save path is.
std::string settings_path();

// Reads settings.ini (start-up). A missing or unreadable file, or any value but 1, is off;
// a consent other than 0 or 1 is no answer.
void load_settings();

// Writes settings.ini whole, the way data.ini is written.
void save_settings();

// Where the advertising stand-in keeps the consent answer between starts: `consent` of
// settings.ini, written as soon as the player answers.
plat::ConsentStore& settings_consent_store();

// Marks the first flight when a finger is on the screen in the level, and writes it (once).
// Runs at the end of every frame.
void note_first_flight(const eng::World& w);
