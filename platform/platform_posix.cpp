// Movable global memory blocks for builds other than Windows.
//
// A handle names a small descriptor that owns the data, so the handle stays the same when a
// reallocation moves the contents, as with movable blocks on Windows. Handles are checked
// against the set of live blocks so that a stale or foreign handle fails instead of
// corrupting memory.
#define VX_PLATFORM_IMPLEMENTATION
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/allocation_failure.h"

namespace {

struct Block {
    unsigned char *data;
    size_t size;
    unsigned lockCount;
};

std::mutex g_mutex;
std::unordered_set<Block *> g_live;
Block *Find(HGLOBAL handle) {
    auto *block = static_cast<Block *>(handle);
    return g_live.count(block) ? block : nullptr;
}

}  // namespace

HGLOBAL VxGlobalAlloc(UINT flags, SIZE_T bytes) {
    if (AllocationShouldFail()) return nullptr;
    std::lock_guard<std::mutex> guard(g_mutex);
    // malloc(0) may return null; keep one byte so every block has a distinct address.
    auto *data = static_cast<unsigned char *>(std::malloc(bytes ? bytes : 1));
    if (!data) return nullptr;
    if (flags & GMEM_ZEROINIT) std::memset(data, 0, bytes ? bytes : 1);
    auto *block = new (std::nothrow) Block{data, bytes, 0};
    if (!block) {
        std::free(data);
        return nullptr;
    }
    g_live.insert(block);
    return block;
}

HGLOBAL VxGlobalReAlloc(HGLOBAL handle, SIZE_T bytes, UINT flags) {
    std::lock_guard<std::mutex> guard(g_mutex);
    Block *block = Find(handle);
    // The countdown's lock is only ever taken after the live set's, never before.
    if (!block || AllocationShouldFail()) return nullptr;
    auto *data = static_cast<unsigned char *>(std::realloc(block->data, bytes ? bytes : 1));
    if (!data) return nullptr;
    if ((flags & GMEM_ZEROINIT) && bytes > block->size)
        std::memset(data + block->size, 0, bytes - block->size);
    block->data = data;
    block->size = bytes;
    return block;
}

void *VxGlobalLock(HGLOBAL handle) {
    std::lock_guard<std::mutex> guard(g_mutex);
    Block *block = Find(handle);
    if (!block) return nullptr;
    ++block->lockCount;
    return block->data;
}

BOOL VxGlobalUnlock(HGLOBAL handle) {
    std::lock_guard<std::mutex> guard(g_mutex);
    Block *block = Find(handle);
    if (!block || block->lockCount == 0) return FALSE;
    --block->lockCount;
    return block->lockCount > 0;
}

SIZE_T VxGlobalSize(HGLOBAL handle) {
    std::lock_guard<std::mutex> guard(g_mutex);
    Block *block = Find(handle);
    return block ? block->size : 0;
}

HGLOBAL VxGlobalFree(HGLOBAL handle) {
    std::lock_guard<std::mutex> guard(g_mutex);
    Block *block = Find(handle);
    if (!block) return handle;
    g_live.erase(block);
    std::free(block->data);
    delete block;
    return nullptr;
}

long PlatformLiveBlocks(void) {
    std::lock_guard<std::mutex> guard(g_mutex);
    return static_cast<long>(g_live.size());
}
