/*
 * Turns the day and hour kept in the game state into the moment the next reward is due, and the
 * current time into the countdown.
 */
#include "screens/recompensa/reward_clock.h"

#include <cstdio>

#include "engine/datetime.h"

plat::DateTime clock_now(const World& w) { return w.services().clock->now(); }

plat::DateTime reward_due_moment(const GameState& g) {
    return eng::make_datetime(int(g.recompensa_diaria_ano), int(g.recompensa_diaria_mes),
                              int(g.recompensa_diaria_dia), int(g.recompensa_diaria_hour) + 1,
                              0, 0);
}

// Strictly earlier: a reward due at 15:00:00 is not yet due in that second, but is from 15:00:01.
bool reward_due(const GameState& g, const plat::DateTime& now) { return eng::earlier(reward_due_moment(g), now); }

void store_reward_moment(GameState& g, const plat::DateTime& today, int hour) {
    g.recompensa_diaria_ano = today.year;
    g.recompensa_diaria_mes = today.month;
    g.recompensa_diaria_dia = today.day;
    g.recompensa_diaria_hour = hour;
}

// At 14:45:30 this gives 14 minutes and 29 seconds.
void reward_countdown(const plat::DateTime& now, double& myminute, double& mysecond) {
    mysecond = 59 - now.second;
    myminute = 59 - now.minute;
}

std::string reward_countdown_text(double myminute, double mysecond) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", int(myminute), int(mysecond));
    return buf;
}
