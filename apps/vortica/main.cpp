// The vortica command-line host.
#include "apps/common/safe_output.h"
#include "apps/vortica/commands.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char **argv) {
#if defined(__GLIBC__)
    // Frames are made on one thread and freed on another: one heap for all threads. Blocks
    // of a frame's size stay in it when freed, for the next frame: mapping fresh pages for
    // every frame (and unmapping them) took a fifth of a build and serialised the workers
    // on the kernel's page tables, for a few MiB less at the peak.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
    // Before any thread starts: a stop signal removes the temporaries, then ends the program.
    WatchStopSignals();
    return VorticaMain(argc, argv);
}
