// The enemies the level director sends, asked for by what they are to the director rather than
// by their kinds: the enemies' layer sits above the level, so the director never includes
// their headers. The game wires the makers in with the kinds (game/kinds.cpp); a director
// asking for one that nobody wired in is reported and makes nothing.
#pragma once
#include "core/game.h"

enum class LevelEnemy {
    SingleA,     // the lone A sent on its own timer
    SingleC,     // the lone C of the round's variant
    WaveA,       // the four waves' generators, in the order the director takes them
    WaveB,
    WaveC,
    WaveD,
    Boss,
};

struct LevelEnemies {
    using Maker = void (*)(World& w, double x, double y, double depth);
    Maker single_a = nullptr;
    // The lone C: the variant a round sends, and the maker of a variant.
    int (*single_c_variant)(double ronda) = nullptr;
    void (*single_c)(World& w, int variant, double x, double y, double depth) = nullptr;
    Maker wave_a = nullptr, wave_b = nullptr, wave_c = nullptr, wave_d = nullptr;
    Maker boss = nullptr;
};

// Wires in the makers (once, with the kinds).
void set_level_enemies(const LevelEnemies& makers);

// Makes one at (x, y, depth). SingleC makes the variant given.
void make_level_enemy(World& w, LevelEnemy which, double x, double y, double depth, int variant = 0);
// The lone C's variant for a round; 1 when nobody wired it in (reported).
int level_single_c_variant(double ronda);
