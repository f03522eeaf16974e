// The file operations the save files are built on: streaming a file in, replacing a file all
// at once, putting a file aside, flushing to the device. Every failure comes back as a result
// with a one-line reason; nothing here throws or prints.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace eng::storage {

// The steps a test can make fail (see set_fault).
enum class Op {
    Open,    // opening a file to read it
    Read,    // reading from it
    Create,  // creating a temporary file
    Write,   // writing into it
    Sync,    // flushing a file or folder to the device
    Close,   // closing a written file
    Rename,  // renaming a file into place or aside
    Link,    // giving a file a second name
};

// For tests: when set, each step first asks `fault(op, path)`; a non-zero errno makes the
// step fail with that error as the real call would. An empty function clears it.
void set_fault(std::function<int(Op, const std::string& path)> fault);

enum class ReadStatus {
    Read,        // the file was read to its end
    Missing,     // there is no file at the path
    Unreadable,  // something is there but cannot be read: no permission, a folder, an I/O error
};

// Told the path of each file that write_file_atomic put in place or move_aside moved (both its
// old path, now gone, and its new one), after the change: for a machine that keeps the save
// folder's files somewhere of its own as well (the browser's storage). It answers whether that
// copy was kept: a write whose copy is refused (the browser's storage full or turned off) fails
// as a full disk would, so the game tries it again. An empty function clears it.
void set_on_change(std::function<bool(const std::string& path)> watcher);

// Streams the file at `path` to `chunk` in pieces, start to end, holding at most one piece in
// memory. Only regular files are read (a symbolic link counts as what it points to): a folder,
// a pipe or a device is Unreadable, so reading never waits on anything. With `max_bytes`, a
// file larger than that is Unreadable too, before any of it is read. On Unreadable, `error`
// (if given) gets the reason; pieces already handed over stay handed over.
ReadStatus read_file(const std::string& path, const std::function<void(std::string_view)>& chunk,
                     std::string* error = nullptr, std::size_t max_bytes = 0);

// Replaces the file at `path` with `text` all at once: the text goes into a new temporary
// file in the same folder, named temporary_name(path, this process, a count of its writes)
// so no two writes ever share one, which is then renamed over `path`, so `path` always holds either the old contents
// or the whole new text. Creates missing parent folders. The new file is always flushed to
// the device before the rename, so that no file system can take the rename there before the
// text: after a power cut `path` holds the old contents or the new, never an empty file. With
// `durable`, the folder is flushed as well before this returns, so the rename itself outlives
// a power cut. On failure nothing at `path`
// changes, no temporary file is left and `error` (if given) gets a one-line reason.
bool write_file_atomic(const std::string& path, std::string_view text, bool durable, std::string* error);

// Replaces the file at `to` with a copy of the file at `from`, read as read_file reads and
// written as write_file_atomic writes, durably: `to` holds either what it held or the whole
// copy. For keeping a file's bytes where the file system has no second names.
bool copy_file_atomic(const std::string& from, const std::string& to, std::string* error);

// Waits until every file that write_file_atomic replaced is let go of (its space given back):
// that happens on a thread of its own, after the write returns.
void wait_for_replaced_files();

// Flushes the file at `path` and its folder to the device (after writes made without
// `durable`). False, with a reason, when that fails.
//
// Folders that write_file_atomic or DirLock::lock had to make are new entries in their own
// parents: the next durable write or sync_file flushes those parents too (deepest first), so a
// freshly made data folder survives a power cut with the file in it.
bool sync_file(const std::string& path, std::string* error);

// Keeps the bytes of the file at `from` as `to` as well (replacing what `to` held), without
// copying them: a second name of the same file, so a later write that replaces `from` leaves
// `to` with the old bytes. False, with a reason, where the file system has no second names.
bool keep_second_name(const std::string& from, const std::string& to, std::string* error);

// "data.ini.<pid>.<n>.tmp" for "data.ini": the temporary file of write n of process pid.
std::string temporary_name(const std::string& path, long pid, unsigned long n);
// Whether `name` (a file name without folder) is a temporary file of some write of
// `file_name` by any process: "<file_name>.<digits>.<digits>.tmp".
bool is_temporary_of(std::string_view name, std::string_view file_name);

// Removes every regular file in `dir` that is a temporary file of one of `file_names`, as a
// game that died while writing leaves it. Returns how many went. Call it only while holding
// the folder's DirLock, or a running game's write could vanish under it.
int remove_leftover_temporaries(const std::string& dir, std::initializer_list<std::string_view> file_names);

// An exclusive lock on a folder, held while the object lives: a lock file in the folder
// locked with flock, so the lock goes with the process however it ends.
class DirLock {
public:
    enum class Result {
        Locked,      // this object holds the lock
        Busy,        // someone else holds it: another game, or another DirLock in this one
        Refused,     // the lock file is there but cannot be taken: not a regular file (a
                     // folder, a pipe, a symbolic link), no permission, a file system without locks
        Unlockable,  // no lock file can be made: the folder is read-only or cannot be made
    };
    struct Hold;  // the lock file held and where it belongs

    // Watches a lock without holding it: whether the lock is still the folder's.
    class Keeper {
    public:
        Keeper() = default;
        // Checks that the file locked is still the folder's lock file (same device and
        // inode). A lock file that is gone (deleted, or its folder with it) is made again and
        // locked: Locked. One that another file has replaced was made by someone else, so
        // another game may have taken the folder meanwhile: from then on Busy, for good.
        // Locked too when there is nothing to keep (the lock released, or never taken).
        Result keep(std::string* error) const;

    private:
        friend class DirLock;
        std::weak_ptr<Hold> hold_;
    };

    DirLock() = default;
    ~DirLock() { release(); }
    DirLock(DirLock&& other) noexcept = default;
    DirLock& operator=(DirLock&& other) noexcept;
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

    // Creates `dir` when missing and tries, without waiting, to lock `dir`/`lock_name`. The
    // lock file is opened without following a symbolic link and without waiting on a pipe.
    Result lock(const std::string& dir, const std::string& lock_name, std::string* error);
    bool held() const { return hold_ != nullptr; }
    Keeper keeper() const;
    void release();

private:
    std::shared_ptr<Hold> hold_;
};

// Renames `from` to `to`, replacing whatever `to` holds: a file, or a folder with all in it
// (a file cannot be renamed over a folder, nor a folder over a file). Where the change watcher
// (set_on_change) refuses to keep `to`, the file is renamed back and this fails.
bool move_aside(const std::string& from, const std::string& to, std::string* error);

}  // namespace eng::storage
