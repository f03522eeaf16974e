// SDL's audio on its dummy driver, for the tests of the sound device: no sound card needed.
#pragma once
#include <cstdlib>
#include <string>

#include <SDL.h>

// Starts SDL's audio on the dummy driver (the environment's choice of driver left as it was).
// False when even that cannot start: the test skips.
inline bool start_dummy_audio() {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string keep = old ? old : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (old) setenv("SDL_AUDIODRIVER", keep.c_str(), 1); else unsetenv("SDL_AUDIODRIVER");
    return started;
}
