/* Preloaded into a program (LD_PRELOAD): its first SDL_RenderPresent presents the frame and
   ends the process at once, so the time from its start to its end is its start to its first
   frame on screen. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <unistd.h>

typedef void (*Present)(void*);

void SDL_RenderPresent(void* renderer) {
    Present present = (Present)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    if (present) present(renderer);
    _exit(0);
}
