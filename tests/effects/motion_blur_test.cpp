/*
 * Checks a blur that averages samples, or taps, along a line from each pixel. Offsets and weights
 * are tested by themselves first, then combined in pictures where taps beyond the edge read a
 * fallback colour. The plain frames are chosen so that the weight falling outside, or the loss
 * through truncation, can be read directly from the result.
 */
#include "effects/motion_blur.h"

#include <cmath>
#include <vector>

#include "effects/effect.h"
#include "tests/effects/effect_test_support.h"

namespace {

class MotionBlur : public LeakCheck {};

std::vector<double> Weights(int32_t n, double sigma) {
    HGLOBAL block;
    const int32_t count = MotionBlurWeights(n, sigma, &block);
    std::vector<double> weights;
    // A count of 0 means that no weights were made, and the block handle, which has no initial
    // value, must then not be touched. Otherwise the block is this function's to free, after its
    // contents have been copied out.
    if (!count) return weights;
    const double *w = static_cast<const double *>(GlobalLock(block));
    weights.assign(w, w + count);
    GlobalUnlock(block);
    GlobalFree(block);
    return weights;
}

TEST_F(MotionBlur, TapOffsets) {
    // Tap i lies at trunc(i * sin) columns and trunc(i * cos) rows, so angle 0 points up and 90 to
    // the right. At 45 degrees tap 4 gives 2.83 and is cut to 2, which is why some taps share a
    // pixel.
    const struct {
        int32_t angle;
        std::vector<std::pair<int32_t, int32_t>> offsets;  // column, row (upward)
    } cases[] = {
        {45, {{0, 0}, {0, 0}, {1, 1}, {2, 2}, {2, 2}, {3, 3}, {4, 4}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
        {0, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {0, 10}}},
        {90, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}}},
        {180, {{0, 0}, {0, -1}, {0, -2}, {0, -3}, {0, -4}, {0, -5}, {0, -6}, {0, -7}, {0, -8}, {0, -9}, {0, -10}}},
    };
    // The start value 9 proves that the 0 is written even for a single tap.
    int32_t column = 9, row = 9;
    MotionBlurOffsets(1, 45, &column, &row);  // trunc(sin 45) = trunc(cos 45) = 0
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
    for (const auto &c : cases) {
        int32_t columns[11], rows[11];
        MotionBlurOffsets(11, c.angle, columns, rows);
        for (int32_t i = 0; i < 11; ++i) {
            EXPECT_EQ(columns[i], c.offsets[i].first) << "angle " << c.angle << " tap " << i;
            EXPECT_EQ(rows[i], c.offsets[i].second) << "angle " << c.angle << " tap " << i;
        }
    }
}

TEST_F(MotionBlur, WeightsFallLikeHalfABell) {
    std::vector<double> flat = Weights(11, 25);
    ASSERT_EQ(flat.size(), 11u);
    // Eleven equal weights would be 1 / 11 = 0.0909 each; a sigma of 25 stays close to that, while
    // 5 falls steeply.
    EXPECT_NEAR(flat[0], 0.094, 0.0005);
    EXPECT_NEAR(flat[10], 0.086, 0.0005);
    std::vector<double> steep = Weights(11, 5);
    EXPECT_NEAR(steep[0], 0.160, 0.0005);
    EXPECT_NEAR(steep[10], 0.019, 0.0005);
    double total = 0;
    for (size_t i = 0; i < steep.size(); ++i) {
        total += steep[i];
        if (i) {
            EXPECT_LT(steep[i], steep[i - 1]);
        }
    }
    // The weights must add up to 1, or a plain area would change its brightness.
    EXPECT_NEAR(total, 1.0, 1e-12);
    EXPECT_EQ(Weights(0, 5).size(), 3u);  // below 1 counts as 3
}

TEST_F(MotionBlur, TopRowsBlendTowardTheFallbackAtAngleZero) {
    // With a black picture and a white fallback, a pixel's value measures the total weight of its
    // taps outside the picture. Row 9 has just the last tap outside, and row 10 reaches up to row
    // 0 exactly.
    HGLOBAL black = SolidDib24(8, 30, 0);
    for (KernelForm form : {KernelForm::Fast, KernelForm::Plain}) {
        HGLOBAL result = MotionBlurWithBackground(black, 25, 5, 0, 0xFFFFFF, form);
        ASSERT_NE(result, nullptr);
        // Row y has 10 - y taps above the picture; rows from 10 on see the picture alone.
        for (int32_t y = 0; y < 10; ++y) EXPECT_GT(PixelAt(result, 3, y) & 0xFF, PixelAt(result, 3, y + 1) & 0xFF) << y;
        for (int32_t y = 10; y < 30; ++y) EXPECT_EQ(PixelAt(result, 3, y), 0) << y;
        EXPECT_EQ(PixelAt(result, 3, 0), PixelAt(result, 0, 0)) << "a straight-up line does not depend on the column";
        GlobalFree(result);
    }
    GlobalFree(black);
}

TEST_F(MotionBlur, FrameOfTheFallbackColourLosesAtMostOne) {
    // Taps inside and outside read the same colour, so only rounding and truncation can change a
    // channel.
    const uint32_t colour = RGB(200, 13, 77);
    HGLOBAL source = SolidDib24(20, 20, colour);
    HGLOBAL result = MotionBlurWithBackground(source, 5, 7, 200, colour);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            EXPECT_TRUE(EqualOrOneLower(colour, (uint32_t)PixelAt(result, x, y))) << x << "," << y;
        }
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(MotionBlur, FormsAgree) {
    // Each row is depth, radius and angle. The fallback colour has three different channels, so a
    // form that mixed up their order would differ.
    const int32_t settings[][3] = {{25, 5, 45}, {5, 20, 0}, {50, 7, 123}, {10, 5, 270}, {30, 30, 359}};
    for (const auto &s : settings)
        ExpectFormsAgree([&](HGLOBAL source, KernelForm form) {
            return MotionBlurWithBackground(source, s[0], s[1], s[2], 0x204060, form);
        });
}

TEST_F(MotionBlur, EntryPassesDepthRadiusAngle) {
    // The entry's values arrive as angle, depth, radius, but the kernel takes the angle last. The
    // second call exchanges depth and radius, which are both small numbers and easy to confuse.
    ExpectEntryCallsKernel(MotionBlurEffect, {300, 10, 6},  // Angle, Depth, Radius
                           [](HGLOBAL s) { return MotionBlurKernel(s, 10, 6, 300); },
                           [](HGLOBAL s) { return MotionBlurKernel(s, 6, 10, 300); });
    ExpectAllocationFailuresReturnNull(
        [](HGLOBAL s, KernelForm form) { return MotionBlurWithBackground(s, 25, 5, 45, 0x7F7F7F, form); });
}

}  // namespace
