// The engine's memory calls on Windows: the system's movable blocks behind the test hooks.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#define VX_PLATFORM_IMPLEMENTATION
#include "platform/platform.h"
#include "platform/allocation_failure.h"

namespace {
// Counted with interlocked operations: a host may run a build's frames on several threads.
volatile long g_liveBlocks = 0;
}  // namespace

HGLOBAL VxGlobalAlloc(UINT flags, SIZE_T bytes) {
    if (AllocationShouldFail()) return nullptr;
    // Blocks are always movable; 0 bytes would give a discarded handle.
    HGLOBAL block = ::GlobalAlloc(flags | GMEM_MOVEABLE, bytes ? bytes : 1);
    if (block) InterlockedIncrement(&g_liveBlocks);
    return block;
}

HGLOBAL VxGlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
    if (AllocationShouldFail()) return nullptr;
    return ::GlobalReAlloc(block, bytes ? bytes : 1, flags | GMEM_MOVEABLE);
}

void *VxGlobalLock(HGLOBAL block) { return ::GlobalLock(block); }
BOOL VxGlobalUnlock(HGLOBAL block) { return ::GlobalUnlock(block); }

SIZE_T VxGlobalSize(HGLOBAL block) { return ::GlobalSize(block); }

HGLOBAL VxGlobalFree(HGLOBAL block) {
    HGLOBAL result = ::GlobalFree(block);
    if (!result) InterlockedDecrement(&g_liveBlocks);
    return result;
}

long PlatformLiveBlocks(void) { return g_liveBlocks; }
