// The vortica command-line host.
#include "apps/vortica/commands.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char **argv) {
#if defined(__GLIBC__)
    // Frames are made on one thread and freed on another: with one heap the memory of a
    // freed frame serves the next frame, instead of staying behind in a per-thread heap.
    mallopt(M_ARENA_MAX, 1);
#endif
    return VorticaMain(argc, argv);
}
