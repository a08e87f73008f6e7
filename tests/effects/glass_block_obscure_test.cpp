/*
 * Checks two block effects on 24-bit bitmaps: one repeats the picture in tiles at half size, the
 * other replaces each block by its average colour. The tile mapping is first checked as bare
 * numbers, and the same numbers are then looked up in a rendered picture. Both kernels return a
 * new block that the test frees, or null for a size of 0.
 */
#include "effects/glass_block_obscure.h"

#include "effects/effect.h"
#include "tests/effects/effect_test_support.h"

namespace {

class GlassBlock : public LeakCheck {};
class Obscure : public LeakCheck {};

TEST_F(GlassBlock, ColumnAndRowMappings) {
    // Two neighbouring tiles of 20 read the same 40 source columns, two apart: source = 40 * (x /
    // 40) + 2 * (x % 20). Column 59 gives 40 + 38 = 78, and column 60 starts again at 40 + 0. When
    // the result passes the right edge the column keeps its own pixel, while a row is held at the
    // last one.
    const struct {
        int32_t x, width, source;
    } columns[] = {{0, 100, 0}, {19, 100, 38}, {20, 100, 0}, {40, 100, 40}, {59, 100, 78}, {60, 100, 40},
                   {45, 50, 45},  // would need column 50
                   {44, 50, 48}};
    for (const auto &c : columns) EXPECT_EQ(GlassBlockSourceColumn(c.x, 20, c.width), c.source) << c.x << " of " << c.width;
    EXPECT_EQ(GlassBlockSourceRow(45, 20, 50), 49);  // limited to the last row
    EXPECT_EQ(GlassBlockSourceRow(44, 20, 50), 48);
    EXPECT_EQ(GlassBlockSourceRow(19, 20, 50), 38);
}

TEST_F(GlassBlock, ResultTakesMappedColumnsAndRowsFromTheTop) {
    // The height of 50 is no multiple of 20, so rows counted from the bottom would be cut into
    // different tiles and fail these lookups.
    HGLOBAL source = MakeRandomDib24(100, 50, 31);
    HGLOBAL result = GlassBlockKernel(source, 20);
    EXPECT_EQ(PixelAt(result, 59, 45), PixelAt(source, 78, 49));
    EXPECT_EQ(PixelAt(result, 19, 3), PixelAt(source, 38, 6));
    EXPECT_EQ(PixelAt(result, 20, 20), PixelAt(source, 0, 0));
    EXPECT_EQ(GlassBlockKernel(source, 0), nullptr);
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(GlassBlock, FormsEntryAndAllocationFailure) {
    for (int32_t size : {4, 20, 64})
        ExpectFormsAgree([&](HGLOBAL source, KernelForm form) { return GlassBlockKernel(source, size, form); });
    ExpectEntryCallsKernel(GlassBlockEffect, {7}, [](HGLOBAL s) { return GlassBlockKernel(s, 7); },
                           [](HGLOBAL s) { return GlassBlockKernel(s, 8); });
    ExpectAllocationFailuresReturnNull([](HGLOBAL s, KernelForm form) { return GlassBlockKernel(s, 20, form); });
}

TEST_F(Obscure, BlocksAreCutOffAtTheRightAndBottom) {
    // Red = x + 10 y: the block averages are the means of x and y over each block.
    HGLOBAL source = MakeDib24(10, 10, [](int32_t x, int32_t y) { return RGB(x + 10 * y, 0, 0); });
    for (KernelForm form : {KernelForm::Fast, KernelForm::Plain}) {
        HGLOBAL result = ObscureKernel(source, 8, form);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                // The first block averages x to 3.5 and 10 y to 35; the two columns left over
                // average x to 8.5. The halves are dropped, not rounded up.
                const int32_t expected = x < 8 ? (y < 8 ? 38 : 88) : (y < 8 ? 43 : 93);  // 38.5, 88.5, 43.5, 93.5
                EXPECT_EQ(PixelAt(result, x, y), expected) << x << "," << y;
            }
        GlobalFree(result);
    }
    GlobalFree(source);
}

TEST_F(Obscure, BlackAndWhiteAverageTo127) {
    // One black and one white pixel average to 255 / 2 = 127.5, cut to 127 = 0x7F.
    HGLOBAL source = MakeDib24(2, 1, [](int32_t x, int32_t) { return x ? 0xFFFFFFu : 0u; });
    HGLOBAL result = ObscureKernel(source, 2);
    EXPECT_EQ(PixelAt(result, 0, 0), 0x7F7F7F);
    EXPECT_EQ(PixelAt(result, 1, 0), 0x7F7F7F);
    EXPECT_EQ(ObscureKernel(source, 0), nullptr);
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(Obscure, FormsEntryAndAllocationFailure) {
    for (int32_t level : {2, 8, 64})
        ExpectFormsAgree([&](HGLOBAL source, KernelForm form) { return ObscureKernel(source, level, form); });
    ExpectEntryCallsKernel(ObscureEffect, {5}, [](HGLOBAL s) { return ObscureKernel(s, 5); },
                           [](HGLOBAL s) { return ObscureKernel(s, 6); });
    ExpectAllocationFailuresReturnNull([](HGLOBAL s, KernelForm form) { return ObscureKernel(s, 8, form); });
}

}  // namespace
