// Feeds arbitrary bytes to the animation validity test and both loaders. Whatever the bytes,
// nothing may read outside the block, and every block made is freed again.
#include <cstring>

#include "host/animation.h"
#include "image/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (!block) return 0;
    if (size) std::memcpy(GlobalLock(block), data, size), GlobalUnlock(block);
    const long live = PlatformLiveBlocks();
    SourceAnimation = block;
    const int32_t valid = IsValidAnimation(block);
    FrameList list = {nullptr, 0};
    const int32_t loaded = LoadFrameList(&list);
    if (valid && !loaded) __builtin_trap();  // a block the test accepts must load
    FreeFrameList(&list);
    if (HGLOBAL preview = LoadPreviewFrame()) GlobalFree(preview);
    if (PlatformLiveBlocks() != live) __builtin_trap();
    SourceAnimation = nullptr;
    GlobalFree(block);
    return 0;
}
