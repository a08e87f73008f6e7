// The vortica command-line host.
#include "apps/vortica/commands.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char **argv) {
#if defined(__GLIBC__)
    // Frames are made on one thread and freed on another; with the allocator's sliding
    // threshold they would stay in per-thread heaps instead of going back to the system.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    return VorticaMain(argc, argv);
}
