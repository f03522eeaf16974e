// How a store goes about its work where more than one way gives the same answers (the tests
// choose each way in turn).
#pragma once
#include <cstdint>

namespace board {

struct StoreTuning {
    // The bests of a period are first looked for down the whole table, best first, keeping
    // each player's first line in the period; past this many lines read (a period with few runs)
    // they are found from the period's runs instead. Below zero: 10000 and 20 for each line
    // asked for.
    int64_t period_scan_lines = -1;
    // PostgreSQL reads down the table a stretch at a time, each twice the last: the first
    // stretch's lines (0: 256, or twice the lines asked for when more).
    int64_t period_stretch_lines = 0;
};

// The lines read down the table before turning to the period's runs, for a page ending at
// `end` (offset and limit).
inline int64_t period_scan_cap(const StoreTuning& t, int64_t end) {
    return t.period_scan_lines >= 0 ? t.period_scan_lines : 10000 + 20 * end;
}

}  // namespace board
