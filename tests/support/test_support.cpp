/*
 * Makes and compares packed bitmaps for the engine tests, and drives an operation through failing
 * allocations. Images are global memory blocks that belong to the caller, and their bytes are
 * touched between GlobalLock and GlobalUnlock. The random image is the function-made image with a
 * generator as its colour function, so both share one fill loop. The allocation sweep relies on
 * two counters of the platform layer, the live blocks and the pending failure.
 */
#include "tests/support/test_support.h"

#include <sys/stat.h>

#include <cstring>

HGLOBAL MakeDib24(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)> &colour) {
    HGLOBAL dib = CreatePackedDib(width, height, nullptr, 24);
    if (!dib) return nullptr;
    void *p = GlobalLock(dib);
    // Row by row with x running fastest: a colour function that keeps state, like the one in
    // MakeRandomDib24, gives the same picture for a seed only while this order stays.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) SetDibPixel(p, x, y, colour(x, y));
    GlobalUnlock(dib);
    return dib;
}

HGLOBAL MakeRandomDib24(int32_t width, int32_t height, uint32_t seed) {
    // Seed 0 starts at state 1, because a zero state would stay zero through the shifts below and
    // give a black image.
    uint32_t state = seed * 2654435761u + 1;
    return MakeDib24(width, height, [&](int32_t, int32_t) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state & 0xFFFFFFu;
    });
}

::testing::AssertionResult BlocksEqual(HGLOBAL a, HGLOBAL b) {
    if (!a || !b) return ::testing::AssertionFailure() << "null block";
    const SIZE_T size = GlobalSize(a);
    if (size != GlobalSize(b))
        return ::testing::AssertionFailure() << "sizes " << size << " and " << GlobalSize(b);
    const auto *pa = static_cast<const uint8_t *>(GlobalLock(a));
    const auto *pb = static_cast<const uint8_t *>(GlobalLock(b));
    // The size itself stands for "no difference", as a real index is at most size - 1.
    SIZE_T differ = size;
    for (SIZE_T i = 0; i < size; ++i)
        if (pa[i] != pb[i]) {
            differ = i;
            break;
        }
    GlobalUnlock(a);
    GlobalUnlock(b);
    if (differ == size) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "first difference at byte " << differ;
}

int32_t PixelAt(HGLOBAL dib, int32_t x, int32_t y) {
    const void *p = GlobalLock(dib);
    const int32_t value = GetDibPixel(p, x, y);
    GlobalUnlock(dib);
    return value;
}

int AllocationFailureSweep(const std::function<bool()> &operation,
                           const std::function<void(int, bool)> &checkFailure) {
    // An operation of two allocations runs three times: n = 0 and n = 1 each make one fail, n = 2
    // is not reached, and 2 is returned.
    for (int n = 0; n < 1000000; ++n) {
        const long live = PlatformLiveBlocks();
        PlatformFailAllocationAfter(n);
        const bool ok = operation();
        // Read before the next line disarms the failure, since afterwards nothing tells whether
        // allocation n was reached. Disarming then lets checkFailure allocate normally.
        const bool reached = !PlatformFailurePending();
        PlatformFailAllocationAfter(-1);
        EXPECT_EQ(PlatformLiveBlocks(), live) << "leak with allocation " << n << " failing";
        if (!reached) {
            EXPECT_TRUE(ok) << "the operation failed with no allocation failing";
            return n;
        }
        if (checkFailure)
            checkFailure(n, ok);
        else
            EXPECT_FALSE(ok) << "allocation " << n << " failed but the operation reported success";
    }
    ADD_FAILURE() << "the sweep did not end";
    return -1;
}

std::string SharedTestDataDir() {
    std::string dir = std::string(VORTICA_SHARED_DIR) + "/testdata";
    struct stat info;
    return stat(dir.c_str(), &info) == 0 ? dir : std::string();
}
