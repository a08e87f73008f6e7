/* test_support.h - fixtures shared by the engine tests.
 *
 * LeakCheck: a fixture that records the live-block count and fails the test when it
 * ends with a different one. MakeDib24: a 24-bit image from a function of (x, y).
 * AllocationFailureSweep: runs an operation with the first, second, ... allocation failing
 * until one run needs no more than it was allowed, checking after each that nothing leaked.
 */
#ifndef VORTICA_TEST_SUPPORT_H
#define VORTICA_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "image/dib.h"
#include "platform/platform.h"

class LeakCheck : public ::testing::Test {
protected:
    void SetUp() override { liveAtStart_ = PlatformLiveBlocks(); }
    void TearDown() override {
        PlatformFailAllocationAfter(-1);
        EXPECT_EQ(PlatformLiveBlocks(), liveAtStart_) << "blocks leaked";
    }
    long liveAtStart_ = 0;
};

/* A new 24-bit image whose pixel (x, y) is colour(x, y), a COLORREF. */
HGLOBAL MakeDib24(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)> &colour);

/* A 24-bit image of pseudo-random pixels from seed. */
HGLOBAL MakeRandomDib24(int32_t width, int32_t height, uint32_t seed);

/* Every byte of two blocks equal (and their sizes). */
::testing::AssertionResult BlocksEqual(HGLOBAL a, HGLOBAL b);

/* Pixel (x, y) of an image handle (locks and unlocks it). */
int32_t PixelAt(HGLOBAL dib, int32_t x, int32_t y);

/* Runs operation with allocation n failing, for n = 0, 1, ... until a run makes no more
 * than n allocations. operation cleans up after itself and returns whether it succeeded;
 * checkFailure(n, succeeded) runs after every run whose allocation n failed (by default it
 * expects failure). Leaks are checked after every run, and the last, unhindered run must
 * succeed. Returns the number of allocations that run made. */
int AllocationFailureSweep(const std::function<bool()> &operation,
                           const std::function<void(int, bool)> &checkFailure = {});

/* The shared test data folder beside the clone, or "" when it is absent. */
std::string SharedTestDataDir();

#endif /* VORTICA_TEST_SUPPORT_H */
