/*
 * Checks a PNG's structure without decoding it, and decodes a picture on demand. check_png reads
 * the whole file into memory and steps from chunk to chunk, while decode_png leaves the parsing to
 * SDL_image and brings the result to one pixel format. Both get their stream from open_game_file,
 * so they refuse the same kinds of file.
 */
#include "platform/sdl/png_check.h"

#include <SDL_image.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sdl/game_file.h"
#include "platform/sdl/quiet_stderr.h"

namespace plat {

namespace {

uint32_t crc32_of(const uint8_t* p, size_t n) {
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), p, uInt(n)));
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

bool check_png(const std::string& path, int* w, int* h) {
    SDL_RWops* in = open_game_file(path);
    if (!in) return false;
    const Sint64 size = SDL_RWsize(in);
    std::vector<uint8_t> b(size > 0 ? size_t(size) : 0);
    const bool read = size >= 0 && SDL_RWread(in, b.data(), 1, b.size()) == b.size();
    SDL_RWclose(in);
    if (!read) return false;
    static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (b.size() < 8 || std::memcmp(b.data(), kSignature, 8) != 0) return false;
    size_t at = 8;
    bool first = true, pixels = false;
    uint32_t width = 0, height = 0;
    // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each. The length test
    // below keeps `at` within the file, so these unsigned subtractions cannot wrap.
    while (b.size() - at >= 12) {
        const uint32_t len = be32(&b[at]);
        if (len > b.size() - at - 12) return false;  // cut short
        const uint8_t* type = &b[at + 4];
        const uint8_t* data = type + 4;
        // The checksum covers the type and the data but not the length field, hence len + 4 bytes
        // counted from the type.
        if (crc32_of(type, size_t(len) + 4) != be32(data + len)) return false;
        const bool ihdr = std::memcmp(type, "IHDR", 4) == 0;
        if (first != ihdr) return false;  // IHDR first, and only there
        if (ihdr) {
            if (len != 13) return false;
            width = be32(data);
            height = be32(data + 4);
            if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
        }
        if (std::memcmp(type, "IDAT", 4) == 0) pixels = true;
        first = false;
        // The IHDR at 8, with its 13 bytes of data, moves this to 33.
        at += size_t(len) + 12;
        if (std::memcmp(type, "IEND", 4) == 0) {
            if (!pixels) return false;
            // The size is handed out only here, so a failed check leaves the caller's values
            // untouched.
            if (w) *w = int(width);
            if (h) *h = int(height);
            return true;
        }
    }
    return false;  // no IEND: the file ends early
}

SDL_Surface* decode_png(const std::string& path, std::string* why) {
    SDL_RWops* in = open_game_file(path, why);
    if (!in) return nullptr;
    SDL_Surface* loaded = nullptr;
    {
        QuietStderr quiet;  // a damaged file: the image decoder's own lines stay out of ours
        // The 1 makes IMG_Load_RW close the stream whether or not it succeeds, so nothing here
        // closes it.
        loaded = IMG_Load_RW(in, 1);
    }
    if (!loaded) {
        if (why) *why = "not a picture it can decode";
        return nullptr;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    return s;
}

}  // namespace plat
