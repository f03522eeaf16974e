// SIGINT and SIGTERM ask the game to stop at the end of the frame, so that it saves first.
#pragma once
#include <functional>

// Catches SIGINT and SIGTERM from now on. A second one ends the game at once.
void catch_quit_signals();

// The signal that asked the game to stop, or 0.
int quit_signal();

// When a signal asked the game to stop: ends the process by that signal, as it would have
// ended without the game catching it. Call once everything is saved.
void end_by_quit_signal();

// For the wait on the disk at the end of a game (save_wait): true once a quit signal has come
// that had not come when this was made.
std::function<bool()> give_up_waiting_on_the_disk();
