/*
 * Turns the director's request for an enemy into a call through one table of function pointers.
 * The table must be filled before the first request, because a null entry is only reported.
 */
#include "level/level_enemies.h"

#include "engine/message.h"

namespace {
// Built on first use, so it does not depend on the order of static initialisation; all worlds
// share it.
LevelEnemies& makers() {
    static LevelEnemies table;
    return table;
}

void missing(const char* which) { eng::report(std::string("the level has no maker for ") + which); }
}  // namespace

// Replaces the whole table, so an entry left null here also clears one set earlier.
void set_level_enemies(const LevelEnemies& table) { makers() = table; }

void make_level_enemy(World& w, LevelEnemy which, double x, double y, double depth, int variant) {
    const LevelEnemies& m = makers();
    LevelEnemies::Maker maker = nullptr;
    const char* name = "";
    switch (which) {
        case LevelEnemy::SingleA: maker = m.single_a, name = "the lone A"; break;
        case LevelEnemy::SingleC:
            // Handled apart because this maker also takes the variant and does not fit the Maker
            // type.
            if (!m.single_c) return missing("the lone C");
            return m.single_c(w, variant, x, y, depth);
        case LevelEnemy::WaveA: maker = m.wave_a, name = "wave A"; break;
        case LevelEnemy::WaveB: maker = m.wave_b, name = "wave B"; break;
        case LevelEnemy::WaveC: maker = m.wave_c, name = "wave C"; break;
        case LevelEnemy::WaveD: maker = m.wave_d, name = "wave D"; break;
        case LevelEnemy::Boss: maker = m.boss, name = "the boss"; break;
    }
    if (!maker) return missing(name);
    maker(w, x, y, depth);
}

int level_single_c_variant(double ronda) {
    if (!makers().single_c_variant) {
        missing("the lone C's variant");
        return 1;
    }
    return makers().single_c_variant(ronda);
}
