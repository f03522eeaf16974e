// Opening the files the game reads while it plays (pictures, sounds, fonts) for SDL, without
// ever waiting: a picture is decoded when it is first drawn and the music streams from its file,
// so a file swapped for a pipe under a running game must not hold its thread in open().
#pragma once
#include <SDL.h>

#include <string>

namespace plat {

// Opens `path` for reading without waiting (O_NONBLOCK) and takes it only when it is a regular
// file (a symbolic link counts as what it points to): a pipe, a device or a folder is refused.
// The stream reads, seeks and sizes the file through its descriptor, so it suits decoders that
// read as they go; closing it closes the file. Null, with the reason in `why` (if given), when
// the file cannot be taken.
SDL_RWops* open_game_file(const std::string& path, std::string* why = nullptr);

}  // namespace plat
