/*
 * Runs the emboss filter on small generated frames and checks the pixels that come back, first
 * through EmbossKernel and then through ConvolveSquare, which takes its weights from the caller.
 * The expected results come from hand-worked pixels, from the source frame itself, or from the
 * plain form of the same call, which serves as the reference for the fast form. The tests free the
 * source frames they make, and a result must be released too, since the fixture derives from
 * LeakCheck.
 */
#include "effects/emboss.h"

#include <vector>

#include "effects/effect.h"
#include "tests/effects/effect_test_support.h"

namespace {

class EmbossTest : public LeakCheck {};

TEST_F(EmbossTest, MatrixSizeFollowsDepthAndSmallFramesAreRefused) {
    // A frame is filtered only if both sides are at least as long as the matrix. Depth 15 gives 15
    // x 15, so 14 on either side is refused; depth 16 gives 17 x 17, so a width of 16 is refused
    // although it equals the depth.
    struct Case {
        int32_t width, height, depth;
        bool filtered;
    } cases[] = {
        {15, 15, 15, true}, {14, 100, 15, false}, {100, 14, 15, false},
        {16, 20, 16, false}, {17, 17, 16, true},  // Depth 16 is a 17 x 17 matrix
    };
    for (const Case &c : cases) {
        HGLOBAL source = MakeRandomDib24(c.width, c.height, 2);
        EXPECT_EQ(MakesImage([&] { return EmbossKernel(source, 5, c.depth); }), c.filtered)
            << c.width << "x" << c.height << " depth " << c.depth;
        GlobalFree(source);
    }
}

TEST_F(EmbossTest, UniformFrameIsUnchanged) {
    HGLOBAL source = MakeDib24(52, 51, [](int32_t, int32_t) { return 0x20A0F0u; });
    for (auto p : {std::pair<uint32_t, int32_t>{5, 15}, {20, 15}, {45, 50}, {4, 32}}) {
        HGLOBAL result = EmbossKernel(source, p.first, p.second);
        EXPECT_TRUE(BlocksEqual(result, source)) << p.first << " " << p.second;
        GlobalFree(result);
    }
    GlobalFree(source);
}

TEST_F(EmbossTest, SingleWhitePixelLightsItsUpperAndRightNeighbours) {
    HGLOBAL source = MakeDib24(20, 20, [](int32_t x, int32_t y) { return x == 10 && y == 10 ? 0xFFFFFFu : 0u; });
    HGLOBAL result = EmbossKernel(source, 5, 15);
    EXPECT_EQ(PixelAt(result, 10, 10), 0);
    // The light moves one pixel right and one pixel up, while the white pixel itself turns black.
    // The left and lower neighbours stay 0, which pins the direction: a mirrored matrix would
    // light those instead.
    EXPECT_EQ((uint32_t)PixelAt(result, 11, 10), 0xFFFFFFu);
    EXPECT_EQ((uint32_t)PixelAt(result, 10, 9), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(result, 9, 10), 0);
    EXPECT_EQ(PixelAt(result, 10, 11), 0);
    EXPECT_EQ(PixelAt(result, 3, 3), 0);
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(EmbossTest, EdgesWrapAround) {
    // A white pixel on the right edge lights column 0; one on the top row lights the bottom row.
    HGLOBAL source = MakeDib24(20, 18, [](int32_t x, int32_t y) {
        // The right neighbour of (19, 8) is column 20 mod 20 = 0, and the row above (5, 0) is -1
        // mod 18 = 17.
        return (x == 19 && y == 8) || (x == 5 && y == 0) ? 0xFFFFFFu : 0u;
    });
    HGLOBAL result = EmbossKernel(source, 5, 15);
    EXPECT_EQ((uint32_t)PixelAt(result, 0, 8), 0xFFFFFFu);
    EXPECT_EQ((uint32_t)PixelAt(result, 5, 17), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(result, 10, 8), 0);
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(EmbossTest, ConvolveSquareRowsRunFromBelowToAbove) {
    // Only the first row's last weight: dx = +1, dy = +1, so each pixel takes the one to its
    // lower right; the weights sum to 1, so nothing is divided.
    std::vector<double> matrix(9, 0.0);
    matrix[2] = 1;
    HGLOBAL source = MakeRandomDib24(6, 5, 9);
    for (KernelForm form : {KernelForm::Fast, KernelForm::Plain}) {
        HGLOBAL result = ConvolveSquare(source, 3, matrix.data(), form);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(PixelAt(result, x, y), PixelAt(source, (x + 1) % 6, (y + 1) % 5));
        GlobalFree(result);
    }
    // The side must be odd, so that the matrix has a middle. Size 4 has to be refused before the
    // weights are read, because the vector holds 9 values and not 16.
    EXPECT_FALSE(MakesImage([&] { return ConvolveSquare(source, 4, matrix.data()); }));
    GlobalFree(source);
}

TEST_F(EmbossTest, FastFormMatchesPlain) {
    for (auto p : {std::pair<uint32_t, int32_t>{5, 15}, {20, 16}, {45, 21}, {4, 25}, {12, 15}}) {
        HGLOBAL source = MakeRandomDib24(29, 27, p.first);
        // The radius doubles as the random seed, so each pair gets a different picture. No handle
        // to the two results is kept here, so releasing them is left to SameResult.
        EXPECT_TRUE(SameResult(EmbossKernel(source, p.first, p.second), EmbossKernel(source, p.first, p.second, KernelForm::Plain)))
            << p.first << " " << p.second;
        GlobalFree(source);
    }
}

// Every vector width gives the plain form's bytes, across widths whose rows end in a part
// block.
TEST_F(EmbossTest, EveryVectorPathMatchesPlain) {
    const int32_t sizes[][3] = {{15, 15, 15}, {33, 20, 15}, {70, 41, 21}, {101, 30, 25}};
    ForEachVectorPath([&](const char *path) {
        for (const auto &size : sizes) {
            HGLOBAL source = MakeRandomDib24(size[0], size[1], (uint32_t)size[0]);
            std::vector<double> matrix((size_t)size[2] * size[2]);
            FillEmbossMatrix(matrix.data(), size[2], 12);
            EXPECT_TRUE(SameResult(ConvolveSquare(source, size[2], matrix.data()),
                                   ConvolveSquare(source, size[2], matrix.data(), KernelForm::Plain)))
                << path << ", " << size[0] << " x " << size[1] << ", n " << size[2];
            GlobalFree(source);
        }
    });
}

TEST_F(EmbossTest, EntryPassesRadiusThenDepthToTheKernel) {
    HGLOBAL source = MakeRandomDib24(30, 30, 4);
    // Both numbers are valid as a depth on a 30 x 30 frame, so swapped arguments would show up as
    // a different picture and not as a refusal.
    const int32_t values[] = {21, 15};  // Depth, Radius in settings order
    EXPECT_TRUE(SameResult(EmbossEffect.apply(source, values), EmbossKernel(source, 15, 21)));
    GlobalFree(source);
}

TEST_F(EmbossTest, AllocationFailureReturnsNullLeavingNothing) {
    HGLOBAL source = MakeRandomDib24(16, 16, 1);
    // The 15 x 15 matrix fits the 16 x 16 frame, so the size check cannot be the cause of a
    // missing image.
    AllocationFailureSweep([&] { return MakesImage([&] { return EmbossKernel(source, 5, 15); }); });
    GlobalFree(source);
}

}  // namespace
