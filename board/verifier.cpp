/*
 * Turns a record's text and the expected seed into a verdict, stopping at the first test that
 * fails. check_record parses the text, lets before_playing test what the record states about
 * itself, and only then replays it in memory and judges the outcome. The cheap tests come first,
 * so a record of the wrong version, seed or length costs no replay. An accepted run's score,
 * round, ship and loadout come from the replay's outcome.
 */
#include "board/verifier.h"

#include <exception>

#include "app/replay.h"
#include "core/game.h"

namespace board {

namespace {

// How the reader's reasons name the record: "replay # line 7: ..." reads "the record line 7: ...".
constexpr const char* kShownAs = "#";

std::string readable(std::string why) {
    const std::string from = std::string("replay ") + kShownAs + " ";
    if (why.rfind(from, 0) == 0) why.replace(0, from.size(), "the record ");
    return why;
}

// A reason may quote the record, whose bytes are anything: it is kept in the database and sent
// as JSON text, so each byte that is not printable ASCII stands as '?'.
Decision rejected(const std::string& why) {
    Decision d;
    d.reason = why;
    for (char& c : d.reason)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    return d;
}

// What can be told from the text alone, before a frame is played: "" when nothing is wrong.
std::string before_playing(const ReplayRecord& r, uint64_t seed) {
    const std::string& version = r.game_version;
    if (version.empty()) return "the record names no game version (this server plays " + game_version() + ")";
    if (version != game_version())
        return "the record was played on version " + version + ", this server plays " + game_version();
    if (r.setup.seed != seed)
        return "the record was played on seed " + std::to_string(r.setup.seed) + ", its ticket's is " +
               std::to_string(seed);
    if (r.setup.room != room_NIVEL)
        return "the run starts in " + (r.setup.room.empty() ? std::string("the hourly reward") : r.setup.room) +
               ", not in the level (" + room_NIVEL + ")";
    // The limit itself passes: 6 * 3600 * 60 = 1296000 frames go on, 1296001 do not.
    if (r.end > kMostRunFrames)
        return "the run lasts " + std::to_string(r.end) + " frames, longer than six hours (" +
               std::to_string(kMostRunFrames) + ")";
    if (r.end <= 0) return "the record holds no frames";
    // Digests are due at the multiples of kDigestEvery up to the end: at a spacing of 60, a run of
    // 150 frames must have those of 60 and 120.
    for (long f = kDigestEvery; f <= r.end; f += kDigestEvery)
        if (!r.digests.count(f))
            return "the record has no digest at frame " + std::to_string(f) + " (one is due every " +
                   std::to_string(kDigestEvery) + " frames)";
    for (const auto& [frame, digest] : r.digests)
        if (r.names[digest.room] != room_NIVEL)
            return "the record is in " + r.names[digest.room] + " at frame " + std::to_string(frame) +
                   ", not in the level";
    return "";
}

}  // namespace

std::string game_version() { return game_version_of_build(); }

Decision check_record(const std::string& record, uint64_t seed) {
    try {
        ReplayRecord r;
        std::string error;
        if (!read_replay_text(record, kShownAs, r, &error)) return rejected(readable(error));
        if (std::string why = before_playing(r, seed); !why.empty()) return rejected(why);

        const ReplayOutcome o = play_read_record(r, ReplayStore::memory);
        if (o.code == 2) return rejected("the record cannot be played: " + readable(o.reason));
        if (o.code != 0) return rejected(o.reason);  // the replay's first difference, with its frame
        // level_from is the frame at which the level was entered, 0 for never; only a run already
        // there at frame 1 goes on.
        if (o.level_from != 1)
            return rejected(o.level_from ? "the run enters the level only at frame " + std::to_string(o.level_from)
                                         : std::string("the run never enters the level"));
        if (o.left_level_at)
            return rejected("the run leaves the level at frame " + std::to_string(o.left_level_at) + " for " +
                            o.left_for);
        if (!o.table_shown)
            return rejected("the run stops at frame " + std::to_string(o.frames) +
                            " before its game over (no end-of-run table)");

        Decision d;
        d.accepted = true;
        d.score = o.score;
        d.ronda = o.ronda;
        d.ship = int(o.player);
        d.loadout = o.loadout;
        return d;
    } catch (const std::exception& e) {
        // Only a std::exception becomes a refusal here; anything else thrown reaches the caller,
        // where the worker's decide makes its own refusal of it.
        return rejected(std::string("the record cannot be played: ") + e.what());
    }
}

}  // namespace board
