/*
 * Tests a filter that tints alternate bands of rows and one that inverts dark channels. In both, a
 * pixel's new value follows from its own colour and, for the bands, its row, so the expected
 * values are worked out right beside the result. The tint is either given directly or taken from
 * the background settings, which one test changes and puts back. Results compared through
 * SameResult are freed there, the others by the tests.
 */
#include "effects/raster_solarize.h"

#include "effects/effect.h"
#include "settings/settings.h"
#include "tests/effects/effect_test_support.h"

namespace {

class RasterSolarizeTest : public LeakCheck {};

TEST_F(RasterSolarizeTest, RasterChangesBandsOfSizeRowsCutAtTheBottom) {
    struct Case {
        int32_t size, height;
        std::vector<int32_t> changed;
    } cases[] = {
        {1, 7, {0, 2, 4, 6}},
        {3, 14, {0, 1, 2, 6, 7, 8, 12, 13}},
        {8, 5, {0, 1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        // 10 * y + x differs for all pixels, as x stays below 5, and reaches at most 134, so a row
        // taken from the wrong place would show.
        HGLOBAL source = MakeDib24(5, c.height, [](int32_t x, int32_t y) { return Grey(10 * y + x); });
        // Density 255 replaces the pixel fully with the tint. Row y is tinted when y / size is
        // even: for size 3, rows 12 and 13 belong to band 4, which the frame's end cuts from three
        // rows to two.
        HGLOBAL result = RasterKernelWithTint(source, 255, c.size, 0x102030);
        ASSERT_TRUE(result);
        for (int32_t y = 0; y < c.height; ++y) {
            const bool banded = std::find(c.changed.begin(), c.changed.end(), y) != c.changed.end();
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ((uint32_t)PixelAt(result, x, y), banded ? 0x102030u : Grey(10 * y + x))
                    << "size " << c.size << " row " << y;
        }
        GlobalFree(result);
        GlobalFree(source);
    }
}

TEST_F(RasterSolarizeTest, RasterBlendsBothTermsTruncated) {
    // 200 * 95 / 255 = 74 and 127 * 160 / 255 = 79.
    HGLOBAL source = MakeDib24(3, 2, [](int32_t, int32_t) { return Grey(200); });
    HGLOBAL result = RasterKernel(source, 160, 1);
    ASSERT_TRUE(result);
    // 74 + 79 = 153. Cutting only the sum would give 154, since the exact value is 154.2.
    EXPECT_EQ((uint32_t)PixelAt(result, 1, 0), Grey(153));
    EXPECT_EQ((uint32_t)PixelAt(result, 1, 1), Grey(200));
    GlobalFree(result);
    // The tint is the background colour: the local one when chosen, else (without a source
    // animation) mid grey.
    const uint32_t use = LocalBackgroundUse, colour = LocalBackgroundColor;
    // These settings are global and outlive the test. Only EXPECT checks stand between here and
    // the lines that restore them, because a failing ASSERT would return early and leave them
    // changed.
    LocalBackgroundUse = 0;
    result = RasterKernel(source, 255, 1);
    EXPECT_EQ((uint32_t)PixelAt(result, 0, 0), 0x7F7F7Fu);
    GlobalFree(result);
    LocalBackgroundUse = 1;
    LocalBackgroundColor = 0x102030;
    result = RasterKernel(source, 255, 1);
    EXPECT_EQ((uint32_t)PixelAt(result, 0, 0), 0x102030u);
    LocalBackgroundUse = use;
    LocalBackgroundColor = colour;
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(RasterSolarizeTest, RasterFastFormMatchesPlain) {
    // Rows of a DIB are padded to a multiple of four bytes, and all three widths need padding:
    // their pixels take 3, 9 and 51 bytes.
    for (int32_t width : {1, 3, 17}) {
        HGLOBAL source = MakeRandomDib24(width, 23, (uint32_t)width);
        for (int32_t density : {1, 77, 160, 255})
            for (int32_t size : {1, 2, 5, 8})
                EXPECT_TRUE(SameResult(RasterKernelWithTint(source, density, size, 0x3A91F0),
                                       RasterKernelWithTint(source, density, size, 0x3A91F0, KernelForm::Plain)))
                    << width << " " << density << " " << size;
        GlobalFree(source);
    }
}

TEST_F(RasterSolarizeTest, SolarizeInvertsChannelsBelowThreshold) {
    // 128 equals the threshold and stays, while 100 lies below it and becomes 255 - 100 = 155.
    HGLOBAL source = MakeDib24(2, 1, [](int32_t x, int32_t) { return x ? 0x000000u : RGB(100, 128, 200); });
    HGLOBAL result = SolarizeKernel(source, 128);
    EXPECT_EQ((uint32_t)PixelAt(result, 0, 0), (uint32_t)RGB(155, 128, 200));
    GlobalFree(result);

    HGLOBAL random = MakeRandomDib24(7, 5, 3);
    for (int32_t threshold : {1, 128, 255}) {
        result = SolarizeKernel(random, threshold);
        ASSERT_TRUE(result);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x)
                for (int c = 0; c < 3; ++c) {
                    const uint32_t in = Channel((uint32_t)PixelAt(random, x, y), c);
                    const uint32_t out = Channel((uint32_t)PixelAt(result, x, y), c);
                    // 1: only 0 turns (into 255); 255: everything but 255 turns.
                    const bool turns = threshold == 1 ? in == 0 : threshold == 255 ? in != 255 : in < 128;
                    // The three cases all amount to in < threshold, spelled out for the two ends
                    // of the range.
                    EXPECT_EQ(out, turns ? 255 - in : in);
                }
        GlobalFree(result);
    }
    GlobalFree(random);
    GlobalFree(source);
}

TEST_F(RasterSolarizeTest, EntriesPassTheirValues) {
    HGLOBAL source = MakeRandomDib24(9, 9, 5);
    const int32_t raster[] = {90, 2};
    EXPECT_TRUE(SameResult(RasterEffect.apply(source, raster), RasterKernel(source, 90, 2)));
    const int32_t solarize[] = {40};
    EXPECT_TRUE(SameResult(SolarizeEffect.apply(source, solarize), SolarizeKernel(source, 40)));
    GlobalFree(source);
}

TEST_F(RasterSolarizeTest, AllocationFailureReturnsNullLeavingNothing) {
    HGLOBAL source = MakeRandomDib24(9, 9, 5);
    // The source exists before the sweep starts, so its allocation is not among those made to
    // fail. MakesImage frees a finished image and answers false for null, so an attempt that
    // succeeds leaves no handle behind.
    AllocationFailureSweep([&] { return MakesImage([&] { return RasterKernel(source, 160, 1); }); });
    AllocationFailureSweep([&] { return MakesImage([&] { return SolarizeKernel(source, 128); }); });
    GlobalFree(source);
}

}  // namespace
