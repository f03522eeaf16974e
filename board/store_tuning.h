// How a store goes about its work where more than one way gives the same answers (the tests
// choose each way in turn).
#pragma once
#include <cstdint>

namespace board {

struct StoreTuning {
    // The bests of a period are found from the period's runs when it holds fewer accepted runs
    // than this, and else by reading the table down, best first, keeping each player's first
    // line in the period (a few hundred lines when the period holds a fair share of the runs).
    // Below zero: 30 for each line asked for (offset and limit).
    int64_t period_runs_least = -1;
    // PostgreSQL reads the table down a stretch at a time, each twice the last: the first
    // stretch's lines (0: 256, or twice the lines asked for when more).
    int64_t period_stretch_lines = 0;
};

inline int64_t period_runs_least(const StoreTuning& t, int64_t end) {
    return t.period_runs_least >= 0 ? t.period_runs_least : 30 * end;
}

}  // namespace board
