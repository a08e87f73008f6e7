/*
 * Tests a filter that scatters pixels at random and one that shifts them along a sine wave. The
 * first is made repeatable by replacing its clock: the fixture installs a fixed time, which seeds
 * the generator, so a test can replay the draws and predict the image. The second is checked
 * through its parts, the centre and the mix of four colours, and then through pixels whose offset
 * can be worked out by hand. Its amplitude, phase and energy are whole numbers in hundredths.
 */
#include "effects/water_drops_ripple.h"

#include <cstdlib>

#include "effects/effect.h"
#include "tests/effects/effect_test_support.h"

namespace {

int64_t g_fixedSeconds = 1700000000;
int64_t FixedClock() { return g_fixedSeconds; }

class WaterDrops : public LeakCheck {
protected:
    void SetUp() override {
        LeakCheck::SetUp();
        SetWaterDropsClock(FixedClock);
    }
    void TearDown() override {
        SetWaterDropsClock(nullptr);
        LeakCheck::TearDown();
    }
};

class Ripple : public LeakCheck {};

TEST_F(WaterDrops, OffsetsComeFromTheGeneratorSeededWithTheSeconds) {
    for (int32_t radius : {5, 12}) {
        HGLOBAL source = MakeRandomDib24(9, 7, 40);
        HGLOBAL result = WaterDropsKernel(source, radius);
        ASSERT_NE(result, nullptr);
        // Two draws per pixel, rows from the top; offsets leaving the frame keep the pixel.
        std::srand((unsigned)g_fixedSeconds);
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 9; ++x) {
                // dx is drawn before dy, as the declarators of one declaration are evaluated in
                // order. Radius 5 gives offsets from -2 to 2, radius 12 from -6 to 5. Reseeding
                // waits until the kernel has finished, so that draws made by it cannot shift this
                // sequence.
                const int32_t dx = std::rand() % radius - radius / 2, dy = std::rand() % radius - radius / 2;
                // One offset that leaves the frame cancels both: at (0, 0) with dx = -1 and dy = 2
                // the pixel keeps its own colour and does not take that of (0, 2).
                const bool inside = x + dx >= 0 && x + dx < 9 && y + dy >= 0 && y + dy < 7;
                EXPECT_EQ(PixelAt(result, x, y), inside ? PixelAt(source, x + dx, y + dy) : PixelAt(source, x, y))
                    << x << "," << y << " radius " << radius;
            }
        GlobalFree(result);
        GlobalFree(source);
    }
}

TEST_F(WaterDrops, SameSecondSamePatternAndUniformFramesUnchanged) {
    HGLOBAL source = MakeRandomDib24(20, 20, 41);
    HGLOBAL first = WaterDropsKernel(source, 5);
    HGLOBAL second = WaterDropsKernel(source, 5);
    EXPECT_TRUE(BlocksEqual(first, second));
    // The next second is another seed. The time is put back right after the call, because the
    // fixture does not reset it between tests.
    g_fixedSeconds += 1;
    HGLOBAL later = WaterDropsKernel(source, 5);
    g_fixedSeconds -= 1;
    EXPECT_FALSE(BlocksEqual(first, later));
    GlobalFree(first);
    GlobalFree(second);
    GlobalFree(later);
    GlobalFree(source);
    HGLOBAL uniform = SolidDib24(15, 11, RGB(9, 99, 199));
    HGLOBAL result = WaterDropsKernel(uniform, 12);
    EXPECT_TRUE(BlocksEqual(result, uniform));
    // Offsets are remainders by the radius, which 0 does not allow; the kernel answers with null,
    // so there is nothing to free.
    EXPECT_EQ(WaterDropsKernel(uniform, 0), nullptr);
    GlobalFree(result);
    GlobalFree(uniform);
}

TEST_F(WaterDrops, FormsEntryAndAllocationFailure) {
    for (int32_t radius : {3, 5, 12})
        ExpectFormsAgree([&](HGLOBAL source, KernelForm form) { return WaterDropsKernel(source, radius, form); });
    ExpectEntryCallsKernel(WaterDropsEffect, {9}, [](HGLOBAL s) { return WaterDropsKernel(s, 9); },
                           [](HGLOBAL s) { return WaterDropsKernel(s, 8); });
    ExpectAllocationFailuresReturnNull([](HGLOBAL s, KernelForm form) { return WaterDropsKernel(s, 5, form); });
}

TEST_F(Ripple, Centre) {
    // 100 means the middle of the frame, while 0 and 200 lie half a frame size beyond its edges:
    // 100 * (0 - 100) / 100 + 50 = -50.
    EXPECT_EQ(RippleCentre(100, 0), -50.0);
    EXPECT_EQ(RippleCentre(100, 100), 50.0);
    EXPECT_EQ(RippleCentre(100, 200), 150.0);
    EXPECT_EQ(RippleCentre(99, 1), -48.5);  // -9801 / 100 = -98 toward zero, + 49.5
}

TEST_F(Ripple, BilinearMixWeighsEachByte) {
    const uint32_t c00 = RGB(10, 20, 30), c10 = RGB(21, 40, 255);
    EXPECT_EQ(BilinearMix(0, 0, c00, 0x123456, 0x654321, 0xABCDEF), c00) << "fx = fy = 0 uses c00 alone";
    // fx weighs the second colour and, in the next line, fy the third. Results are cut, not
    // rounded: (10 + 21) / 2 = 15.5 gives 15.
    EXPECT_EQ(BilinearMix(0.5f, 0, c00, c10, 0, 0), RGB(15, 30, 142));
    EXPECT_EQ(BilinearMix(0, 0.5f, c00, 0, c10, 0), RGB(15, 30, 142));
    EXPECT_EQ(BilinearMix(0.5f, 0.5f, 0xFF000000u, 0, 0, 0), 0x3F000000u) << "the fourth byte is mixed too";
}

TEST_F(Ripple, PixelAtTheCentreMovesBySinPhaseTimesAmplitude) {
    // 20 x 20: the centre is (10, 10), d = 0 there. A 2 x 2 block at (11..12, 11..12).
    HGLOBAL source = MakeDib24(20, 20, [](int32_t x, int32_t y) {
        return x >= 11 && x <= 12 && y >= 11 && y <= 12 ? RGB(200, 100, 50) : 0u;
    });
    // With d = 0 the wavelength plays no part, and the phase alone sets the sine. Energy counts
    // only with dissipate: 150 at energy 15 still means the full 1.5 pixels.
    auto centrePixel = [&](int32_t amplitude, int32_t phase, int32_t energy, bool dissipate) {
        HGLOBAL result = RippleKernel(source, 100, 100, amplitude, 1200, phase, energy, dissipate);
        const uint32_t value = (uint32_t)PixelAt(result, 10, 10);
        GlobalFree(result);
        return value;
    };
    EXPECT_EQ(centrePixel(2500, 0, 15, false), 0u) << "phase 0: no offset";
    // sin(1.57) x 1.5 = 1.4999996: mostly (11.5, 11.5) inside the block.
    const uint32_t moved = centrePixel(150, 157, 15, false);
    // Four equal pixels are mixed here, but cutting the result may turn 200 into 199.
    EXPECT_GE(GetRValue(moved), 199);
    EXPECT_LE(GetRValue(moved), 200);
    // With Dissipate at the centre the factor is 1 - 0 times Energy: 3 x 0.5 = 1.5 again.
    EXPECT_EQ(centrePixel(300, 157, 50, true), moved);
    GlobalFree(source);
}

TEST_F(Ripple, SmallAmplitudeOnlyBlursNeighbours) {
    HGLOBAL source = MakeDib24(30, 30, [](int32_t x, int32_t y) { return x == 10 && y == 10 ? 0xFFFFFFu : 0u; });
    HGLOBAL result = RippleKernel(source, 100, 100, 70, 1200, 180, 15, false);
    int32_t lit = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            // Amplitude 70 is 0.7 pixels, so a sample lies less than one pixel away in both
            // directions and its mix reads no further than the direct neighbours.
            const bool neighbour = std::abs(x - 10) <= 1 && std::abs(y - 10) <= 1;
            if (!neighbour) {
                EXPECT_EQ(PixelAt(result, x, y), 0) << x << "," << y;
            }
            lit += PixelAt(result, x, y) != 0;
        }
    EXPECT_GT(lit, 1) << "the bright pixel spreads";
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(Ripple, EdgesArePinnedAndUniformFramesStayNearlyUniform) {
    const uint32_t colour = RGB(255, 128, 3);
    HGLOBAL source = SolidDib24(40, 25, colour);
    // The columns are centre x, centre y, amplitude, wavelength, phase, energy and dissipate.
    // Amplitude 8000 is 80 pixels, more than the 40 x 25 frame spans, so positions far outside
    // have to be pulled to the edge for the colour to survive.
    const int32_t settings[][7] = {{0, 0, 8000, 400, 90, 100, 0}, {200, 200, 2500, 1200, 180, 15, 1}, {100, 100, 70, 5000, 360, 1, 0}};
    for (const auto &s : settings) {
        HGLOBAL result = RippleKernel(source, s[0], s[1], s[2], s[3], s[4], s[5], s[6] == 1);
        for (int32_t y = 0; y < 25; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                ASSERT_TRUE(EqualOrOneLower(colour, (uint32_t)PixelAt(result, x, y))) << x << "," << y;
            }
        GlobalFree(result);
    }
    GlobalFree(source);
}

TEST_F(Ripple, FormsAgree) {
    const int32_t settings[][7] = {{100, 100, 2500, 1200, 180, 15, 1}, {0, 200, 8000, 400, 0, 100, 0},
                                   {200, 0, 70, 5000, 360, 1, 1}, {37, 150, 3000, 777, 45, 60, 0}};
    for (const auto &s : settings)
        ExpectFormsAgree([&](HGLOBAL source, KernelForm form) {
            return RippleKernel(source, s[0], s[1], s[2], s[3], s[4], s[5], s[6] == 1, form);
        });
}

TEST_F(Ripple, EntryPassesValuesInKernelOrder) {
    // Amplitude, CenterX, CenterY, Dissipate, Energy, Phase, Wavelength.
    ExpectEntryCallsKernel(RippleEffect, {3000, 60, 140, 1, 40, 100, 800},
                           [](HGLOBAL s) { return RippleKernel(s, 60, 140, 3000, 800, 100, 40, true); },
                           [](HGLOBAL s) { return RippleKernel(s, 140, 60, 3000, 800, 100, 40, true); });
    // The last call swaps phase and wavelength, where the pair above swaps the centre's
    // coordinates, so either mix-up can be told from the right order.
    ExpectEntryCallsKernel(RippleEffect, {3000, 60, 140, 0, 40, 100, 800},
                           [](HGLOBAL s) { return RippleKernel(s, 60, 140, 3000, 800, 100, 40, false); },
                           [](HGLOBAL s) { return RippleKernel(s, 60, 140, 3000, 100, 800, 40, false); });
    ExpectAllocationFailuresReturnNull(
        [](HGLOBAL s, KernelForm form) { return RippleKernel(s, 100, 100, 2500, 1200, 180, 15, true, form); });
}

}  // namespace
