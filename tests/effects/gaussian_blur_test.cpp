/*
 * Tests the Gaussian blur from its parts up to the whole kernel. GaussianTapLength and
 * GaussianTaps supply the weights, and BlurLine applies them to one line of pixels. The kernel
 * uses SeparableGaussian for frames at least 5 pixels wide and BoxBlur for narrower ones, so
 * several tests choose sizes on both sides of that limit. Flat images, stripes and a single white
 * pixel give results that can be worked out by hand, and random images compare the fast form with
 * the plain one.
 */
#include "effects/gaussian_blur.h"

#include <cstring>
#include <vector>

#include "effects/effect.h"
#include "tests/effects/effect_test_support.h"

namespace {

class GaussianBlurTest : public LeakCheck {};

// The depth is divided by ten, rounded up and used as the reach on each side of the centre: 21
// gives 3, so 2 * 3 + 1 = 7 taps, while 20 gives 2 and 5 taps.
TEST_F(GaussianBlurTest, TapLengthFollowsDepthInTenths) {
    const std::pair<uint32_t, int32_t> cases[] = {{15, 5}, {20, 5}, {21, 7}, {30, 7}, {31, 9}, {50, 11}, {0, 1}};
    for (auto c : cases) EXPECT_EQ(GaussianTapLength(c.first), c.second) << c.first;
}

TEST_F(GaussianBlurTest, TapsSumToOneAndPeakOnTheTargetTap) {
    for (int32_t count : {1, 2, 4, 5, 6, 11}) {
        float taps[16];
        ASSERT_EQ(GaussianTaps(count, 0.9f, taps), count);
        float total = 0;
        for (int32_t i = 0; i < count; ++i) total += taps[i];
        EXPECT_NEAR(total, 1.0f, 1e-6f) << count;
        // BlurLine puts tap count / 2 on the target pixel: the bell is centred there, also
        // for even counts.
        const int32_t h = count / 2;
        for (int32_t i = 0; i < count; ++i) EXPECT_LE(taps[i], taps[h]) << count << " tap " << i;
        // Symmetry can be checked only where the peak has a neighbour on both sides. With 4 taps
        // the peak is tap 2 and taps 1 and 3 are compared; with 2 taps there is no right
        // neighbour.
        if (h >= 1 && h + 1 < count) {
            EXPECT_NEAR(taps[h - 1], taps[h + 1], 1e-6f) << count;
        }
    }
    float taps[3];
    // A count of 0 is replaced by 3, so the buffer must have room for three taps even then.
    EXPECT_EQ(GaussianTaps(0, 0.5f, taps), 3);
}

TEST_F(GaussianBlurTest, UniformFrameIsUnchangedOnBothPaths) {
    // The widths 4 and 3 take the box filter, 30 and 12 the Gaussian one.
    for (auto size : {std::pair<int32_t, int32_t>{30, 20}, {4, 9}, {3, 3}, {12, 6}}) {
        HGLOBAL source = MakeDib24(size.first, size.second, [](int32_t, int32_t) { return 0x3C96C8u; });
        for (auto p : {std::pair<uint32_t, uint32_t>{5, 15}, {45, 50}, {4, 21}}) {
            HGLOBAL result = GaussianBlurKernel(source, p.first, p.second);
            EXPECT_TRUE(BlocksEqual(result, source)) << size.first << "x" << size.second << " " << p.first << "," << p.second;
            GlobalFree(result);
        }
        GlobalFree(source);
    }
}

TEST_F(GaussianBlurTest, NarrowFramesTakeTheBoxFilter) {
    for (int32_t width : {4, 5}) {
        HGLOBAL source = MakeRandomDib24(width, 12, 8);
        HGLOBAL result = GaussianBlurKernel(source, 5, 15);
        // The kernel takes radius 5, then depth 15. SeparableGaussian takes them the other way
        // round, and BoxBlur gets the depth alone.
        HGLOBAL expected = width < 5 ? BoxBlur(source, 15) : SeparableGaussian(source, 15, 5);
        // SameResult frees both images, which leaves only the source to free.
        EXPECT_TRUE(SameResult(result, expected)) << width;
        GlobalFree(source);
    }
}

TEST_F(GaussianBlurTest, BoxBlurKeepsRowsApartAtOddWidths) {
    // Vertical stripes: the column pass changes nothing, so every row must come out the same,
    // each pixel the mean of its clamped window (r = 2): (3a + b + c) / 5 at column 0.
    const uint32_t stripes[3] = {Grey(10), Grey(100), Grey(250)};
    // Three pixels make 9 bytes, padded to 12 in a 24-bit DIB. Code that ignored the padding would
    // mix neighbouring rows.
    HGLOBAL source = MakeDib24(3, 6, [&](int32_t x, int32_t) { return stripes[x]; });
    // The argument is divided by 6 to get the radius, 15 / 6 = 2.
    HGLOBAL result = BoxBlur(source, 15);
    ASSERT_TRUE(result);
    // The sums 380, 620 and 860 divide evenly into 76, 124 and 172, so rounding plays no part.
    const uint32_t expected[3] = {Grey((3 * 10 + 100 + 250) / 5), Grey((2 * 10 + 100 + 2 * 250) / 5),
                                  Grey((10 + 100 + 3 * 250) / 5)};
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ((uint32_t)PixelAt(result, x, y), expected[x]) << x << "," << y;
    GlobalFree(result);
    EXPECT_FALSE(MakesImage([&] { return BoxBlur(source, 5); }));  // radius 5 / 6 = 0
    GlobalFree(source);
}

TEST_F(GaussianBlurTest, TapCountIsLimitedByTheFrameHeight) {
    // An impulse spreads h = count / 2 pixels along its row: 3 with 7 taps (height 7), not 5.
    HGLOBAL source = MakeDib24(100, 7, [](int32_t x, int32_t y) { return x == 50 && y == 3 ? 0xFFFFFFu : 0u; });
    // Depth 50 alone would ask for 11 taps, which reach 5 pixels to each side.
    HGLOBAL result = GaussianBlurKernel(source, 45, 50);
    // The range checked goes past columns 45 to 55, so a blur with the full 11 taps would be
    // noticed.
    for (int32_t x = 44; x <= 56; ++x) EXPECT_EQ(PixelAt(result, x, 3) != 0, x >= 47 && x <= 53) << x;
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(GaussianBlurTest, FastFormMatchesPlainAndLeavesTheSourceAlone) {
    // Sizes that give odd counts, even counts (height below the length) and one-pixel rows.
    for (auto size : {std::pair<int32_t, int32_t>{37, 29}, {30, 6}, {40, 1}, {11, 11}, {64, 10}}) {
        HGLOBAL source = MakeRandomDib24(size.first, size.second, (uint32_t)size.second);
        // Kept to show that neither form writes into the source.
        HGLOBAL copy = DuplicateBlock(source);
        for (auto p : {std::pair<uint32_t, uint32_t>{5, 15}, {45, 50}, {17, 21}, {4, 40}})
            EXPECT_TRUE(SameResult(GaussianBlurKernel(source, p.first, p.second),
                                   GaussianBlurKernel(source, p.first, p.second, KernelForm::Plain)))
                << size.first << "x" << size.second << " " << p.first << "," << p.second;
        EXPECT_TRUE(BlocksEqual(source, copy));
        GlobalFree(copy);
        GlobalFree(source);
    }
}

// Near the ends some taps fall outside the line. The others must be scaled up to a sum of 1, or a
// flat line would come out darker there.
TEST_F(GaussianBlurTest, BlurLineRenormalisesTheEnds) {
    float taps[5];
    GaussianTaps(5, 0.5f, taps);
    // Five pixels of three channels, as many pixels as taps, which is the shortest line that is
    // still blurred.
    const uint8_t source[15] = {90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90};
    uint8_t destination[15];
    std::memset(destination, 0, sizeof destination);
    BlurLine(taps, 5, source, destination, 5);
    for (uint8_t b : destination) EXPECT_EQ(b, 90);
    // The fill differs from the source's 90, so even a single written byte would show.
    std::memset(destination, 7, sizeof destination);
    BlurLine(taps, 5, source, destination, 4);  // more taps than pixels: nothing written
    for (uint8_t b : destination) EXPECT_EQ(b, 7);
}

TEST_F(GaussianBlurTest, EntryPassesRadiusThenDepthToTheKernel) {
    HGLOBAL source = MakeRandomDib24(30, 30, 4);
    const int32_t values[] = {21, 30};  // Depth, Radius in settings order
    // The entry lists depth first, while the kernel takes radius first.
    EXPECT_TRUE(SameResult(GaussianBlurEffect.apply(source, values), GaussianBlurKernel(source, 30, 21)));
    GlobalFree(source);
}

TEST_F(GaussianBlurTest, AllocationFailureReturnsNullLeavingNothing) {
    // Width 3 sends the failures through the box filter, width 20 through the Gaussian one.
    for (int32_t width : {3, 20}) {
        HGLOBAL source = MakeRandomDib24(width, 9, 1);
        for (KernelForm form : {KernelForm::Fast, KernelForm::Plain})
            AllocationFailureSweep([&] { return MakesImage([&] { return GaussianBlurKernel(source, 5, 15, form); }); });
        GlobalFree(source);
    }
}

}  // namespace
