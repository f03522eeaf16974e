/* Loaded into the game with LD_PRELOAD by tools/startup/window_figures.py: writes the monotonic
 * clock, in nanoseconds, to the file named by ZENTRIX_FIRST_PRESENT_FILE when the game shows its
 * first frame, so that the script can take the time from the process's start to that frame. The
 * game itself is not changed: any build of it can be measured the same way. A frame is shown
 * either by a GPU renderer's present or, drawn in software, by updating the window's surface. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Renderer SDL_Renderer;
typedef struct SDL_Window SDL_Window;

static void note_first_frame(void) {
    static int shown = 0;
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

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*real)(SDL_Renderer*) = NULL;
    if (!real) real = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    note_first_frame();
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static int (*real)(SDL_Window*) = NULL;
    if (!real) real = (int (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    const int r = real(window);
    note_first_frame();
    return r;
}
