// Separable resampling: filters, pass order, rounding, copies and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/resample.h"
#include "tests/support/test_support.h"

namespace {

// Resizes small generated bitmaps and holds the result against values worked out in the test,
// against the same resize made in two separate steps, or against ResizeDibPlain. Tests that create
// bitmaps run on this fixture and free each handle they get, including the results of calls that
// succeed during an allocation sweep. The kernel, rounding and pass order checks are pure
// arithmetic and need no fixture. They fix the numbers on which the bitmap tests build: weights
// divided by their sum, halves rounded up, and the vertical pass first on a tie.
class ResampleTest : public LeakCheck {};

// The size is read from a alone, so b must be at least as large. Each comparison adds 0 or 1, and
// both handles stay with the caller.
int32_t CountDifferences(HGLOBAL a, HGLOBAL b) {
    const void *pa = GlobalLock(a), *pb = GlobalLock(b);
    int32_t differ = 0;
    for (int32_t y = 0; y < DibHeader(pa)->biHeight; ++y)
        for (int32_t x = 0; x < DibHeader(pa)->biWidth; ++x) differ += GetDibPixel(pa, x, y) != GetDibPixel(pb, x, y);
    GlobalUnlock(a);
    GlobalUnlock(b);
    return differ;
}

}  // namespace

// Mitchell gives 8/9 at 0 and 1/18 at a distance of 1 on either side, so three samples on whole
// positions sum to 1.
TEST(ResampleFilters, KernelValuesAndChannelRounding) {
    EXPECT_DOUBLE_EQ(MitchellKernel(0.0), 8.0 / 9.0);
    EXPECT_NEAR(MitchellKernel(1.0), 1.0 / 18.0, 1e-15);
    EXPECT_NEAR(MitchellKernel(-1.0), 1.0 / 18.0, 1e-15);
    EXPECT_EQ(MitchellKernel(2.0), 0.0);
    const double pi = 3.14159265358979323846;
    // At 0 the sine quotient would be zero divided by zero, so the kernel has to return exactly 1
    // there; at 3, the edge of its support, it must return exactly 0.
    EXPECT_EQ(LanczosKernel(0.0), 1.0);
    EXPECT_EQ(LanczosKernel(3.0), 0.0);
    // The second factor is the same sine quotient at a third of the distance. The product is about
    // -0.212 * 0.637 = -0.135: negative lobes like this one can push a channel sum below 0 or
    // above 255.
    EXPECT_NEAR(LanczosKernel(1.5), std::sin(1.5 * pi) / (1.5 * pi) * std::sin(0.5 * pi) / (0.5 * pi), 1e-15);

    // Halves go up (254.5 gives 255, 254.49 gives 254), and sums outside the byte range are
    // clamped, not wrapped: -0.3 gives 0 and 1000 gives 255.
    const struct {
        double sum;
        uint32_t value;
    } cases[] = {{254.5, 255}, {255.4, 255}, {-0.3, 0}, {254.49, 254}, {0.5, 1}, {0.0, 0}, {1000.0, 255}};
    for (const auto &c : cases) EXPECT_EQ(ResampleChannelValue(c.sum), c.value) << c.sum;
}

TEST(ResamplePassOrder, FollowsTheProductComparison) {
    // The products are toWidth * (height + toHeight) and toHeight * (width + toWidth): here 100 *
    // 150 and 50 * 300. The comparison is strict, so a tie means the vertical pass goes first.
    EXPECT_FALSE(ResizeRowsFirst(200, 100, 100, 50));  // 15,000 is not above 15,000
    EXPECT_TRUE(ResizeRowsFirst(100, 100, 90, 50));    // 13,500 above 9,500
    EXPECT_FALSE(ResizeRowsFirst(100, 100, 50, 90));
    // A reduction that keeps the aspect ratio always ties: 300 * 705 and 225 * 940 are both
    // 211,500.
    EXPECT_FALSE(ResizeRowsFirst(640, 480, 300, 225));
}

TEST_F(ResampleTest, VerticalPassFirstWhenTheProductsTie) {
    // A pass at factor 1 keeps every pixel, so vertical-then-horizontal can be made by hand.
    HGLOBAL source = MakeRandomDib24(200, 100, 8);
    HGLOBAL direct = ResizeDib(source, 100, 50, 1.0);
    // Only the height changes here and only the width in the next call, which spells out the order
    // that the direct call must take for its tie of 15,000.
    HGLOBAL columns = ResizeDib(source, 200, 50, 1.0);
    HGLOBAL verticalFirst = ResizeDib(columns, 100, 50, 1.0);
    HGLOBAL rows = ResizeDib(source, 100, 100, 1.0);
    HGLOBAL horizontalFirst = ResizeDib(rows, 100, 50, 1.0);
    ASSERT_TRUE(direct && verticalFirst && horizontalFirst);
    EXPECT_EQ(CountDifferences(direct, verticalFirst), 0);
    // Without rounding the two orders would agree, as each pass works on its own axis. The bytes
    // stored between the passes make them differ, and if they did not, the check above would prove
    // nothing about the order.
    EXPECT_GT(CountDifferences(direct, horizontalFirst), 0);  // the order is visible
    for (HGLOBAL h : {source, direct, columns, verticalFirst, rows, horizontalFirst}) GlobalFree(h);
}

TEST_F(ResampleTest, EnlargingUsesMitchell) {
    // 2 x 1 to 4 x 1: horizontal pass (8 > 6) with f = 2, scale 1, support 2.
    HGLOBAL source = MakeDib24(2, 1, [](int32_t x, int32_t) { return x ? RGB(200, 100, 0) : RGB(0, 0, 0); });
    HGLOBAL result = ResizeDib(source, 4, 1, 1.0);
    ASSERT_NE(result, nullptr);
    for (int32_t x = 0; x < 4; ++x) {
        // Centre of the target pixel in source coordinates: 0.25 for x = 0 and 1.75 for x = 3.
        const double centre = (x + 0.5) / 2.0;
        // Clamped to the source, the range is 0 to 2 for all four target pixels: for x = 0 the
        // stop is min(2.75, 2), for x = 3 the start is 0.25 cut to 0. Both source pixels therefore
        // always count.
        const int32_t start = (int32_t)std::max(centre - 2.0 + 0.5, 0.0);
        const int32_t stop = (int32_t)std::min(centre + 2.0 + 0.5, 2.0);
        double w[2] = {0, 0}, density = 0;
        // The argument is the distance between pixel centres. For x = 0 these are 0.25 and 1.25,
        // with weights of about 0.782 and -0.023.
        for (int32_t j = start; j < stop; ++j) density += w[j] = MitchellKernel(j - centre + 0.5);
        // The first source pixel is black, so only the second weight matters. For x = 3 it is
        // 0.782 / 0.759 = 1.031, which makes red 206, more than the source's 200; for x = 0 it is
        // negative and red is clamped to 0.
        const double second = w[1] * (1.0 / density);
        const uint32_t red = ResampleChannelValue(second * 200), green = ResampleChannelValue(second * 100);
        EXPECT_EQ(PixelAt(result, x, 0), (int32_t)RGB(red, green, 0)) << x;
    }
    // These two bounds do not depend on the weights computed above, so they also catch a mirrored
    // result.
    EXPECT_LT(PixelAt(result, 0, 0) & 255, 100);
    EXPECT_GT(PixelAt(result, 3, 0) & 255, 100);
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(ResampleTest, FlatImagesStayFlat) {
    HGLOBAL flat = MakeDib24(10, 10, [](int32_t, int32_t) { return RGB(37, 140, 251); });
    // Enlarged, reduced, reduced to one pixel, and wider but lower. Near the borders part of the
    // kernel falls outside the picture, so the colour survives only if the weights are divided by
    // their sum.
    for (auto size : {std::make_pair(20, 20), std::make_pair(3, 7), std::make_pair(1, 1), std::make_pair(25, 4)}) {
        HGLOBAL r = ResizeDib(flat, size.first, size.second, 1.0);
        ASSERT_NE(r, nullptr);
        for (int32_t y = 0; y < size.second; ++y)
            for (int32_t x = 0; x < size.first; ++x) ASSERT_EQ(PixelAt(r, x, y), (int32_t)RGB(37, 140, 251));
        GlobalFree(r);
    }
    GlobalFree(flat);
}

TEST_F(ResampleTest, SameSizeIsAnExactCopy) {
    HGLOBAL source = MakeRandomDib24(13, 7, 2);
    HGLOBAL copy = ResizeDib(source, 13, 7, 1.0);
    EXPECT_TRUE(BlocksEqual(source, copy));
    GlobalFree(copy);
    GlobalFree(source);
}

TEST_F(ResampleTest, PercentRoundsHalfUp) {
    HGLOBAL source = MakeRandomDib24(3, 9, 2);
    // 3 and 9 halved are 1.5 and 4.5, which must become 2 and 5. Truncation would give 1 and 4,
    // rounding to even 2 and 4.
    HGLOBAL half = ResizeDibPercent(source, 50, 50);
    ASSERT_NE(half, nullptr);
    const void *p = GlobalLock(half);
    EXPECT_EQ(DibHeader(p)->biWidth, 2);
    EXPECT_EQ(DibHeader(p)->biHeight, 5);
    GlobalUnlock(half);
    GlobalFree(half);
    GlobalFree(source);
}

TEST_F(ResampleTest, DepthsAndTables) {
    // 8 bits: indexes are averaged and the table is kept; 4 bits: pixels stay zero.
    RgbPalette grey = {};
    for (int i = 0; i < 256; ++i) grey[i] = {(uint8_t)i, (uint8_t)i, (uint8_t)i};
    for (uint32_t bits : {8u, 4u}) {
        HGLOBAL source = CreatePackedDib(6, 6, grey, bits);
        void *p = GlobalLock(source);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x) SetDibPixel(p, x, y, 9);
        GlobalUnlock(source);
        HGLOBAL r = ResizeDib(source, 3, 3, 1.0);
        ASSERT_NE(r, nullptr);
        // Every source pixel holds index 9, so any normalised average is 9 again. At 4 bits the
        // result is 0 although the source holds 9 there too.
        EXPECT_EQ(PixelAt(r, 1, 1), bits == 8 ? 9 : 0);
        const void *a = GlobalLock(r), *b = GlobalLock(source);
        EXPECT_EQ(DibHeader(a)->biBitCount, bits);
        // The 40 bytes skipped are the bitmap header; the colour table follows it with four bytes
        // an entry.
        EXPECT_EQ(std::memcmp(static_cast<const uint8_t *>(a) + 40, static_cast<const uint8_t *>(b) + 40,
                              4 * DibColourTableEntries(bits)),
                  0);
        GlobalUnlock(r);
        GlobalUnlock(source);
        GlobalFree(r);
        GlobalFree(source);
    }
    // A source without pixels gives a zero image of the asked size.
    HGLOBAL empty = CreatePackedDib(0, 4, nullptr, 24);
    HGLOBAL r = ResizeDib(empty, 3, 3, 1.0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(PixelAt(r, 2, 2), 0);
    GlobalFree(r);
    GlobalFree(empty);
}

TEST_F(ResampleTest, AllocationFailuresLeaveNothing) {
    HGLOBAL source = MakeRandomDib24(30, 20, 6);
    // A reduction, a plain copy at the same size and an enlargement, so that the failing
    // allocation also meets the copy.
    for (auto size : {std::make_pair(12, 9), std::make_pair(30, 20), std::make_pair(50, 31)}) {
        AllocationFailureSweep([&] {
            HGLOBAL r = ResizeDib(source, size.first, size.second, 1.0);
            // The sweep learns from the returned bool whether the call succeeded, so the result
            // has to be freed here. The source is made before the sweep and is not subject to its
            // failures.
            if (r) GlobalFree(r);
            return r != nullptr;
        });
    }
    GlobalFree(source);
}

// The row walk against the pixel-by-pixel reference, on random pictures of every depth
// resampled, both ways, in both pass orders: odd widths leave a last pixel and last bytes
// outside the pairs, a blur widens the taps, and the steep reduction of wide rows (600 x 400
// to 600 x 4) holds one row of sums instead of a ring.
TEST_F(ResampleTest, RowWalkGivesTheReferenceResult) {
    const struct {
        int32_t bits, width, height, toWidth, toHeight;
        double blur;
    } cases[] = {
        {24, 97, 61, 40, 33, 1.0},  {24, 40, 30, 123, 71, 1.0}, {24, 64, 48, 64, 20, 1.0}, {24, 31, 77, 90, 77, 1.0},
        {32, 53, 41, 20, 60, 1.0},  {32, 20, 20, 55, 31, 1.0},  {8, 61, 47, 25, 19, 1.0},  {8, 17, 23, 40, 50, 1.0},
        {24, 640, 480, 346, 259, 1.0}, {24, 45, 33, 1, 1, 1.0}, {24, 9, 7, 13, 3, 1.0},    {32, 30, 20, 17, 9, 1.7},
        {8, 40, 30, 40, 30, 0.6},   {24, 600, 400, 600, 4, 1.0}, {8, 600, 400, 5, 400, 1.0},
    };
    for (const auto &c : cases) {
        HGLOBAL source = CreatePackedDib(c.width, c.height, nullptr, c.bits);
        ASSERT_NE(source, nullptr);
        uint8_t *pixels = DibPixels(GlobalLock(source));
        // The seed comes from the source size, 97 * 131 + 61 = 12,768 for the first case, so a
        // failing case fails again with the same bytes.
        uint32_t state = (uint32_t)(c.width * 131 + c.height);
        // Whole rows are filled, padding included: 97 pixels of 24 bits take 291 bytes in a row of
        // 292.
        const size_t bytes = (size_t)DibStride(c.bits, c.width) * (size_t)c.height;
        for (size_t i = 0; i < bytes; ++i) {
            state = state * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            pixels[i] = (uint8_t)(state >> 24);
        }
        GlobalUnlock(source);
        HGLOBAL plain = ResizeDibPlain(source, c.toWidth, c.toHeight, c.blur);
        ASSERT_NE(plain, nullptr);
        HGLOBAL walked = ResizeDib(source, c.toWidth, c.toHeight, c.blur);
        ASSERT_NE(walked, nullptr);
        EXPECT_TRUE(BlocksEqual(walked, plain)) << c.bits << " bits, " << c.width << " x " << c.height << " to "
                                                << c.toWidth << " x " << c.toHeight << ", blur " << c.blur;
        GlobalFree(walked);
        GlobalFree(plain);
        GlobalFree(source);
    }
}
