// Playing in a real window: SDL2 window, renderer, sound and input, the local clock.
#pragma once
#include <cstdint>
#include <string>

#include "platform/ads_sim.h"
#include "platform/sdl/sdl_window.h"

struct WindowOptions {
    std::string data_dir;
    long frames = -1;   // stop after this many frames (-1: play until closed)
    uint64_t seed = 0;  // 0: a new seed every launch
    std::string room;
    plat::AdsSimConfig ads = plat::window_ads_sim_defaults();
    std::string record;  // a replay file to write (empty: none)
    bool autoplay = false;  // the bot plays; the keys still work
    plat::WindowDrawing drawing = plat::WindowDrawing::Auto;  // what draws the frames
};

int run_window_game(const WindowOptions& options);
