/*
 * Tests two blurs that average samples along a path through the pixel: an arc around the frame's
 * centre, and a line towards the centre and past it. The centre pixel stays put under both, which
 * gives a check without a reference image. The first blur reads pixels it has already written, so
 * one small frame is compared with fixed numbers; the second is traced by hand on a single row.
 * Other tests compare the two kernel forms and check how the entries hand their values to the
 * kernels.
 */
#include "effects/radial_zoom_blur.h"

#include "effects/effect.h"
#include "effects/effect_framework.h"
#include "tests/effects/effect_test_support.h"

namespace {

class RadialBlur : public LeakCheck {};
class ZoomBlur : public LeakCheck {};

TEST_F(RadialBlur, SampleCount) {
    // R is half the diagonal, sqrt(100 * 100 + 100 * 100), and a is the angle in radians. The
    // three counts fit 4 * a * sqrt(R) + 2 cut to a whole number: 6.15 gives 6 here and 8.98 gives
    // 8 in the next line.
    EXPECT_EQ(RadialBlurSamples(200, 200, 5), 6);  // R = 141.42, a = 0.0873
    EXPECT_EQ(RadialBlurSamples(640, 480, 5), 8);
    EXPECT_EQ(RadialBlurSamples(1, 1, 1), 2);
}

TEST_F(RadialBlur, ReadsTheResultWhileWritingIt) {
    // Worked out independently for a 6 x 4 frame at 45 degrees and the mid-grey background;
    // sampling the source instead changes 10 of these pixels.
    const uint32_t expected[] = {0x05120D, 0x06142F, 0x060F56, 0x050B79, 0x0C149B, 0x2029B1, 0x05410F, 0x114936,
                                 0x1B4257, 0x26457F, 0x3148A7, 0x4454C9, 0x057910, 0x1B7D38, 0x317E5E, 0x478186,
                                 0x5D84AE, 0x7589D4, 0x279431, 0x2F9E45, 0x47BA65, 0x68BD8D, 0x89C0B5, 0x94A8CD};
    HGLOBAL source = MakeDib24(6, 4, [](int32_t x, int32_t y) {
        return (uint32_t)((x * 40 + y * 7) & 255) | (uint32_t)((y * 60 + x * 3) & 255) << 8 |
               (uint32_t)((x * y * 11 + 5) & 255) << 16;
    });
    // Since earlier results feed later pixels, the visiting order is part of the outcome, and both
    // forms have to agree on it.
    for (KernelForm form : {KernelForm::Fast, KernelForm::Plain}) {
        HGLOBAL result = RadialBlurWithBackground(source, 45, 0x7F7F7F, form);
        ASSERT_NE(result, nullptr);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x) EXPECT_EQ((uint32_t)PixelAt(result, x, y), expected[y * 6 + x]) << x << "," << y;
        GlobalFree(result);
    }
    GlobalFree(source);
}

TEST_F(RadialBlur, CentrePixelKeepsItsColour) {
    HGLOBAL source = MakeRandomDib24(200, 200, 21);
    HGLOBAL result = RadialBlurWithBackground(source, 5, 0x7F7F7F);
    EXPECT_EQ(PixelAt(result, 100, 100), PixelAt(source, 100, 100));
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(RadialBlur, BackgroundMixesInNearTheCorners) {
    // A corner lies 141 pixels from the centre but a side only 100, so an arc through a corner
    // leaves the frame and picks up white.
    HGLOBAL black = SolidDib24(200, 200, 0);
    HGLOBAL result = RadialBlurWithBackground(black, 45, 0xFFFFFF);
    EXPECT_GT(PixelAt(result, 0, 0), 0);
    EXPECT_GT(PixelAt(result, 199, 199), 0);
    EXPECT_EQ(PixelAt(result, 100, 100), 0);
    GlobalFree(result);
    HGLOBAL same = RadialBlurWithBackground(black, 45, 0);
    EXPECT_TRUE(BlocksEqual(same, black));
    GlobalFree(same);
    // Without a background set, the public kernel uses mid grey.
    HGLOBAL grey = RadialBlurKernel(black, 45);
    HGLOBAL expected = RadialBlurWithBackground(black, 45, 0x7F7F7F);
    EXPECT_TRUE(BlocksEqual(grey, expected));
    GlobalFree(grey);
    GlobalFree(expected);
    GlobalFree(black);
}

TEST_F(RadialBlur, FormsAgree) {
    for (int32_t angle : {1, 5, 45})
        ExpectFormsAgree([&](HGLOBAL source, KernelForm form) { return RadialBlurWithBackground(source, angle, 0x123456, form); });
}

TEST_F(RadialBlur, EntryAndAllocationFailure) {
    ExpectEntryCallsKernel(RadialBlurEffect, {12}, [](HGLOBAL s) { return RadialBlurKernel(s, 12); },
                           [](HGLOBAL s) { return RadialBlurKernel(s, 13); });
    ExpectAllocationFailuresReturnNull(
        [](HGLOBAL s, KernelForm form) { return RadialBlurWithBackground(s, 5, 0x7F7F7F, form); });
}

TEST_F(ZoomBlur, CentrePixelAndTinyFrames) {
    HGLOBAL source = MakeRandomDib24(41, 30, 8);
    HGLOBAL result = ZoomBlurKernel(source, 240, 8);
    EXPECT_EQ(PixelAt(result, 20, 15), PixelAt(source, 20, 15));
    EXPECT_FALSE(BlocksEqual(result, source));
    GlobalFree(result);
    GlobalFree(source);
    for (KernelForm form : {KernelForm::Fast, KernelForm::Plain}) {
        HGLOBAL one = MakeRandomDib24(1, 1, 3);
        // The only pixel is also the centre, so samples scaled about it fall back on it, however
        // large the displacement and the number of cycles.
        HGLOBAL zoomed = ZoomBlurKernel(one, 1000, 40, form);
        EXPECT_TRUE(BlocksEqual(zoomed, one));
        GlobalFree(zoomed);
        GlobalFree(one);
    }
}

TEST_F(ZoomBlur, MirroredSamplesTruncateTowardZeroAndStopOutsideTheFrame) {
    // 5 x 1, red = 50 x column; Radius 1000: scale = 1 - i / 10, centre column 2. From column
    // 4 the samples are 4, then 3 (i = 1..5), 2 (6..10), 1 (11..15) and 0 (16..24, where
    // -0.2 to -0.8 truncate to 0); i = 25 gives -1 and ends the line: 1700 / 25 = 68.
    HGLOBAL source = MakeDib24(5, 1, [](int32_t x, int32_t) { return RGB(50 * x, 0, 0); });
    for (KernelForm form : {KernelForm::Fast, KernelForm::Plain}) {
        HGLOBAL result = ZoomBlurKernel(source, 1000, 40, form);
        // Rounding down instead would turn -0.2 into -1 and end the line at i = 21, giving 1700 /
        // 21 = 80. The sum is divided by the 25 samples taken, not by the 40 cycles asked for.
        EXPECT_EQ(PixelAt(result, 4, 0), RGB(68, 0, 0));
        EXPECT_EQ(PixelAt(result, 2, 0), RGB(100, 0, 0)) << "the centre averages itself";
        GlobalFree(result);
    }
    GlobalFree(source);
}

TEST_F(ZoomBlur, NoCyclesCopiesTheFrame) {
    HGLOBAL source = MakeRandomDib24(17, 9, 6);
    for (KernelForm form : {KernelForm::Fast, KernelForm::Plain}) {
        // Zero cycles is valid input: the result is still a handle of its own that has to be
        // freed, not the source handed back.
        HGLOBAL result = ZoomBlurKernel(source, 240, 0, form);
        EXPECT_TRUE(BlocksEqual(result, source));
        GlobalFree(result);
    }
    GlobalFree(source);
}

TEST_F(ZoomBlur, FormsAgree) {
    const int32_t settings[][2] = {{240, 8}, {1000, 40}, {100, 4}, {555, 1}};
    for (const auto &s : settings)
        ExpectFormsAgree([&](HGLOBAL source, KernelForm form) { return ZoomBlurKernel(source, s[0], s[1], form); });
}

TEST_F(ZoomBlur, EntryPassesDisplacementThenCycles) {
    // The entry takes the cycles first, the kernel the displacement. The last call has the two
    // swapped, so that a mix-up can be told from the right order.
    ExpectEntryCallsKernel(ZoomBlurEffect, {10, 500},  // Cycles, Displacement
                           [](HGLOBAL s) { return ZoomBlurKernel(s, 500, 10); },
                           [](HGLOBAL s) { return ZoomBlurKernel(s, 10, 500); });
    ExpectAllocationFailuresReturnNull([](HGLOBAL s, KernelForm form) { return ZoomBlurKernel(s, 240, 8, form); });
}

}  // namespace
