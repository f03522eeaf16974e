// The player's own settings and marks. They live in their own small file, settings.ini, in the
// folder of data.ini, so that data.ini keeps exactly the game's 54 entries:
// "[settings]" / "reduce_flashing=1" / "consent=1" / "flown=1" / "music_volume=70" /
// "sound_volume=40" / "vibration=0". A volume at its default (100), or vibration on, has no line.
#pragma once
#include <cstddef>
#include <string>

#include "platform/ads.h"

namespace eng {
class IniFile;
class World;
}
struct Game;

struct Settings {
    // 1: the two colour cycles take one step every 15 frames instead of every frame.
    double reduce_flashing = 0;
    // The player's answer to the advertising consent form, kept as the advertising service
    // keeps it: -1 never answered (no line in the file), 1 accepted, 0 declined.
    double consent = -1;
    // 1 once the player has flown the ship (touched the screen in the level): the first-run
    // hint never shows again.
    double flown = 0;
    // The last volumes the player chose that were not 0 (10 to 100 in steps of 10): what the
    // music and the sounds play at while their switches are on (core/sound_settings.h).
    int music_volume = 100;
    int sound_volume = 100;
    // 1: the phone buzzes when the ship is hit or lost; 0: never.
    double vibration = 1;
};

// Where the advertising stand-in keeps the consent answer between starts: `consent` of a
// game's settings.ini, written as soon as the player answers.
class SettingsConsentStore : public plat::ConsentStore {
public:
    explicit SettingsConsentStore(Game& g) : game_(g) {}
    Answer stored() const override;
    void keep(Answer a) override;

private:
    Game& game_;
};

// settings.ini beside data.ini; empty while the save path is.
std::string settings_path(const Game& g);

// The most settings.ini may hold: the file the game writes is a few dozen bytes, so anything
// near this is not the game's and is not read (a huge file would stall every start).
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// Reads settings.ini (start-up). A missing file, or any value but 1, is off; a consent other
// than 0 or 1 is no answer. A volume that is a number goes to the nearest step inside 10..100,
// anything else is 100; vibration is off only at 0. A file that cannot be read (larger than kMaxSettingsBytes, a
// folder, no permission) is kept for the player as settings.ini.unreadable and the settings
// start afresh; if it cannot be put aside, no write replaces it until it can.
void load_settings(Game& g);

// Marks the settings as changed: settings.ini is written whole when the frame ends, the way
// data.ini is (KeptFile in core/save.h): tried again every frame until it works, told on
// stderr and by the cannot-save notice while it fails, flushed by save_flush.
void save_settings(Game& g);

// Whether a change of the settings waits to be written.
bool settings_pending(const Game& g);

// The game's consent store (SettingsConsentStore).
plat::ConsentStore& settings_consent_store(Game& g);

// What settings.ini is to hold now, built when the frame ends.
const eng::IniFile& settings_contents(Game& g);

// Marks the first flight when a finger is on the screen in the level, and writes it (once).
// Runs at the end of every frame.
void note_first_flight(Game& g, const eng::World& w);
