// What every kind of the game includes: the runtime, the game state and the shared helpers.
#pragma once
#include <string>

#include "core/game_object.h"
#include "core/game_state.h"
#include "engine/world.h"

using eng::Entity;
using eng::World;

// What a kind is to whatever looks at the level as a whole (the autoplay bot): stated by the
// kind as `static constexpr unsigned Traits`, registered with it, and asked for with
// world().each_with_traits(...), so that a new hazard is seen by naming what it is, where it is
// written, and no list elsewhere needs to know its name.
namespace traits {
inline constexpr unsigned kHazard = 1u << 0;   // costs the ship a shield or a health on contact
inline constexpr unsigned kShot = 1u << 1;     // a shot: it flies its course and is spent on the ship
inline constexpr unsigned kCurving = 1u << 2;  // a shot whose course bends
inline constexpr unsigned kRams = 1u << 3;     // an enemy body: rams the ship while it lives, worth shooting
inline constexpr unsigned kSentry = 1u << 4;   // a sentry: rams, and goes off inside its ring
inline constexpr unsigned kPickup = 1u << 5;   // a coin for the ship to collect
inline constexpr unsigned kStraightShot = kHazard | kShot;
inline constexpr unsigned kCurvingShot = kHazard | kShot | kCurving;
inline constexpr unsigned kBody = kHazard | kRams;
inline constexpr unsigned kSentryBody = kHazard | kSentry;
}  // namespace traits

// Screens by name.
inline constexpr const char* room_CARGANDO = "room_CARGANDO";
inline constexpr const char* room_RECOMPENSA_DIARIA = "room_RECOMPENSA_DIARIA";
inline constexpr const char* room_MENU = "room_MENU";
inline constexpr const char* room_NIVEL = "room_NIVEL";
inline constexpr const char* room_SELECT_PLAYER = "room_SELECT_PLAYER";
inline constexpr const char* room_SELECT_ENEMIGOS = "room_SELECT_ENEMIGOS";
inline constexpr const char* room_SELECT_BOSS = "room_SELECT_BOSS";
inline constexpr const char* room_SELECT_CONSUMIBLES = "room_SELECT_CONSUMIBLES";

// A sound effect: once, priority 50, only while sounds are on.
void play_sfx(World& w, const std::string& sound);
// How long the phone buzzes when the ship takes a hit (a shield or a health lost) and when it
// is lost, in milliseconds.
inline constexpr int kVibrateHit = 40;
inline constexpr int kVibrateDeath = 250;
// A short buzz of the phone, only while vibration is on (a setting of its own, whatever the
// sounds are).
void vibrate(World& w, int ms);
// A music loop: priority 25, in the music's group, only while music is on, and only if it is not
// already playing.
void play_music(World& w, const std::string& music);
// While music is on: stops one track and keeps the other going.
void switch_music(World& w, const std::string& from, const std::string& to);

// The whole part of a number, as the HUD and the menus show it.
std::string whole(double value);
