// A PNG file read back pixel by pixel, for tests of what was drawn.
#pragma once
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"

// Converts a PNG to 32-bit ARGB once so tests can read pixels and compare them within a tolerance;
// a failed load leaves s null, so check it before calling at().
struct Image {
    SDL_Surface* s = nullptr;
    explicit Image(const std::string& png) {
        if (SDL_Surface* raw = IMG_Load(png.c_str())) {
            s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(raw);
        }
    }
    ~Image() {
        if (s) SDL_FreeSurface(s);
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    plat::Rgb at(int x, int y) const {
        // Rows lie pitch bytes apart, padding included, so y steps in bytes and x in pixels;
        // neither is range-checked.
        const uint32_t p =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x];
        // Each cast keeps the low byte: 0xFFFFA040 gives 255, 160, 64.
        return plat::Rgb{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
    }
};

inline bool near(plat::Rgb a, plat::Rgb b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline std::string str(plat::Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}
