/*
 * Checks the oil painting filter from its geometry up to its entry point. A radius gives a reach,
 * and the reach gives a diamond of neighbour offsets in a fixed visiting order. The later tests
 * run the filter over small frames whose surroundings count as background colour, so an expected
 * pixel follows from how many diamond cells fall inside the frame. The tests own the blocks they
 * make and the results they get, and free both.
 */
#include "effects/oil_painting.h"

#include <set>
#include <utility>

#include "effects/effect.h"
#include "tests/effects/effect_test_support.h"

namespace {

class OilPainting : public LeakCheck {};

// A copy with two bits per channel: few brightness levels, so that counts tie often.
HGLOBAL Posterised(HGLOBAL source) {
    // Only the size is read under this lock. The pixels are fetched through PixelAt afterwards,
    // and the source stays the caller's to free.
    void *p = GlobalLock(source);
    const int32_t width = DibHeader(p)->biWidth, height = DibHeader(p)->biHeight;
    GlobalUnlock(source);
    // The mask keeps the top two bits of each channel, leaving 0, 64, 128 or 192.
    return MakeDib24(width, height, [source](int32_t x, int32_t y) { return (uint32_t)PixelAt(source, x, y) & 0xC0C0C0u; });
}

TEST_F(OilPainting, ReachFollowsTheRadius) {
    // The pairs sit on both sides of the steps: each started hundred adds 2, so 100 gives 3, 101
    // to 200 give 5, and 201 to 300 give 7.
    const int32_t cases[][2] = {{100, 3}, {101, 5}, {200, 5}, {201, 7}, {250, 7}, {300, 7}, {301, 9}, {400, 9}};
    for (const auto &c : cases) EXPECT_EQ(OilPaintingReach(c[0]), c[1]) << c[0];
}

TEST_F(OilPainting, DiamondOf113PixelsWithOffRowsShiftedRight) {
    const int32_t n = OilPaintingReach(250);
    // A reach of n covers 2n² + 2n + 1 cells: 98 + 14 + 1 = 113 for 7.
    ASSERT_EQ(OilPaintingDiamondSize(n), 113);
    int32_t columns[113], rows[113];
    OilPaintingVisitOrder(n, columns, rows);
    std::set<std::pair<int32_t, int32_t>> seen;
    for (int32_t i = 0; i < 113; ++i) {
        seen.insert({columns[i], rows[i]});
        // Rows other than the centre one are centred on column 1. Exactly 113 cells satisfy the
        // bound below, so 113 distinct ones fill the diamond without a gap.
        const int32_t centre = rows[i] == 0 ? 0 : 1;
        EXPECT_LE(std::abs(columns[i] - centre) + std::abs(rows[i]), n) << i;
    }
    EXPECT_EQ(seen.size(), 113u);
    // Row 7 below, then 7 above, then three pixels 6 below, ..., the centre row last.
    EXPECT_EQ(std::make_pair(columns[0], rows[0]), std::make_pair(1, 7));
    EXPECT_EQ(std::make_pair(columns[1], rows[1]), std::make_pair(1, -7));
    EXPECT_EQ(std::make_pair(columns[2], rows[2]), std::make_pair(0, 6));
    EXPECT_EQ(std::make_pair(columns[5], rows[5]), std::make_pair(0, -6));
    // Rows 7 to 1, below and above, take 2 × (1 + 3 + ... + 13) = 98 entries, so the centre row
    // starts at index 98.
    EXPECT_EQ(std::make_pair(columns[98], rows[98]), std::make_pair(-7, 0));
    EXPECT_EQ(std::make_pair(columns[112], rows[112]), std::make_pair(7, 0));
}

TEST_F(OilPainting, UniformFrameMeetsTheBackgroundOnlyAtTheBorder) {
    const uint32_t colour = RGB(30, 160, 90);
    HGLOBAL source = SolidDib24(30, 20, colour);
    for (KernelForm form : {KernelForm::Fast, KernelForm::Plain}) {
        HGLOBAL same = OilPaintingWithBackground(source, 250, colour, form);
        EXPECT_TRUE(BlocksEqual(same, source)) << "a background equal to the frame changes nothing";
        GlobalFree(same);
        HGLOBAL result = OilPaintingWithBackground(source, 250, 0x7F7F7F, form);
        EXPECT_EQ(PixelAt(result, 15, 10), (int32_t)colour);
        EXPECT_EQ(PixelAt(result, 0, 0), 0x7F7F7F) << "three quarters of the diamond lie in the margin";
        // With off rows shifted right, only 29 of the 113 cells reach into the frame at this
        // corner.
        EXPECT_EQ(PixelAt(result, 29, 0), 0x7F7F7F) << "top row and right column are filtered too";
        // The nearest pixel to the top left corner whose diamond, 7 cells to the left and 7 up,
        // still lies wholly inside.
        EXPECT_EQ(PixelAt(result, 7, 7), (int32_t)colour);
        GlobalFree(result);
    }
    GlobalFree(source);
}

TEST_F(OilPainting, OnePixelWideFrame) {
    HGLOBAL source = SolidDib24(1, 20, RGB(1, 2, 3));
    // Reach 3 makes 25 cells, of which the column can hold at most 5: one in each row from -2 to
    // 2.
    HGLOBAL result = OilPaintingWithBackground(source, 100, 0x445566);
    ASSERT_NE(result, nullptr);
    // The header is copied while the block is locked, so it can be read after the unlock.
    const BITMAPINFOHEADER header = *DibHeader(GlobalLock(result));
    GlobalUnlock(result);
    EXPECT_EQ(header.biWidth, 1);
    EXPECT_EQ(header.biHeight, 20);
    for (int32_t y = 0; y < 20; ++y) EXPECT_EQ(PixelAt(result, 0, y), 0x445566) << "the margin outnumbers the column";
    GlobalFree(result);
    GlobalFree(source);
}

// The filter must pick an existing colour; averaging neighbours would produce values outside this
// set.
TEST_F(OilPainting, ResultHoldsOnlyFrameAndBackgroundColours) {
    HGLOBAL source = MakeDib24(23, 17, [](int32_t x, int32_t y) { return RGB((x / 3) * 40, (y / 4) * 50, (x + y) % 3 * 90); });
    std::set<int32_t> colours = {0x102030};
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 23; ++x) colours.insert(PixelAt(source, x, y));
    HGLOBAL result = OilPaintingWithBackground(source, 180, 0x102030);
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 23; ++x) EXPECT_EQ(colours.count(PixelAt(result, x, y)), 1u) << x << "," << y;
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(OilPainting, PadDibPlacesTheImageInTheFill) {
    HGLOBAL source = MakeRandomDib24(3, 2, 14);
    HGLOBAL padded = PadDib(source, 6, 5, 2, 1, 0xABCDEF);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            // The 3 x 2 image starts at column 2, row 1, so it covers columns 2 to 4 and rows 1 to
            // 2.
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(PixelAt(padded, x, y), inside ? PixelAt(source, x - 2, y - 1) : 0xABCDEF) << x << "," << y;
        }
    GlobalFree(padded);
    GlobalFree(source);
}

TEST_F(OilPainting, FormsAgree) {
    ForEachVectorPath([&](const char *path) {
        SCOPED_TRACE(path);
        // Up to 400 the diamond's counts fit a byte; 500 makes 265 cells and takes wider counts.
        for (int32_t radius : {100, 250, 400, 500})
            ExpectFormsAgree(
                [&](HGLOBAL source, KernelForm form) { return OilPaintingWithBackground(source, radius, 0x7F7F7F, form); },
                {{1, 1}, {1, 9}, {12, 1}, {31, 17}});
        // Random pixels rarely share a level: also frames with few levels, where ties decide.
        ExpectFormsAgree([](HGLOBAL source, KernelForm form) {
            HGLOBAL posterised = Posterised(source);
            HGLOBAL result = OilPaintingWithBackground(posterised, 250, 0x7F7F7F, form);
            // The reduced copy belongs to this callback; only the result passes to the caller.
            GlobalFree(posterised);
            return result;
        });
    });
}

TEST_F(OilPainting, EntryAndAllocationFailure) {
    // 150 and 350 lie in different steps, with reaches 5 and 9, so the two kernels work on
    // diamonds of different size.
    ExpectEntryCallsKernel(OilPaintingEffect, {150}, [](HGLOBAL s) { return OilPaintingKernel(s, 150); },
                           [](HGLOBAL s) { return OilPaintingKernel(s, 350); });
    ExpectAllocationFailuresReturnNull(
        [](HGLOBAL s, KernelForm form) { return OilPaintingWithBackground(s, 250, 0x7F7F7F, form); });
}

}  // namespace
