/*
 * Tests the movable memory blocks, their lock counts, the hook that makes one chosen allocation
 * fail, and the LockedBlock guard built on top. The count of live blocks and the armed failure are
 * shared by the whole process, so the tests compare counts with a starting value. The hook is
 * armed right before the allocations it should hit, because any allocation in between would use up
 * its countdown. With several threads, the hook has to pick out a single allocation among all of
 * theirs.
 */
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/locked_block.h"
#include "tests/support/test_support.h"

namespace {

class MemoryTest : public LeakCheck {};

TEST_F(MemoryTest, BlocksAreZeroFilledAndCounted) {
    const long before = PlatformLiveBlocks();
    HGLOBAL block = GlobalAlloc(GHND, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(PlatformLiveBlocks(), before + 1);
    EXPECT_EQ(GlobalSize(block), 64u);
    const auto *p = static_cast<const uint8_t *>(GlobalLock(block));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    GlobalUnlock(block);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(PlatformLiveBlocks(), before);
}

TEST_F(MemoryTest, LockCountsNest) {
    HGLOBAL block = GlobalAlloc(GHND, 8);
    ASSERT_NE(GlobalLock(block), nullptr);
    ASSERT_NE(GlobalLock(block), nullptr);
    EXPECT_TRUE(GlobalUnlock(block));   // still locked once
    EXPECT_FALSE(GlobalUnlock(block));  // now unlocked
    GlobalFree(block);
}

TEST_F(MemoryTest, ReAllocKeepsContentsAndZeroFillsGrowth) {
    HGLOBAL block = GlobalAlloc(GHND, 4);
    std::memcpy(GlobalLock(block), "abcd", 4);
    GlobalUnlock(block);
    // Dirty the allocator so that fresh memory is unlikely to be zero by chance.
    HGLOBAL scratch = GlobalAlloc(GMEM_MOVEABLE, 4096);
    std::memset(GlobalLock(scratch), 0xEE, 4096);
    GlobalUnlock(scratch);
    GlobalFree(scratch);

    // Without GMEM_ZEROINIT the bytes from 4 on would be undefined. The old handle is not used
    // again after this call, since a resize may return another one.
    HGLOBAL grown = GlobalReAlloc(block, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(grown, nullptr);
    EXPECT_GE(GlobalSize(grown), 4096u);
    const auto *p = static_cast<const uint8_t *>(GlobalLock(grown));
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    for (int i = 4; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
    GlobalUnlock(grown);
    GlobalFree(grown);
}

TEST_F(MemoryTest, FailureHookFailsExactlyTheNthAllocation) {
    // The argument is the number of allocations that still succeed: with 1, the GlobalAlloc passes
    // and the GlobalReAlloc fails. The hook then disarms itself, so the third call works.
    PlatformFailAllocationAfter(1);
    EXPECT_TRUE(PlatformFailurePending());
    HGLOBAL first = GlobalAlloc(GHND, 8);
    EXPECT_NE(first, nullptr);
    HGLOBAL resized = GlobalReAlloc(first, 16, GMEM_MOVEABLE);
    EXPECT_EQ(resized, nullptr);  // the second call fails; the block stays valid
    EXPECT_FALSE(PlatformFailurePending());
    EXPECT_EQ(GlobalSize(first), 8u);
    HGLOBAL third = GlobalAlloc(GHND, 8);
    EXPECT_NE(third, nullptr);
    GlobalFree(first);
    GlobalFree(third);
}

// A borrowed block is unlocked when the guard ends and stays; a fresh one is freed unless kept.
TEST_F(MemoryTest, LockedBlockUnlocksWhatItBorrowsAndFreesWhatItWasNotToldToKeep) {
    const long before = PlatformLiveBlocks();
    HGLOBAL borrowed = GlobalAlloc(GHND, 8);
    {
        const LockedBlock guard(borrowed);
        ASSERT_TRUE(guard);
        guard.as<uint8_t>()[0] = 7;
    }
    ASSERT_NE(GlobalLock(borrowed), nullptr);
    // This lock raises the count from 0 to 1, so the unlock returns false. Had the guard kept its
    // lock, the count would go from 2 to 1 and the unlock would return true.
    EXPECT_FALSE(GlobalUnlock(borrowed)) << "the guard's lock was given back";
    EXPECT_EQ(static_cast<uint8_t *>(GlobalLock(borrowed))[0], 7);
    GlobalUnlock(borrowed);
    { const LockedBlock dropped = LockedBlock::Fresh(GlobalAlloc(GHND, 8)); }
    EXPECT_EQ(PlatformLiveBlocks(), before + 1) << "a fresh block not kept is freed";
    HGLOBAL kept = nullptr;
    {
        LockedBlock fresh = LockedBlock::Fresh(GlobalAlloc(GHND, 8));
        ASSERT_TRUE(fresh);
        // Keep hands the block over to the caller, who must free it; the guard's end then leaves
        // it alone.
        kept = fresh.Keep();
    }
    ASSERT_NE(GlobalLock(kept), nullptr);
    EXPECT_FALSE(GlobalUnlock(kept)) << "kept unlocked";
    const LockedBlock nothing = LockedBlock::Fresh(nullptr);
    EXPECT_FALSE(nothing);
    GlobalFree(kept);
    GlobalFree(borrowed);
    EXPECT_EQ(PlatformLiveBlocks(), before);
}

// Threads allocating at once: the hook still fails exactly one allocation, the one it names,
// so a failure test on several workers fails no other.
TEST_F(MemoryTest, FailureHookFailsOneAllocationAmongThreads) {
    const int threads = 8, each = 4000;
    // Counted from 0 among 8 * 4000 = 32000 allocations: the first, the second, number 16000 in
    // the middle, and 31999, the very last.
    for (const long named : {0L, 1L, threads * each / 2L, threads * each - 1L}) {
        SCOPED_TRACE(named);
        PlatformFailAllocationAfter(named);
        std::atomic<int> failed{0};
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back([&] {
                for (int i = 0; i < each; ++i) {
                    HGLOBAL block = GlobalAlloc(GHND, 8);
                    if (block)
                        GlobalFree(block);
                    else
                        ++failed;
                }
            });
        for (std::thread &thread : running) thread.join();
        EXPECT_EQ(failed.load(), 1);
        EXPECT_FALSE(PlatformFailurePending());
        // A negative count switches the hook off, so nothing armed carries over to the next round.
        PlatformFailAllocationAfter(-1);
    }
}

}  // namespace
