// The file operations the save files are built on: streaming a file in, replacing a file all
// at once, putting a file aside, flushing to the device. Every failure comes back as a result
// with a one-line reason; nothing here throws or prints.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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
};

// For tests: when set, each step first asks `fault(op, path)`; a non-zero errno makes the
// step fail with that error as the real call would. An empty function clears it.
void set_fault(std::function<int(Op, const std::string& path)> fault);

enum class ReadStatus {
    Read,        // the file was read to its end
    Missing,     // there is no file at the path
    Unreadable,  // something is there but cannot be read: no permission, a folder, an I/O error
};

// Streams the file at `path` to `chunk` in pieces, start to end, holding at most one piece in
// memory. Only regular files are read (a symbolic link counts as what it points to): a folder,
// a pipe or a device is Unreadable, so reading never waits on anything. On Unreadable, `error`
// (if given) gets the reason; pieces already handed over stay handed over.
ReadStatus read_file(const std::string& path, const std::function<void(std::string_view)>& chunk,
                     std::string* error = nullptr);

// Replaces the file at `path` with `text` all at once: the text goes into a new temporary
// file in the same folder which is then renamed over `path`, so `path` always holds either the old contents
// or the whole new text. Creates missing parent folders. With `durable`, the file and its
// folder are flushed to the device before this returns. On failure nothing at `path`
// changes, no temporary file is left and `error` (if given) gets a one-line reason.
bool write_file_atomic(const std::string& path, std::string_view text, bool durable, std::string* error);

// Flushes the file at `path` and its folder to the device (after writes made without
// `durable`). False, with a reason, when that fails.
bool sync_file(const std::string& path, std::string* error);

// Renames `from` to `to`, replacing whatever `to` holds: a file, or a folder with all in it
// (a file cannot be renamed over a folder, nor a folder over a file).
bool move_aside(const std::string& from, const std::string& to, std::string* error);

}  // namespace eng::storage
