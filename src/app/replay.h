// Recording a run and playing it again headless: the regression net. A record holds what the
// run needs to be played again (seed, start clock, screen, advertising settings, the save files
// at the start), the raw input of every runner frame in the input-script format, and every 60
// runner frames a digest of the game state. docs/headless.md gives the file format.
#pragma once
#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/world.h"
#include "platform/ads_sim.h"
#include "platform/headless/headless.h"

struct GameState;

inline constexpr const char* kReplayVersion = "zentrix-replay 1";
inline constexpr long kDigestEvery = 60;

// The version of the game this build is (ZENTRIX_VERSION): every record names the one it was
// played on, right after its first line, since only the same version plays a run alike.
const std::string& game_version_of_build();

// What a replay must reproduce before the first frame.
struct ReplaySetup {
    uint64_t seed = 1;
    plat::DateTime clock;
    std::string room;             // empty: the hourly reward
    plat::AdsSimConfig ads;
    // The save files at the start by name (data.ini, settings.ini); absent ones are left out.
    std::map<std::string, std::string> files;
};

// The largest save file a record holds (each of data.ini and settings.ini).
inline constexpr size_t kMaxRecordedSaveBytes = 4u << 20;

// The save files a replay restores, read from a data folder as the game reads them: regular
// files only (a pipe or a device is refused, never waited on), each at most
// kMaxRecordedSaveBytes. False, with a one-line reason, when one is there but cannot be recorded.
bool read_save_files(const std::string& data_dir, std::map<std::string, std::string>& files, std::string* error);

// How a save file's bytes stand in a record: `"TEXT"` (a JSON string) when they are UTF-8,
// else `bytes "TEXT"`, a JSON string of ASCII in which \u0080 to \u00ff stand for the bytes
// 0x80 to 0xff. decode_saved_file undoes either; false for anything else.
std::string encode_saved_file(const std::string& bytes);
bool decode_saved_file(const std::string& text, std::string& bytes);

// The game state as a digest compares it: the dump without sounds, pages or frame counters that
// differ between the window and the headless runner, with `paused`.
struct StateDigest {
    uint64_t hash = 0;                      // of the whole canonical state
    std::string room;
    long game_frame = 0;
    bool paused = false;
    std::map<std::string, std::string> global;                 // field -> value as JSON
    uint32_t rest = 0;                                          // camera and advertising
    std::vector<std::pair<std::string, uint32_t>> entities;    // kind, digest
};
StateDigest digest_state(eng::World& w, bool paused);

// Writes a record as the run goes. Per runner frame F: begin_frame(F, the clock the game is
// about to see), input(F, the raw input), then end_frame(F, ...) after the frame ran.
//
// The record goes into a temporary file beside the one named (temporary_name of it, links
// followed, so a link keeps pointing at the record), which finish() renames into place. Until
// then the file named keeps what it held: a run refused at start-up, or one that fails before
// its end, leaves it as it was and takes the temporary file away. Only a file that is no regular
// file (a device, a pipe) is written straight.
//
// A record kept in memory instead (the browser's page, which has no file to write it to) is
// had whole at any frame with text_so_far(). It holds at most a given number of bytes: at the
// end of the frame that takes it past them, it is cut there, and the record is then that of
// the run up to that frame (`end F stopped`, or `ended` if the game ended in it).
class Recorder {
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    // Returns false (with a reason) when the file cannot be written.
    bool open(const std::string& path, const ReplaySetup& setup, std::string* error);
    // Records into memory, cut once past `most_bytes` (see above).
    void open_in_memory(const ReplaySetup& setup, size_t most_bytes);
    void begin_frame(long frame, const plat::DateTime& now);
    void input(long frame, const plat::InputFrame& raw);
    void end_frame(long frame, eng::World& w, bool paused);
    // The run stopped after `last_frame` runner frames; `ended` when the game ended it. Puts the
    // record in place; false when it could not be written whole (the file named then keeps what
    // it held).
    bool finish(long last_frame, eng::World& w, bool paused);
    // A record in memory as finish() would end it after `last_frame` runner frames (or as it was
    // cut), the recording going on unchanged.
    std::string text_so_far(long last_frame, eng::World& w, bool paused) const;
    // The frame a record in memory was cut at, 0 while it is whole.
    long cut_at() const { return cut_at_; }

private:
    std::filebuf file_;
    std::stringbuf memory_;
    std::ostream out_{&file_};
    size_t most_bytes_ = 0;  // in memory: the bound
    long cut_at_ = 0;
    std::string cut_end_;    // in memory: the last lines, once cut
    std::string target_;     // where the record goes, links followed
    std::string temporary_;  // where it is written until finish(); empty when written straight
    int mode_ = -1;          // the permissions of the file it replaces, or -1 for a new one
    plat::SetClock shadow_{{}};  // the clock a replay will see
    bool down_ = false;
    float x_ = 0, y_ = 0;
    std::map<std::string, std::string> global_;  // as last written
    long last_digest_ = 0;
    void digest(long frame, eng::World& w, bool paused);
    // The lines of a digest at `frame`, and of the fields changed since `before`.
    static std::string digest_text(long frame, const StateDigest& d, const std::map<std::string, std::string>& before);
    // The last lines of a record after `last_frame` runner frames.
    std::string end_text(long last_frame, eng::World& w, bool paused) const;
};

// What one record may make the reader hold: the file's size and a bound on the memory of
// what it read (each input event, clock, digest, game-state value and entity digest counts its
// share, each kind or room name once).
struct ReplayLimits {
    size_t max_bytes = 64u << 20;
    size_t max_held = 256u << 20;
};

// A record as read, every line checked. Kind and room names are held once each, in `names`.
struct ReplayRecord {
    struct Digest {
        uint64_t hash = 0;
        uint32_t room = 0;  // in names
        long game_frame = 0;
        bool paused = false;
        uint32_t rest = 0;
        std::vector<std::pair<uint32_t, std::string>> global_changes;  // field in names, value as JSON
        std::vector<std::pair<uint32_t, uint32_t>> entities;               // kind in names, digest
        bool has_entities = false;
    };
    // The version of the game the run was played on, as the record names it (a Recorder writes
    // the build's own); empty for a record made before records named it.
    std::string game_version;
    ReplaySetup setup;
    plat::ScriptInput script;
    std::map<long, plat::DateTime> clocks;
    std::map<long, Digest> digests;
    std::vector<std::string> names;
    long end = -1;
    bool ended = false;
};

// Reads the text of a record (`name` is how errors call it); false, with a one-line reason, for
// anything it cannot read or that would pass the limits.
bool read_replay_text(const std::string& text, const std::string& name, ReplayRecord& r, std::string* error,
                      const ReplayLimits& limits = {});

// How a record played: code 0 when it matched, 1 at the first difference, 2 when it could not be
// read or played (reason says which, in one line); and what the run showed where it stopped:
// the last score, the round, the ship flown (1 to 12) and the runner frames played, whether the
// end-of-run table showed (the level's NIVEL_Completado was there), and where the run was
// outside the level after it started there.
struct ReplayOutcome {
    int code = 0;
    std::string reason;
    double score = 0, ronda = 0, player = 0;
    long frames = 0;
    bool table_shown = false;
    // The first runner frame that ran the level (room_NIVEL), 0 when none did; the first frame
    // after it that ran another screen, 0 when none did, and that screen.
    long level_from = 0;
    long left_level_at = 0;
    std::string left_for;
    // What the run was flown with, as the level's first frame had it (empty when the level never
    // ran), as JSON text: {"ship", "upgrades": {"health", "power", "speed", "magnet"},
    // "boosts": {"clone", "shields", "double_coins", "double_score"}}.
    std::string loadout;
};
// Where a replay keeps the save it plays from and writes: a temporary data folder of its own, as
// the runners keep theirs (--replay), or memory (a record proven: --verify and the board), where
// games on many threads never queue on the process's one save writer.
enum class ReplayStore { folder, memory };

// Plays a record headless (no window, no pixels, silent), from a fresh copy of its save: a file,
// the text of one (`name` is how its reasons call it), or one already read.
ReplayOutcome play_record(const std::string& path, ReplayStore save = ReplayStore::folder);
ReplayOutcome play_record_text(const std::string& text, const std::string& name, ReplayStore save = ReplayStore::folder);
ReplayOutcome play_read_record(const ReplayRecord& r, ReplayStore save = ReplayStore::folder);

// The loadout of a game state as ReplayOutcome::loadout holds it.
std::string loadout_json(const GameState& g);

// Where a replay makes its temporary folder: `tmpdir` (the user's: $TMPDIR) when given; else `memory`, a
// folder kept in memory (the run writes its save hundreds of times, and nothing of it outlives
// the replay), when it is a folder (no link) this user may write in and, if anyone may, one
// sticky as /tmp is; else the system's temporary folder. Empty when there is none.
std::string replay_folder_parent(const char* tmpdir, const std::string& memory);

// Plays a record headless in a temporary data folder; 0 when it matches, 1 at the first
// difference (named on stderr), 2 when the file cannot be read. A file is read only when it is
// a regular file within ReplayLimits. A SIGINT, SIGTERM or SIGHUP stops the replay at the end
// of the frame; the temporary folder goes with it.
int run_replay(const std::string& path);
