// Proving recorded runs: every record played as --replay plays it (no window, no pixels, no
// sound), one JSON line each, for a server that ranks only what it saw happen.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/replay.h"

// The line for one record: {"file", "ok", "score", "ronda", "frames", "player", "reason"}, with
// `reason` the first difference or why it could not be read (null when it matched), and the
// score, round, ship and frames where the run stopped (null for a record that could not be read).
nlohmann::ordered_json verify_line(const std::string& file, const ReplayOutcome& o);

// Plays each record and prints its line on `out`, in the order given. `jobs` records play at once
// (1 to kMaxJobs), each on a thread of this process in a game of its own. Answers 0 when every
// record matched, 1 when one differs, 2 when one could not be read (2 wins over 1).
inline constexpr int kMaxJobs = 256;
int run_verify(const std::vector<std::string>& files, int jobs, std::ostream& out);
