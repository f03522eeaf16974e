// The files the headless runner writes, checked before the first frame: an output that cannot be
// written is refused before the game has run (and so before it has saved anything).
#pragma once
#include <filesystem>
#include <string>

// What keeps a file from being written at `path`: its folder missing or not writable, the path a
// folder, or a file there that cannot be written. Empty when it can be. Leaves everything as it
// was: a file that was not there is made and removed again, one that was is opened, not changed.
std::string output_problem(const std::string& path);

// What keeps a new file from being made in `folder`; empty when one can be.
std::string folder_problem(const std::string& folder);

// Where a file written at `path` lands: the path made absolute with every link followed, also a
// link (or a chain of them) to a file not made yet.
std::filesystem::path landing_path(const std::string& path);

// The name of the game's own file in the data folder `data_dir` that writing at `path` would
// write, or empty when it is none. The game keeps there the save files (data.ini, settings.ini),
// the copies it puts aside (data.ini.damaged, data.ini.unreadable, settings.ini.unreadable), the
// lock file zentrix.lock and, while a write is under way, its temporary file
// (data.ini.<digits>.<digits>.tmp and the like). A path is one of them when it lands in the data
// folder under one of those names, whether the file is there yet or not, or when it is the same
// file (device and inode) as one of them there now.
std::string game_file_at(const std::string& path, const std::string& data_dir);
