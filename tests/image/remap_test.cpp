// Plain remapping and key-colour repair.
#include <gtest/gtest.h>

#include <cstring>

#include "image/palette.h"
#include "image/remap.h"
#include "tests/support/test_support.h"
#include "settings/settings.h"

namespace {

// Reduces small images with RemapToPalette and checks single pixels against values worked out by
// hand or by NearestPaletteIndex. The source's depth decides the route: 24-bit pixels are matched
// by colour, 8-bit pixels through their colour table, and 1-bit pixels as black or white without
// it. FastRemap is the global that chooses between full-precision and five-bit matching, and the
// scope struct restores it at the end of a block. ApplyKeyIndex is tested last; it takes a reduced
// image and its reference and writes one index wherever the reference has the key colour. Sources
// stay owned by the test, which also frees each result.
struct FastRemapScope {
    explicit FastRemapScope(uint32_t on) : saved(FastRemap) { FastRemap = on; }
    ~FastRemapScope() { FastRemap = saved; }
    uint32_t saved;
};

class RemapTest : public LeakCheck {};

// Builds an image of the given depth and sets each pixel's index from the function. The parameter
// is a plain function pointer, so the lambdas passed in cannot capture anything. The caller frees
// the handle.
HGLOBAL MakeIndexed(int32_t width, int32_t height, uint32_t bits, const RgbTriple *table,
                    uint32_t (*index)(int32_t, int32_t)) {
    HGLOBAL dib = CreatePackedDib(width, height, table, bits);
    void *p = GlobalLock(dib);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) SetDibPixel(p, x, y, index(x, y));
    GlobalUnlock(dib);
    return dib;
}

}  // namespace

TEST_F(RemapTest, OneBitResultsFollowTheGreyThreshold) {
    HGLOBAL source = MakeDib24(3, 1, [](int32_t x, int32_t) {
        return x == 0 ? RGB(128, 128, 128) : x == 1 ? RGB(130, 130, 130) : RGB(255, 255, 255);
    });
    RgbPalette palette = {};
    palette[0] = {255, 255, 255};  // not consulted at 1 bit
    // Grey 128 comes out as level 127 after truncation and 130 as 129, so they fall on either side
    // of the threshold of 128. The matching mode must make no difference here.
    for (uint32_t mode = 0; mode < 2; ++mode) {
        FastRemapScope scope(mode);
        HGLOBAL result = RemapToPalette(source, palette, 1, 2);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(PixelAt(result, 0, 0), 0);
        EXPECT_EQ(PixelAt(result, 1, 0), 1);
        EXPECT_EQ(PixelAt(result, 2, 0), 1);
        GlobalFree(result);
    }
    GlobalFree(source);
}

TEST_F(RemapTest, TwentyFourBitsAgainstThePlainSearch) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 7);
    HGLOBAL source = MakeRandomDib24(37, 23, 5);
    for (uint32_t bits : {4u, 8u}) {
        // At 4 bits the search may use just the first 16 entries, although the palette holds 256.
        const int32_t count = bits == 4 ? 16 : 256;
        FastRemapScope scope(0);
        HGLOBAL result = RemapToPalette(source, palette, bits, count);
        ASSERT_NE(result, nullptr);
        for (int32_t y = 0; y < 23; ++y)
            for (int32_t x = 0; x < 37; ++x) {
                // The pixel value carries red in its low byte, then green and blue, which is the
                // order the shifts below undo.
                const int32_t v = PixelAt(source, x, y);
                ASSERT_EQ(PixelAt(result, x, y),
                          NearestPaletteIndex(v & 255, v >> 8 & 255, v >> 16 & 255, palette, count));
            }
        // Same bytes with the plain search inside the remap itself.
        ColourMatchPlainSearch = 1;
        HGLOBAL plain = RemapToPalette(source, palette, bits, count);
        ColourMatchPlainSearch = 0;
        EXPECT_TRUE(BlocksEqual(result, plain));
        GlobalFree(plain);
        GlobalFree(result);
    }
    GlobalFree(source);
}

TEST_F(RemapTest, ExactPaletteColourWinsInBothModes) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 6);
    palette[17] = {33, 66, 99};
    // A duplicate of entry 17, so the test also shows that the lower of two exact entries is
    // taken.
    palette[18] = {33, 66, 99};
    HGLOBAL source = MakeDib24(1, 1, [](int32_t, int32_t) { return RGB(33, 66, 99); });
    for (uint32_t mode = 0; mode < 2; ++mode) {
        FastRemapScope scope(mode);
        HGLOBAL result = RemapToPalette(source, palette, 8, 256);
        EXPECT_EQ(PixelAt(result, 0, 0), 17);
        GlobalFree(result);
    }
    GlobalFree(source);
}

TEST_F(RemapTest, FastModeMatchesAbsentColoursAtFiveBits) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 3);  // no (7, 7, 7)
    // From (7, 7, 7) this entry is at 9 * 2^2 = 36 and black at 9 * 7^2 = 441. Rounded to five
    // bits the colour becomes black itself, and entry 0 is exact.
    palette[40] = {9, 9, 9};  // nearer to (7, 7, 7) than black, farther from (0, 0, 0)
    HGLOBAL source = MakeDib24(1, 1, [](int32_t, int32_t) { return RGB(7, 7, 7); });
    FastRemapScope fast(1);
    HGLOBAL result = RemapToPalette(source, palette, 8, 64);
    EXPECT_EQ(PixelAt(result, 0, 0), NearestPaletteIndex(0, 0, 0, palette, 64));
    EXPECT_EQ(PixelAt(result, 0, 0), 0);
    GlobalFree(result);
    // The rest of the test runs in the plain mode. The scope still restores the value from before
    // the test.
    FastRemap = 0;
    result = RemapToPalette(source, palette, 8, 64);
    EXPECT_EQ(PixelAt(result, 0, 0), 40);
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(RemapTest, OneBitSourceTakesWhiteAndBlackIndexes) {
    RgbPalette oddTable = {};
    // White and black are reversed here, so using the table would turn the result into its
    // negative.
    oddTable[0] = {255, 255, 255};  // the source's table is not consulted
    oddTable[1] = {0, 0, 0};
    HGLOBAL source = MakeIndexed(10, 3, 1, oddTable, [](int32_t x, int32_t y) { return (uint32_t)((x + y) & 1); });
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 1);  // white 15, black 0
    // With black away from index 0, a result that merely copied a zero bit would fail.
    std::swap(palette[0], palette[3]);     // black now at 3
    for (uint32_t mode = 0; mode < 2; ++mode) {
        FastRemapScope scope(mode);
        HGLOBAL result = RemapToPalette(source, palette, 4, 16);
        // Going from 1 bit to 1 bit keeps the indexes and does not look in the palette.
        HGLOBAL same = RemapToPalette(source, palette, 1, 2);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                EXPECT_EQ(PixelAt(result, x, y), ((x + y) & 1) ? 15 : 3);
                EXPECT_EQ(PixelAt(same, x, y), (x + y) & 1);
            }
        GlobalFree(result);
        GlobalFree(same);
    }
    GlobalFree(source);
}

TEST_F(RemapTest, FastModeWhiteWithoutAnExactEntryIsTheLastLookupEntry) {
    // No exact white: the fast mode takes lookup entry 32,767, the nearest to (248, 248, 248),
    // which is entry 1 (distance 36 against 471); the plain search from (255, 255, 255) picks
    // entry 2 (450 against 729).
    RgbPalette palette = {};
    palette[1] = {246, 246, 246};
    palette[2] = {255, 255, 240};
    // Both source entries are black. If the table were used, the second pixel would come out as 0.
    RgbPalette table = {};
    HGLOBAL source = MakeIndexed(2, 1, 1, table, [](int32_t x, int32_t) { return (uint32_t)x; });
    for (uint32_t mode = 0; mode < 2; ++mode) {
        FastRemapScope scope(mode);
        HGLOBAL result = RemapToPalette(source, palette, 8, 3);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(PixelAt(result, 0, 0), 0);
        EXPECT_EQ(PixelAt(result, 1, 0), mode ? 1 : 2) << "FastRemap " << mode;
        GlobalFree(result);
    }
    GlobalFree(source);
}

TEST_F(RemapTest, TableEntriesMatchOnlyTheFirstEntriesOfTheDepth) {
    RgbPalette table = {};
    // Red equals i, so the 256 entries are distinct even though the blue value wraps: i = 40 gives
    // 280, stored as 24.
    for (int i = 0; i < 256; ++i) table[i] = {(uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i * 7)};
    // Each table index appears in exactly one pixel, at x = i % 16 and y = i / 16.
    HGLOBAL source = MakeIndexed(16, 16, 8, table, [](int32_t x, int32_t y) { return (uint32_t)(y * 16 + x); });
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 6);
    palette[2] = {0, 0, 0};
    // Later writes replace earlier ones: table entries 200 to 255 end up at 100 to 155, and 156 to
    // 199 at their own numbers. These exact matches can be reached at 8 bits but not at 2 or 3.
    for (int i = 0; i < 256; ++i) palette[100 + i % 100] = table[i];  // exact, but beyond 2^bits
    for (uint32_t bits : {2u, 3u, 8u}) {
        HGLOBAL result = RemapToPalette(source, palette, bits, 256);
        for (int i = 0; i < 256; ++i) {
            // The depth limits the search to 4, 8 or 256 entries even though the call passes a
            // count of 256. An index past that limit would not fit the depth.
            const int32_t want = NearestPaletteIndex(table[i].red, table[i].green, table[i].blue, palette, 1 << bits);
            ASSERT_EQ(PixelAt(result, i % 16, i / 16), want) << bits << " " << i;
            if (bits < 8) {
                ASSERT_LT(PixelAt(result, i % 16, i / 16), 1 << bits);
            }
        }
        GlobalFree(result);
    }
    // At 1 bit a table index is set by the grey of its entry.
    HGLOBAL bw = RemapToPalette(source, palette, 1, 2);
    // Uses the same threshold as the 24-bit case: a level of exactly 128 still gives 0.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(PixelAt(bw, i % 16, i / 16), GreyLevel(table[i].red, table[i].green, table[i].blue) > 128 ? 1 : 0);
    GlobalFree(bw);
    GlobalFree(source);
}

// Refusal is a null handle. It covers a 32-bit source and the depths 0 and 9, just outside the
// range 1 to 8.
TEST_F(RemapTest, RefusesWhatItCannotReduce) {
    HGLOBAL wide = CreatePackedDib(2, 2, nullptr, 32);
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 6);
    EXPECT_EQ(RemapToPalette(wide, palette, 8, 256), nullptr);
    GlobalFree(wide);
    HGLOBAL source = MakeRandomDib24(2, 2, 1);
    EXPECT_EQ(RemapToPalette(source, palette, 0, 256), nullptr);
    EXPECT_EQ(RemapToPalette(source, palette, 9, 256), nullptr);
    GlobalFree(source);
}

TEST_F(RemapTest, AllocationFailuresLeaveNothing) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 6);
    HGLOBAL source = MakeRandomDib24(9, 7, 3);
    for (uint32_t mode = 0; mode < 2; ++mode) {
        FastRemapScope scope(mode);
        // The lambda frees what a successful call returned. A failed call gives no handle, so it
        // must release its own partial work.
        AllocationFailureSweep([&] {
            HGLOBAL result = RemapToPalette(source, palette, 8, 256);
            if (result) GlobalFree(result);
            return result != nullptr;
        });
    }
    GlobalFree(source);
}

TEST_F(RemapTest, KeyIndexMatchesOnTheLowTwentyFourBits) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 1);
    // The diagonal holds the key colour, and the other pixels differ from it by one in blue. A
    // comparison that was not exact would mark them too.
    HGLOBAL reference = MakeDib24(5, 4, [](int32_t x, int32_t y) { return x == y ? RGB(1, 2, 3) : RGB(1, 2, 4); });
    HGLOBAL reduced = MakeIndexed(5, 4, 4, palette, [](int32_t x, int32_t y) { return (uint32_t)(x + 2 * y) % 16; });
    // RGB(1, 2, 3) is 0x030201. The key has its top byte set to 0xFF as well, and that byte must
    // not prevent a match.
    HGLOBAL result = ApplyKeyIndex(reduced, reference, 0xFF030201u, 9);
    ASSERT_NE(result, nullptr);
    const void *a = GlobalLock(result);
    const void *b = GlobalLock(reduced);
    EXPECT_EQ(DibHeader(a)->biBitCount, 4);
    // The 40 bytes skipped are the bitmap header, and the next 64 are the colour table of 16
    // four-byte entries, which has to be carried over unchanged.
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t *>(a) + 40, static_cast<const uint8_t *>(b) + 40, 64), 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(GetDibPixel(a, x, y), x == y ? 9 : GetDibPixel(b, x, y));
    GlobalUnlock(result);
    GlobalUnlock(reduced);
    GlobalFree(result);

    AllocationFailureSweep([&] {
        // The same two images serve each attempt, so the call must neither free them nor take them
        // over, even when it fails.
        HGLOBAL r = ApplyKeyIndex(reduced, reference, RGB(1, 2, 3), 9);
        if (r) GlobalFree(r);
        return r != nullptr;
    });
    GlobalFree(reduced);
    GlobalFree(reference);
}
