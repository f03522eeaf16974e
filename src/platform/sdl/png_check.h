// Sprites are decoded when they are first drawn instead of all at start-up. At load a picture is
// only checked: its PNG structure read through to the end and every chunk's checksum verified,
// without inflating the pixels, so that a damaged file is still found at start.
#pragma once
#include <SDL.h>

#include <string>

namespace plat {

// Reads a PNG file through: the signature, an IHDR chunk first, every chunk whole with its CRC
// right, at least one IDAT, up to IEND. True, with the picture's size, when all is well. Only a
// regular file is read, never waited on (open_game_file).
bool check_png(const std::string& path, int* w, int* h);

// Decodes a picture into a new ARGB8888 surface (the caller frees it), nullptr when it cannot,
// with the reason in `why` (if given). Only a regular file is read, never waited on.
SDL_Surface* decode_png(const std::string& path, std::string* why = nullptr);

}  // namespace plat
