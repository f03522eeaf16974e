#pragma once
// The command line: plays in a window, or runs the game headless from a script.
#include <string>

int zentrix_main(int argc, char** argv);

// The data folder when --data-dir is not given, from XDG_DATA_HOME and HOME as the
// environment has them (null when unset): XDG_DATA_HOME/zentrix, else
// HOME/.local/share/zentrix. An empty or relative value counts as unset. Empty when neither
// gives a folder: the game has no home for its save.
std::string default_data_dir(const char* xdg_data_home, const char* home);
