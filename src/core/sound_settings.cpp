/*
 * Turns the player's volume choices into two separately kept facts: an on/off switch in the game
 * state and a last nonzero volume in the settings. The setters round the request, update the
 * switch, keep the volume if there is one, and finish by passing both volumes to the audio.
 * Keeping the two apart lets a muted group return at its former level.
 */
#include "core/sound_settings.h"

#include <algorithm>
#include <cmath>

#include "core/game.h"
#include "core/save.h"
#include "core/settings.h"

namespace {
constexpr const char* kMenuMusic = "snd_musica_menu";
constexpr const char* kLevelMusic = "snd_musica_nivel";

void stop_music(World& w) {
    w.audio().stop(kMenuMusic);
    w.audio().stop(kLevelMusic);
}

// Turns a switch of data.ini to `on`, marking the save only when it changes.
void set_switch(Game& g, double& value, bool on) {
    const double wanted = on ? 1 : 0;
    if (value == wanted) return;
    value = wanted;
    script_DATOS_GUARDAR(g);
}

// Keeps a volume of settings.ini, marking the file only when it changes.
void keep_volume(Game& g, int& kept, int v) {
    if (kept == v) return;
    kept = v;
    save_settings(g);
}
}  // namespace

int volume_step(double v, int lowest) {
    if (std::isnan(v)) return kFullVolume;
    // 74 becomes 7.4, then 7, then 70, while 75 gives 80. The limits are applied while still a
    // double, so the conversion to int cannot overflow.
    const double stepped = std::round(std::clamp(v, -1e9, 1e9) / kVolumeStep) * kVolumeStep;
    return int(std::clamp(stepped, double(lowest), double(kFullVolume)));
}

int heard_music_volume(const Game& g) { return g.state.musica == 1 ? g.settings.music_volume : 0; }

int heard_sound_volume(const Game& g) { return g.state.sonidos == 1 ? g.settings.sound_volume : 0; }

void set_music_volume(World& w, int v) {
    v = volume_step(v, 0);
    set_switch(game(w), game(w).state.musica, v > 0);
    // At 0 the kept volume stays untouched: going from 70 to 0 leaves 70 in the settings.
    if (v == 0)
        stop_music(w);
    else
        keep_volume(game(w), game(w).settings.music_volume, v);
    apply_volumes(w);
}

void set_sound_volume(World& w, int v) {
    v = volume_step(v, 0);
    set_switch(game(w), game(w).state.sonidos, v > 0);
    if (v > 0) keep_volume(game(w), game(w).settings.sound_volume, v);
    apply_volumes(w);
}

void set_vibration(Game& g, bool on) {
    const double wanted = on ? 1 : 0;
    if (g.settings.vibration == wanted) return;
    g.settings.vibration = wanted;
    save_settings(g);
}

void keep_music(World& w) {
    if (game(w).state.musica != 1) {
        stop_music(w);
        return;
    }
    // Either track counts as playing, so a track already running is neither restarted nor swapped.
    if (w.audio().is_playing(kMenuMusic) || w.audio().is_playing(kLevelMusic)) return;
    play_music(w, w.exists("NIVEL") ? kLevelMusic : kMenuMusic);
}

void apply_volumes(World& w) {
    // The cast matters: in whole numbers 70 / 100 would be 0 rather than 0.7.
    w.audio().set_volume(eng::Audio::Group::Music, game(w).settings.music_volume / double(kFullVolume));
    w.audio().set_volume(eng::Audio::Group::Sounds, game(w).settings.sound_volume / double(kFullVolume));
}
