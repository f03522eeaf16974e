// SIGINT, SIGTERM and SIGHUP (the terminal closed) ask the game to stop at the end of the frame,
// so that it saves first.
#pragma once
#include <functional>

// Catches SIGINT, SIGTERM and SIGHUP from now on, but for one the process was started to ignore
// (nohup, a background job), which stays ignored. A second one ends the game at once.
void catch_quit_signals();

// From now on a quit signal ends the process at once, as it would without the game: for the
// moments before anything runs that needs saving, such as a message box waiting for a click.
// One caught already is still told by quit_signal().
void stop_catching_quit_signals();

// The signal that asked the game to stop, or 0.
int quit_signal();

// When a signal asked the game to stop: ends the process by that signal, as it would have
// ended without the game catching it. Call once everything is saved.
void end_by_quit_signal();

// For the wait on the disk at the end of a game (save_wait): true once a quit signal has come
// that had not come when this was made.
std::function<bool()> give_up_waiting_on_the_disk();
