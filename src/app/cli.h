#pragma once
// The command line: plays in a window, or runs the game headless from a script.
int zentrix_main(int argc, char** argv);
