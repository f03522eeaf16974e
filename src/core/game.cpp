/*
 * Gates sound, music and vibration on the player's switches, and turns numbers into text for
 * display.
 */
#include "core/game.h"

#include <cmath>
#include <cstdio>

#include "core/settings.h"

void play_sfx(World& w, const std::string& sound) {
    if (game(w).state.sonidos == 1) w.audio().play(sound, 50, false);
}

void vibrate(World& w, int ms) {
    if (game(w).settings.vibration == 1 && w.services().system) w.services().system->vibrate(ms);
}

void play_music(World& w, const std::string& music) {
    if (game(w).state.musica == 1 && !w.audio().is_playing(music)) w.audio().play(music, 25, true, eng::Audio::Group::Music);
}

void switch_music(World& w, const std::string& from, const std::string& to) {
    // With music off, neither track is touched.
    if (game(w).state.musica != 1) return;
    w.audio().stop(from);
    play_music(w, to);
}

std::string whole(double value) {
    if (!std::isfinite(value)) return "0";
    char buf[32];
    // Truncated first because %.0f alone would round: 2.7 gives "2", not "3".
    std::snprintf(buf, sizeof buf, "%.0f", std::trunc(value));
    return buf;
}
