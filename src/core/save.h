// The save file, data.ini: 54 numbers of the game state, each in its own numbered section as
// "[001]" / "global.player=1". Everything else in GameState lives for one run only.
#pragma once
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

#include "core/game_state.h"
#include "engine/storage.h"

namespace eng {
class IniFile;
}

struct SaveEntry {
    const char* section;
    const char* key;
    double GameState::*field;
    double lo, hi;  // the field's valid values: the whole numbers from lo to hi
};

// The saved fields, in file order.
std::span<const SaveEntry> save_entries();

// Puts every saved field to the nearest valid value of its own: a whole number within its
// range (a value that is not a finite number goes back to its default), the reward's day
// within its month. A switch (a field from 0 to 1) is 1 only when it holds exactly 1, and 0
// for anything else, as the game's rules read it. script_DATOS_CARGAR runs it on what it read.
void clamp_saved_fields();

// Full path of data.ini. Empty until the runner sets it; an empty path loads nothing and
// every save fails.
void set_save_path(std::string path);
const std::string& save_path();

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
eng::storage::DirLock lock_save_folder(const std::string& dir);

// Reads every saved field from the file. A missing file, section or key, or a value that is
// not a finite number, keeps the field's current value; then every field is clamped
// (clamp_saved_fields). A file that is there but gives no
// entry at all (it cannot be read, is a folder, is empty or junk) is kept for the player as
// unreadable_save_path(), replacing an older one, before any save can write over it; one line
// on stderr says so. If it cannot be put aside, no save writes over it until it can.
// A file that gives some entries but has lines it cannot read (a NUL byte, junk) or misses
// some of the 54 entries a file of this game always has is damaged: what could be read is
// played, and its bytes are kept as damaged_save_path() (a second name of the same file,
// replacing an older one, or, where the file system has none, moved there by the first save
// before it writes); one line on stderr says so.
void script_DATOS_CARGAR();

// data.ini.unreadable beside data.ini; empty while the save path is.
std::string unreadable_save_path();

// data.ini.damaged beside data.ini; empty while the save path is.
std::string damaged_save_path();

// Marks the saved state as changed. The frame then ends by writing data.ini once, whole, if
// anything changed in it (save_frame_end): every saved field and nothing else, replacing the
// file all at once, so a crash loses at most the frame it happens in. Runs on every coin
// picked up, every kill, every purchase; a frame with 50 coins writes the file once. A save
// that fails never stops play: one line goes to stderr, and no more until a save has
// succeeded again; the change stays marked, so the next frame tries again and the first
// write that works holds everything.
void script_DATOS_GUARDAR();

// Asks that this frame's write also reach the device (fsync of the file and its folder),
// for a change that must outlive even a power cut: the end of a run.
void save_sync_at_frame_end();

// Whether a change waits to be written.
bool save_pending();

// Whether the last write of data.ini failed (a full disk, the browser's storage full or turned
// off): true from a failed write until a write succeeds. The screen tells the player so.
bool save_failing();

// The end of every frame (register_rooms makes it the world's frame-end hook): writes a
// change marked in the frame. Flushed to the device only when asked for in the frame.
void save_frame_end();

// Writes a change still waiting and flushes the file and its folder to the device; with
// nothing waiting, flushes the last write if it has not reached the device yet. For every
// way the game ends (Back on the menu, the window closed, SIGINT or SIGTERM, the end of
// --frames, the end of a Session) and for the moment the app is sent to the background.
// First runs what set_before_save_flush gave, and flushes settings.ini (every file
// save_ini_file wrote without flushing) as well.
void save_flush();

// What must be settled before the game's state is flushed (the hourly reward's count-up pays
// what it still owes). One at a time; an empty function clears it.
void set_before_save_flush(std::function<void()> settle);

// The write both save files share: the store that `contents` fills and returns replaces the
// file at `path` all at once (a temporary file renamed over it); `durable` flushes it to the
// device. A failure never stops play: one line goes to stderr, and no more under the same
// `failure_reported` flag until a write has succeeded again. True when it was written. No
// write is made while the data folder's lock is not this game's (lock_save_folder).
bool save_ini_file(const eng::IniFile& (*contents)(), const std::string& path, bool& failure_reported,
                   bool durable = false);
