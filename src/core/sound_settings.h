// What the player hears: the music and the sounds each at a volume of 0 to 100 in steps of 10,
// and whether the phone buzzes. The menu's MUSIC and SOUNDS switches (`musica`, `sonidos` of
// data.ini) turn each off (0) or back on at the last volume chosen, which settings.ini keeps.
#pragma once

#include "engine/audio.h"

namespace eng {
class World;
}
struct Game;

inline constexpr int kVolumeStep = 10;
inline constexpr int kFullVolume = 100;

// The step of 10 nearest to v (halves away from zero), brought inside lowest..kFullVolume; NaN is
// full.
int volume_step(double v, int lowest);

// 0 while the music is off (musica is not 1), else the last volume chosen.
int heard_music_volume(const Game& g);
// 0 while the sounds are off (sonidos is not 1), else the last volume chosen.
int heard_sound_volume(const Game& g);

// The player chooses a volume (0 to 100, brought to the nearest step). 0 turns the music off and
// stops both tracks; any other turns it on at that volume and keeps the volume for the next
// time it is turned on. Starting a track is left to keep_music (play may be held). data.ini is
// marked only when the switch changed, settings.ini only when the volume did.
void set_music_volume(eng::World& w, int v);
// The same for the sounds (nothing to stop: an effect is short).
void set_sound_volume(eng::World& w, int v);
// Vibration on or off, kept in settings.ini.
void set_vibration(Game& g, bool on);

// Play goes on after the pause menu: with the music off both tracks stop; with it on and
// neither playing, the level's track starts in the level and the menu's anywhere else.
void keep_music(eng::World& w);

// Hands the two kept volumes to the audio. Nothing of the music or the sounds plays while its
// switch is off, so a switch turned back on is heard at once at its last volume.
void apply_volumes(eng::World& w);
