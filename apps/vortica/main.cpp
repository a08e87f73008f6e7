// The vortica command-line host.
#include "apps/common/safe_output.h"
#include "apps/vortica/commands.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char **argv) {
#if defined(__GLIBC__)
    // Frames are made on one thread and freed on another: one heap for all threads, and
    // blocks of a frame's size mapped on their own, so that a freed frame's memory goes back
    // at once instead of staying behind in a heap.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    // Before any thread starts: a stop signal removes the temporaries, then ends the program.
    WatchStopSignals();
    return VorticaMain(argc, argv);
}
