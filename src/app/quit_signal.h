// SIGINT, SIGTERM and SIGHUP (the terminal closed) ask the game to stop at the end of the frame,
// so that it saves first.
#pragma once

// Catches SIGINT, SIGTERM and SIGHUP from now on, but for one the process was started to ignore
// (nohup, a background job), which stays ignored. A second one ends the game at once.
void catch_quit_signals();

// The signal that asked the game to stop, or 0.
int quit_signal();

// When a signal asked the game to stop: ends the process by that signal, as it would have
// ended without the game catching it. Call once everything is saved.
void end_by_quit_signal();
