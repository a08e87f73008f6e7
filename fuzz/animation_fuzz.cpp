// Feeds arbitrary bytes to the animation validity test and both loaders. Whatever the bytes,
// nothing may read outside the block, and every block made is freed again.
#include <cstring>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (!block) return 0;
    if (size) std::memcpy(GlobalLock(block), data, size), GlobalUnlock(block);
    const long live = PlatformLiveBlocks();
    ExerciseAnimation(block, false);
    ExpectLiveBlocks(live);
    GlobalFree(block);
    return 0;
}
