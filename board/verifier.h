// Proving a submitted run: the record is played with the game's own replay engine (no window,
// no pixels, no sound) and accepted only when every digest matches and it is a whole ranked run
// on the seed it was given.
#pragma once
#include <cstdint>
#include <string>

#include "board/store.h"

namespace board {

// The longest run ranked: six hours of game time, in runner frames.
inline constexpr long kMostRunFrames = 6L * 3600 * 60;

// The version of the game this server plays records with (a record names the version it was
// played on, and only the same version replays alike).
std::string game_version();

// Plays `record` (a record's text) and says whether it is a ranked run on `seed`: the record
// reads, names this game's version, is played with `seed`, starts in the level and stays there,
// has a digest every 60 frames and at its end and every one matches, lasts at most
// kMostRunFrames, and ends on its game over (the end-of-run table showing). An accepted run
// carries the score and round the replay reached, the ship flown and the loadout (JSON: ship,
// upgrades, boosts from the record's save); a rejected one a one-line reason.
Decision check_record(const std::string& record, uint64_t seed);

}  // namespace board
