/*
 * Checks the bump and neon kernels on small 24-bit pictures. Flat pictures and simple edges have
 * results that can be worked out by hand; random ones compare each kernel's default form with its
 * plain form and with the effect's apply entry. The last test also makes allocations fail.
 */
#include "effects/bump_neon.h"

#include "effects/effect.h"
#include "tests/effects/effect_test_support.h"

namespace {

class BumpNeonTest : public LeakCheck {};

TEST_F(BumpNeonTest, UniformPicturesAndSinglePixels) {
    for (auto size : {std::pair<int32_t, int32_t>{6, 4}, {1, 1}}) {
        HGLOBAL source = MakeDib24(size.first, size.second, [](int32_t, int32_t) { return 0x4080C0u; });
        HGLOBAL bump = BumpKernel(source), neon = NeonKernel(source);
        // Bump's weights, -3 and 4, add up to 1, so a flat colour comes back unchanged.
        EXPECT_TRUE(BlocksEqual(bump, source));
        for (int32_t y = 0; y < size.second; ++y)
            for (int32_t x = 0; x < size.first; ++x) EXPECT_EQ(PixelAt(neon, x, y), 0);
        GlobalFree(bump);
        GlobalFree(neon);
        GlobalFree(source);
    }
}

TEST_F(BumpNeonTest, NeonVerticalEdgeSaturatesBothSides) {
    HGLOBAL source = MakeDib24(10, 6, [](int32_t x, int32_t) { return x < 5 ? 0u : 0xFFFFFFu; });
    HGLOBAL neon = NeonKernel(source);
    // The step lies between columns 4 and 5, and only these two light up. The picture's own
    // borders must stay black.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ((uint32_t)PixelAt(neon, x, y), (x == 4 || x == 5) ? 0xFFFFFFu : 0u) << x << "," << y;
    GlobalFree(neon);
    GlobalFree(source);
}

TEST_F(BumpNeonTest, BumpDarkensWhenUpperLeftIsBrighter) {
    // Bright above and left of the diagonal, dark below and right.
    HGLOBAL source = MakeDib24(6, 6, [](int32_t x, int32_t y) { return x + y < 6 ? Grey(200) : Grey(50); });
    HGLOBAL bump = BumpKernel(source);
    // (3, 3) is dark, since 3 + 3 is not below 6, but its left, upper and upper-left neighbours
    // are bright: -600 + 200 = -400, clamped to 0.
    EXPECT_EQ((uint32_t)PixelAt(bump, 3, 3), 0u);  // -3 * 200 + 4 * 50 -> 0
    EXPECT_EQ((uint32_t)PixelAt(bump, 0, 0), Grey(200));
    GlobalFree(bump);
    GlobalFree(source);
    source = MakeDib24(6, 6, [](int32_t x, int32_t y) { return x + y < 6 ? Grey(50) : Grey(200); });
    bump = BumpKernel(source);
    // -150 + 800 = 650, clamped to 255.
    EXPECT_EQ((uint32_t)PixelAt(bump, 3, 3), Grey(255));  // -3 * 50 + 4 * 200
    EXPECT_EQ((uint32_t)PixelAt(bump, 1, 1), Grey(50));   // flat
    GlobalFree(bump);
    GlobalFree(source);
}

TEST_F(BumpNeonTest, FastFormsMatchPlain) {
    // Three sizes are only one or two pixels wide or high; 19 x 13 has rows of 57 bytes, padded to
    // 60.
    for (auto size : {std::pair<int32_t, int32_t>{1, 5}, {2, 2}, {5, 1}, {19, 13}}) {
        HGLOBAL source = MakeRandomDib24(size.first, size.second, (uint32_t)size.first * 7);
        EXPECT_TRUE(SameResult(BumpKernel(source), BumpKernel(source, KernelForm::Plain)));
        EXPECT_TRUE(SameResult(NeonKernel(source), NeonKernel(source, KernelForm::Plain)));
        GlobalFree(source);
    }
}

TEST_F(BumpNeonTest, EntriesAndAllocationFailure) {
    HGLOBAL source = MakeRandomDib24(8, 8, 1);
    EXPECT_TRUE(SameResult(BumpEffect.apply(source, nullptr), BumpKernel(source)));
    EXPECT_TRUE(SameResult(NeonEffect.apply(source, nullptr), NeonKernel(source)));
    AllocationFailureSweep([&] { return MakesImage([&] { return BumpKernel(source); }); });
    AllocationFailureSweep([&] { return MakesImage([&] { return NeonKernel(source); }); });
    GlobalFree(source);
}

}  // namespace
