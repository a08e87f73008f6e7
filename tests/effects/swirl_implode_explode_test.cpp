/*
 * Tests distortions that work backwards: a pixel inside an ellipse is given a source position and
 * sampled there, while one outside is copied. The sampler comes first, because its half-pixel
 * shift shows in the later expectations: even a pixel that does not move comes out as the mean of
 * four. Positions beyond the frame mix in a fallback colour. Implode and explode share one kernel
 * and differ in the sign of its amount.
 */
#include "effects/swirl_implode_explode.h"

#include <cmath>

#include "effects/effect.h"
#include "effects/effect_framework.h"
#include "tests/effects/effect_test_support.h"

namespace {

class SwirlImplodeExplodeTest : public LeakCheck {};

COLORREF SampleAt(HGLOBAL dib, double x, double y, COLORREF fallback) {
    const void *p = GlobalLock(dib);
    const COLORREF c = SampleBilinear(p, x, y, fallback);
    GlobalUnlock(dib);
    return c;
}

// The rounded mean of pixel (x, y), its right, lower and lower-right neighbours.
uint32_t MeanOfFour(HGLOBAL dib, int32_t x, int32_t y) {
    // Column x + 1 and row y + 1 must still lie in the frame. Halves are rounded up: a sum of 10
    // gives trunc(2.5 + 0.5) = 3.
    uint32_t mean = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t sum = Channel((uint32_t)PixelAt(dib, x, y), c) + Channel((uint32_t)PixelAt(dib, x + 1, y), c) +
                             Channel((uint32_t)PixelAt(dib, x, y + 1), c) + Channel((uint32_t)PixelAt(dib, x + 1, y + 1), c);
        mean |= (uint32_t)std::trunc(sum / 4.0 + 0.5) << (8 * c);
    }
    return mean;
}

TEST_F(SwirlImplodeExplodeTest, SampleBilinearShiftsHalfAPixelAndFallsBackOutside) {
    HGLOBAL source = MakeRandomDib24(5, 4, 11);
    // The sampler adds 0.5 to both coordinates, so (2, 1) becomes (2.5, 1.5) and four pixels weigh
    // a quarter each.
    EXPECT_EQ(SampleAt(source, 2, 1, 0x123456), MeanOfFour(source, 2, 1));
    EXPECT_EQ(SampleAt(source, -1.6, 1, 0x123456), 0x123456u);
    EXPECT_EQ(SampleAt(source, 2, 3.6, 0x123456), 0x123456u);
    GlobalFree(source);
    // x = -0.7: px = -0.2, so the fallback weighs 0.2 and column 0 weighs 0.8; y = -0.5 reads row 0 alone.
    source = MakeDib24(3, 2, [](int32_t x, int32_t) { return x == 0 ? Grey(200) : Grey(10); });
    EXPECT_EQ(SampleAt(source, -0.7, -0.5, Grey(50)), Grey((uint32_t)std::trunc(0.2 * 50 + 0.8 * 200 + 0.5)));
    // 2.0 becomes 2.5, half in column 2 and half outside: 0.5 * 10 + 0.5 * 50 = 30.
    EXPECT_EQ(SampleAt(source, 2.0, -0.5, Grey(50)), Grey(30));  // column 2 with the fallback beyond
    GlobalFree(source);
}

TEST_F(SwirlImplodeExplodeTest, SwirlAtAngleZeroAveragesFourAndCopiesTheCorners) {
    HGLOBAL source = MakeRandomDib24(24, 16, 3);
    // Position 1440 stands for no turn; smaller and larger positions turn in opposite directions.
    HGLOBAL result = SwirlKernelWithFallback(source, 1440, 0x000000);
    // cx = 12, cy = 8, r = 12, sy = 1.5.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            const double dx = x - 12.0, dy = (y - 8.0) * 1.5;
            // The edge counts as outside: at (0, 8) the sum is exactly 144, so the pixel is copied
            // and not averaged.
            if (dx * dx + dy * dy >= 144) {
                EXPECT_EQ(PixelAt(result, x, y), PixelAt(source, x, y)) << x << "," << y;
            } else if (x < 23 && y < 15) {
                // The last column and row are left out, since their samples reach beyond the frame
                // and take in the fallback.
                EXPECT_EQ((uint32_t)PixelAt(result, x, y), MeanOfFour(source, x, y)) << x << "," << y;
            }
        }
    EXPECT_EQ(PixelAt(result, 0, 0), PixelAt(source, 0, 0));
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(SwirlImplodeExplodeTest, PositiveAnglesTurnCounterClockwiseOnScreen) {
    // A bright block right of the centre: the positive angle lifts it above the centre row.
    HGLOBAL source = MakeDib24(41, 41, [](int32_t x, int32_t y) {
        return x >= 24 && x <= 26 && y >= 19 && y <= 21 ? 0xFFFFFFu : 0u;
    });
    for (int32_t position : {1440 + 90, 1440 - 90}) {
        HGLOBAL result = SwirlKernelWithFallback(source, position, 0);
        int64_t above = 0, below = 0;
        // Unturned, the half-pixel shift would spread the block over rows 18 to 21 with weights
        // 0.5, 1, 1 and 0.5, an even split at row 20. The factor 2 in the checks can therefore be
        // met only by a real turn.
        for (int32_t y = 0; y < 41; ++y)
            for (int32_t x = 0; x < 41; ++x) (y < 20 ? above : below) += Channel((uint32_t)PixelAt(result, x, y), 0);
        if (position > 1440)
            EXPECT_GT(above, 2 * below);
        else
            EXPECT_GT(below, 2 * above);
        GlobalFree(result);
    }
    GlobalFree(source);
}

TEST_F(SwirlImplodeExplodeTest, ImplodeChangesOnlyTheEllipseAroundItsCentre) {
    // Centre column at 10% of a landscape picture: r = 10 across, 5 up and down.
    HGLOBAL source = MakeRandomDib24(100, 50, 5);
    HGLOBAL result = PinchKernelWithFallback(source, 0.5, 10, 50, 0);
    int32_t changed = 0;
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            const double dx = x - 10.0, dy = (y - 25.0) * 2;
            const bool inside = dx * dx + dy * dy < 100;
            // This works one way only: a pixel inside may keep its colour by chance, so the inside
            // is covered by the count. The ellipse holds about 3.14 * 10 * 5 = 157 pixels, of
            // which more than 100 must change.
            if (PixelAt(result, x, y) != PixelAt(source, x, y)) {
                ++changed;
                EXPECT_TRUE(inside) << x << "," << y;
            }
        }
    EXPECT_GT(changed, 100);
    // The exact centre samples itself (half a pixel shifted: the mean of four).
    EXPECT_EQ((uint32_t)PixelAt(result, 10, 25), MeanOfFour(source, 10, 25));
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(SwirlImplodeExplodeTest, ExplodeIsImplodeWithTheStrengthNegated) {
    HGLOBAL source = MakeRandomDib24(30, 40, 8);
    // The kernels take a percentage and the shared one a fraction: 70 becomes -0.7 here and 0.7 in
    // the next line.
    EXPECT_TRUE(SameResult(ExplodeKernel(source, 70, 40, 60), PinchKernelWithFallback(source, -0.7, 40, 60, EffectBackgroundColor())));
    EXPECT_TRUE(SameResult(ImplodeKernel(source, 70, 40, 60), PinchKernelWithFallback(source, 0.7, 40, 60, EffectBackgroundColor())));
    const int32_t values[] = {70, 40, 60};
    EXPECT_TRUE(SameResult(ExplodeEffect.apply(source, values), ExplodeKernel(source, 70, 40, 60)));
    EXPECT_TRUE(SameResult(ImplodeEffect.apply(source, values), ImplodeKernel(source, 70, 40, 60)));
    const int32_t angle[] = {1485};
    EXPECT_TRUE(SameResult(SwirlEffect.apply(source, angle), SwirlKernel(source, 1485)));
    GlobalFree(source);
}

TEST_F(SwirlImplodeExplodeTest, FastFormsMatchPlain) {
    for (auto size : {std::pair<int32_t, int32_t>{64, 48}, {33, 47}, {25, 25}, {1, 7}, {40, 3}}) {
        HGLOBAL source = MakeRandomDib24(size.first, size.second, (uint32_t)size.first);
        // 0 and 2880 lie equally far on either side of 1440, the position without a turn.
        for (int32_t position : {0, 1440, 1485, 2000, 2880})
            EXPECT_TRUE(SameResult(SwirlKernelWithFallback(source, position, 0x405060),
                                   SwirlKernelWithFallback(source, position, 0x405060, KernelForm::Plain)))
                << size.first << "x" << size.second << " swirl " << position;
        for (double amount : {0.01, 0.5, 1.0, -0.5, -1.0})
            for (auto centre : {std::pair<int32_t, int32_t>{50, 50}, {10, 90}, {33, 67}, {90, 10}})
                EXPECT_TRUE(SameResult(PinchKernelWithFallback(source, amount, centre.first, centre.second, 0x405060),
                                       PinchKernelWithFallback(source, amount, centre.first, centre.second, 0x405060,
                                                               KernelForm::Plain)))
                    << size.first << "x" << size.second << " " << amount << " " << centre.first << "," << centre.second;
        GlobalFree(source);
    }
}

TEST_F(SwirlImplodeExplodeTest, AllocationFailureReturnsNullLeavingNothing) {
    HGLOBAL source = MakeRandomDib24(12, 10, 2);
    AllocationFailureSweep([&] { return MakesImage([&] { return SwirlKernel(source, 1485); }); });
    AllocationFailureSweep([&] { return MakesImage([&] { return ImplodeKernel(source, 50, 50, 50); }); });
    AllocationFailureSweep([&] { return MakesImage([&] { return ExplodeKernel(source, 50, 50, 50); }); });
    GlobalFree(source);
}

}  // namespace
