// The save file, data.ini: 54 numbers of the game state, each in its own numbered section as
// "[001]" / "global.player=1". Everything else in GameState lives for one run only.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "engine/ini_file.h"
#include "engine/storage.h"

struct Game;
class KeptFile;

// What the save keeps of one game: data.ini's path, the hold on its folder, and every file
// kept in that folder (data.ini, settings.ini).
struct Save {
    std::string path;
    // Run by save_flush before anything is handed over (see set_before_save_flush).
    std::function<void()> before_flush;
    // The lock of the data folder, watched so that no save is written once it is not ours.
    eng::storage::DirLock::Keeper folder_keeper;
    std::string folder;
    // Frames since the lock was last checked; it is checked once a second.
    int frames_since_lock_check = 0;
    // Every KeptFile of the game, in the order they were made.
    std::vector<KeptFile*> files;
    // The store data.ini is written from: only ever the saved entries, in file order, so a
    // save is: copy the numbers in, write the text out.
    eng::IniFile store;
    // Where the files are, by name, when the save is kept in memory (keep_save_in_memory);
    // null when they are in the folder.
    std::shared_ptr<std::map<std::string, std::string>> memory;
};

// What data.ini is to hold now: the game's saved fields, as the frame's end writes them.
const eng::IniFile& save_contents(Game& g);

// The saved fields, their sections, keys and ranges are the field table's (save_entries in
// core/game_state.h).

// Puts every saved field to the nearest valid value of its own: a whole number within its
// range (a value that is not a finite number goes back to its start value), the reward's day
// within its month. A switch (a field from 0 to 1) is 1 only when it holds exactly 1, and 0
// for anything else, as the game's rules read it. script_DATOS_CARGAR runs it on what it read.
void clamp_saved_fields(GameState& g);

// Full path of data.ini. Empty until the runner sets it; an empty path loads nothing and
// every save fails.
void set_save_path(Game& g, std::string path);
const std::string& save_path(const Game& g);

// Keeps the game's files (data.ini, settings.ini) in memory, starting from `files` (by name;
// one absent is not there yet), in place of a data folder: for a game that is only played
// again to be checked (a record proven), whose saves nobody keeps. They are read and written
// as the folder's are, but nothing touches the disk or waits on the writer's thread (engine/
// file_writer.h), so games on many threads beside each other never queue on it; a file that
// cannot be read is dropped, silently, where the folder's would be kept aside. set_save_path
// puts the game back on a folder.
void keep_save_in_memory(Game& g, std::map<std::string, std::string> files);
// What the save holds now, when it is kept in memory (else empty).
std::map<std::string, std::string> save_in_memory(const Game& g);

// Reads the kept file at `path` (one of the game's KeptFile paths) as IniFile::load does, from
// memory when the save is kept there (a text larger than `max_bytes`, when given, is
// Unreadable).
eng::storage::ReadStatus load_kept_file(const Game& g, const std::string& path, eng::IniFile& file,
                                        const eng::IniFile::Filter& keep, std::string* error,
                                        std::size_t max_bytes = 0);

// Another game holds the data folder, or its lock file cannot be taken.
struct SaveFolderInUse : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The game's hold on its data folder (the lock file zentrix.lock in it), taken before the
// save file is read and kept for the life of the game, so that two games never write one
// save. Once held, temporary files that a game which died while saving left in the folder are
// removed. Throws SaveFolderInUse when another game has the folder, or when the lock file is
// there but cannot be taken (a folder, a pipe, a symbolic link, no permission). A folder where
// no lock file can be made (read-only) is played without one: nothing can be saved there anyway.
// While held, the lock is checked once a second (save_frame_end) and before every save: a lock
// file deleted under the game is made again; one that another file replaced means another game
// may have the folder, and from then on every save fails with one line.
eng::storage::DirLock lock_save_folder(Game& g, const std::string& dir);

// Reads every saved field from the file. A missing file, section or key, or a value that is
// not a finite number, keeps the field's current value; then every field is clamped
// (clamp_saved_fields). A file that is there but gives no
// entry at all (it cannot be read, is a folder, is empty or junk) is kept for the player as
// unreadable_save_path(), replacing an older one, before any save can write over it; one line
// on stderr says so. If it cannot be put aside, no save writes over it until it can.
// A file that gives some entries but has lines it cannot read (a NUL byte, junk) or misses
// some of the 54 entries a file of this game always has is damaged: what could be read is
// played, and its bytes are kept as damaged_save_path() (a second name of the same file,
// replacing an older one, or, where the file system has none, a copy) while data.ini itself
// stays as it is; one line on stderr says so. Where neither can be made (a full disk), no save
// writes over data.ini until one can: its bytes and its coins are never in neither place.
void script_DATOS_CARGAR(Game& g);

// data.ini.unreadable beside data.ini; empty while the save path is.
std::string unreadable_save_path(const Game& g);

// data.ini.damaged beside data.ini; empty while the save path is.
std::string damaged_save_path(const Game& g);

// Marks the saved state as changed. The frame then ends by handing data.ini, once, whole, to
// the writer (engine/file_writer.h) if anything changed in it (save_frame_end): every saved
// field and nothing else, replacing the file all at once, so a crash loses at most the frame
// it happens in and a power cut at most the last moments (every write reaches the device
// before it replaces the old file). Runs on every coin picked up, every kill, every purchase;
// a frame with 50 coins writes the file once. The writer works on a thread of its own in the
// game's runners, so the game's thread never waits on the disk; a disk slower than the frames
// gets the newest state, not every one. A save that fails never stops play: one line goes to
// stderr, and no more until a save has succeeded again; the change stays marked, so the next
// frame tries again and the first write that works holds everything. A write that has waited
// on the disk for kSlowSaveSeconds counts as failing until it lands.
void script_DATOS_GUARDAR(Game& g);

// How long a write may wait on the disk (a frozen or dying one) before the game says it cannot save.
inline constexpr double kSlowSaveSeconds = 3;

// Asks that this frame's write also reach the device with its folder (so the replace itself
// outlives a power cut), for a change that must: the end of a run.
void save_sync_at_frame_end(Game& g);

// Whether a change waits to be written: marked, handed over and not yet in place, or failed.
bool save_pending(const Game& g);

// Whether the game cannot save: the last write of data.ini or settings.ini failed (a full disk,
// the browser's storage full or turned off), from then until one succeeds, or a write of one
// has waited kSlowSaveSeconds or more on the disk. The screen tells the player so.
bool save_failing(const Game& g);

// The end of every frame (register_rooms makes it the world's frame-end hook): hands over the
// change marked in the frame, of data.ini and of every other KeptFile, and takes note of how
// the writes handed over before went.
void save_frame_end(Game& g);

// Hands over a change still waiting, of every KeptFile, to be written and flushed to the device
// with its folder; with nothing waiting, has the last write flushed if it has not reached the
// device yet. Returns at once: for the moment the app is sent to the background and for every
// way the game ends, where save_wait follows (Back on the menu, the window closed, SIGINT,
// SIGTERM or SIGHUP, the end of --frames, the end of a Session). First runs what set_before_save_flush
// gave.
void save_flush(Game& g);

// Waits until the writer has written everything handed over (save_flush first), then says on
// stderr what could not be saved. On a disk that does not answer it waits on, saying so once
// after a second, until `give_up` (asked about ten times a second) says to stop: what is still
// waiting is then lost. True when everything was written.
bool save_wait(Game& g, const std::function<bool()>& give_up = {});

// What a screen settles before the game's state is flushed (the hourly reward ends its
// count-up, so a player coming back sees the whole amount). One at a time; an empty function
// clears it.
void set_before_save_flush(Game& g, std::function<void()> settle);

// A file of the data folder kept as data.ini is: mark() a change, and the frame's end hands the
// whole file to the writer; a write that fails is tried again the next frame and told once on
// stderr, and save_failing() is true until one works; save_flush flushes it. Only the game that
// holds the data folder's lock writes (lock_save_folder). Made with its game, for the life of
// it; set_save_path starts every one afresh.
class KeptFile {
public:
    // `name`: the file's name in the data folder. `contents`: what the file is to hold, run on
    // the game's thread when the frame ends.
    KeptFile(Save& save, const char* name, std::function<const eng::IniFile&()> contents);
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    // In the folder of data.ini; empty while its path is.
    const std::string& path() const { return path_; }
    void mark() { dirty_ = true; }
    void sync_at_frame_end() { sync_requested_ = true; }
    bool pending() const;
    bool failing() const { return failure_reported_; }

    // What is at the path now is the player's and no write may replace it until it is kept as
    // `to`: moved there (`copy` false), or given a second name there, or copied there where the
    // file system has none (`copy` true). Every write tries that first and fails while it
    // cannot be done.
    void keep_aside_first(std::string to, bool copy);

    // What is at the path could not be read (`why`): it is moved to the path with ".unreadable"
    // after it, or, where it cannot be, never written over until it is; one line on stderr says
    // which, ending with `then` (what the game does instead) when it was moved.
    void keep_unreadable(const std::string& why, const char* then);

    // The runners' part (save_frame_end, save_flush, save_wait, set_save_path).
    void frame_end();
    void flush();
    void observe();
    void reset();

private:
    void hand_over(bool durable);
    void report(bool saved, const std::string& reason);
    // What every job of this file checks first: the folder is still this game's, and what had to
    // be kept aside is.
    std::function<bool(std::string*)> write_check() const;

    const char* name_;
    std::string path_;
    Save& save_;
    std::function<const eng::IniFile&()> contents_;
    bool dirty_ = false;
    bool sync_requested_ = false;
    bool owed_durable_ = false;     // a durable write was handed over and has not landed yet
    bool failure_reported_ = false;
    unsigned long seen_ = 0;        // the writer's finished count last looked at
    // A write handed over whose end has not been seen yet. Only this file's own writes change
    // what the writer says of its path, so while none is out there is nothing to ask: games
    // played side by side (--verify --jobs) would otherwise queue on the writer's lock every
    // frame.
    bool awaiting_ = false;
    struct Aside;
    std::shared_ptr<Aside> aside_;  // shared with the jobs that run on the writer's thread
};
