/* Loaded into the game with LD_PRELOAD by tools/startup/window_figures.py: writes the monotonic
 * clock, in nanoseconds, to the file named by ZENTRIX_FIRST_PRESENT_FILE when the game shows its
 * first frame, so that the script can take the time from the process's start to that frame. The
 * game itself is not changed: any build of it can be measured the same way. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Renderer SDL_Renderer;

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*real)(SDL_Renderer*) = NULL;
    static int shown = 0;
    if (!real) real = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    if (shown) return;
    shown = 1;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    const char* path = getenv("ZENTRIX_FIRST_PRESENT_FILE");
    if (!path) return;
    FILE* f = fopen(path, "w");
    if (!f) return;
    fprintf(f, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
    fclose(f);
}
