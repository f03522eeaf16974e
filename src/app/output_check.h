// The files the headless runner writes, checked before the first frame: an output that cannot be
// written is refused before the game has run (and so before it has saved anything).
#pragma once
#include <string>

// What keeps a file from being written at `path`: its folder missing or not writable, the path a
// folder, or a file there that cannot be written. Empty when it can be. Leaves everything as it
// was: a file that was not there is made and removed again, one that was is opened, not changed.
std::string output_problem(const std::string& path);

// What keeps a new file from being made in `folder`; empty when one can be.
std::string folder_problem(const std::string& folder);
