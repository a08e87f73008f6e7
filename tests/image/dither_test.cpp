// Error-diffusion dithering, against a direct transcription of the diffusion rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/dither.h"
#include "image/palette.h"
#include "image/remap.h"
#include "tests/support/test_support.h"
#include "settings/settings.h"

namespace {

// Sets one global setting for the length of a block and restores the old value on every way out,
// an early return from a failed ASSERT included. It keeps a reference, so the setting must outlive
// the scope.
struct SettingScope {
    SettingScope(uint32_t &setting, uint32_t value) : variable(setting), saved(setting) { setting = value; }
    ~SettingScope() { variable = saved; }
    uint32_t &variable;
    uint32_t saved;
};

class DitherTest : public LeakCheck {};

int Clamp(int v) { return std::min(255, std::max(0, v)); }

// k/16 of an error as each rounding defines it.
int ReferenceShare(int k, int d, int rounding) {
    // The product is a whole number and 16 a power of two, so the quotient is exact and only the
    // chosen rounding alters it. For k = 7 and d = -5 it is -2.1875: floor gives -3, the other two
    // give -2.
    const double exact = k * d / 16.0;
    // Halves go away from zero on both sides, so a share of -d is always minus the share of d: 0.5
    // becomes 1 and -0.5 becomes -1.
    if (rounding == DitherNearest) return exact >= 0 ? (int)std::floor(exact + 0.5) : -(int)std::floor(0.5 - exact);
    if (rounding == DitherTowardZero) return (int)std::trunc(exact);
    return (int)std::floor(exact);
}

// Index of the colour dither for every picture pixel (x, y), made with plain vectors,
// pixel reads and the plain search (or the fast-mode definition).
std::vector<int> ReferenceColourDither(HGLOBAL source, const RgbTriple *palette, int count, int rounding = DitherFloor) {
    const void *dib = GlobalLock(source);
    const int w = DibHeader(dib)->biWidth, h = DibHeader(dib)->biHeight;
    RgbPalette table;
    // With a colour table the pixel value is only an index, and has to be turned into a colour
    // before any error is added.
    const bool tabled = DibColourTable(dib, table) > 0;
    std::vector<uint8_t> lookup(ColourLookup15Size);
    ColourLookup15(palette, count, lookup.data());
    // Three running sums per pixel: current is the row being dithered, next collects the error for
    // the row after it. The sums are plain ints, so they may leave 0..255 for a while.
    std::vector<int> current(3 * w, 0), next(3 * w, 0), result(w * h);
    for (int row = 0; row < h; ++row) {
        // Dithering starts at the bottom of the picture and works up, while y counts from the top.
        // Row 0 is therefore y = h - 1, and "next" always means the row above.
        const int y = h - 1 - row;
        for (int x = 0; x < w; ++x) {
            int v = GetDibPixel(dib, x, y);
            if (tabled) v = RGB(table[v].red, table[v].green, table[v].blue);
            // Added rather than assigned, because the sums already hold the error handed up by the
            // row below. Red is the low byte.
            current[3 * x] += v & 255;
            current[3 * x + 1] += v >> 8 & 255;
            current[3 * x + 2] += v >> 16 & 255;
        }
        for (int x = 0; x < w; ++x) {
            // Clamping happens once, when the pixel's turn comes, not at each addition. A sum of
            // 250 + 20 - 15 gives 255, where clamping on the way would give 240.
            const int c[3] = {Clamp(current[3 * x]), Clamp(current[3 * x + 1]), Clamp(current[3 * x + 2])};
            int index = -1;
            if (FastRemap) {
                // The fast mode looks for an exact entry first and stops at the lowest index that
                // has the colour.
                for (int j = 0; j < count && index < 0; ++j)
                    if (palette[j].red == c[0] && palette[j].green == c[1] && palette[j].blue == c[2]) index = j;
                // With no exact entry, the top five bits of each channel pick a cell of the
                // lookup. (100, 50, 200) goes to 12 + 32 * 6 + 1024 * 25 = 25804.
                if (index < 0) index = lookup[(c[0] >> 3) + 32 * (c[1] >> 3) + 1024 * (c[2] >> 3)];
            } else {
                index = NearestPaletteIndex(c[0], c[1], c[2], palette, count);
            }
            result[y * w + x] = index;
            const int p[3] = {palette[index].red, palette[index].green, palette[index].blue};
            for (int k = 0; k < 3; ++k) {
                // The error is measured from the clamped colour, so whatever was cut off above 255
                // or below 0 is lost and not passed on.
                const int d = c[k] - p[k];
                // The four shares are rounded separately and need not add up to d: with the floor,
                // d = -1 hands out -1 four times, while d = 1 hands out nothing. A share that
                // would fall outside the picture is dropped, not given to another neighbour.
                if (x + 1 < w) current[3 * (x + 1) + k] += ReferenceShare(7, d, rounding);
                if (row + 1 < h) {
                    if (x >= 1) next[3 * (x - 1) + k] += ReferenceShare(3, d, rounding);
                    if (x + 1 < w) next[3 * (x + 1) + k] += ReferenceShare(1, d, rounding);
                    next[3 * x + k] += ReferenceShare(5, d, rounding);
                }
            }
        }
        // The collected errors become the start of the following row. The buffer must then be
        // cleared, or this row's shares would be counted again one row later.
        current = next;
        std::fill(next.begin(), next.end(), 0);
    }
    GlobalUnlock(source);
    return result;
}

// The rules for one-bit results. They differ from the colour dither: the error is cut to a
// sixteenth before it is multiplied, sums are clamped at every addition, and the tone table is
// applied when a pixel is visited, after its neighbours' error has been added.
std::vector<int> ReferenceGreyDither(HGLOBAL source) {
    const void *dib = GlobalLock(source);
    const int w = DibHeader(dib)->biWidth, h = DibHeader(dib)->biHeight;
    uint8_t tone[256];
    DitherToneTable(DitherBrightness, DitherContrast, tone);
    std::vector<int> grey(w * h), result(w * h);  // indexed by picture y
    // Starting from the opposite ends lets the first pixel set both. For a flat picture lo and hi
    // end up equal.
    int lo = 255, hi = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = GetDibPixel(dib, x, y);
            grey[y * w + x] = GreyLevel(v & 255, v >> 8 & 255, v >> 16 & 255);
            lo = std::min(lo, grey[y * w + x]);
            hi = std::max(hi, grey[y * w + x]);
        }
    // The threshold lies midway between the darkest and lightest grey of the source as read,
    // before tone and diffusion. It stays fixed although the greys change below.
    const int threshold = (lo + hi) >> 1;
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const int t = tone[grey[y * w + x]];
            const int set = t > threshold;
            result[y * w + x] = set;
            // The result is compared with the picture's own extremes, not with 0 and 255. The
            // shift rounds down: t = 118 against hi = 200 gives -82 >> 4 = -6, so the right
            // neighbour gets -42, where 7/16 taken directly and floored would be -36.
            const int e = (t - (set ? hi : lo)) >> 4;
            // Each sum must stay within 0..255 because it is later used as an index into the tone
            // table.
            auto add = [&](int xx, int yy, int amount) { grey[yy * w + xx] = Clamp(grey[yy * w + xx] + amount); };
            if (y > 0) {
                if (x + 1 < w) add(x + 1, y - 1, e);
                if (x >= 1) add(x - 1, y - 1, 3 * e);
                add(x, y - 1, 5 * e);
            }
            if (x + 1 < w) add(x + 1, y, 7 * e);
        }
    GlobalUnlock(source);
    return result;
}

// Stops at the first wrong pixel. A failed ASSERT here leaves only this helper, so the calling
// test runs on and has to check for a null result itself before freeing it.
void ExpectPixels(HGLOBAL result, const std::vector<int> &want, int w, int h, const char *what) {
    ASSERT_NE(result, nullptr) << what;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(PixelAt(result, x, y), want[y * w + x]) << what << " at " << x << "," << y;
}

}  // namespace

TEST(DitherToneTable, DefaultsAndIdentity) {
    uint8_t t[256];
    // Zero brightness and contrast leave every level alone except the two ends, which are pulled
    // in to 1 and 254.
    DitherToneTable(0, 0, t);
    EXPECT_EQ(t[0], 1);
    EXPECT_EQ(t[255], 254);
    for (int i = 1; i < 255; ++i) EXPECT_EQ(t[i], i);
    // With 20 and 20 the middle is lifted and everything from 215 up saturates at 254. The flat
    // picture in the GreyDither test relies on 100 becoming 118.
    DitherToneTable(20, 20, t);
    EXPECT_EQ(t[0], 1);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[2], 2);
    EXPECT_EQ(t[100], 118);
    EXPECT_EQ(t[214], 253);
    for (int i = 215; i < 256; ++i) EXPECT_EQ(t[i], 254) << i;
}

TEST_F(DitherTest, ColourDitherFollowsTheDiffusionRules) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 3);
    // A width of 1 has no side neighbours and a height of 1 no next row, so each edge condition is
    // met alone. Widths 13 and 33 give 24-bit rows of 39 and 99 bytes, which need padding to a
    // multiple of four.
    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {1, 6}, {7, 1}, {2, 2}, {13, 9}, {33, 17}};
    uint32_t seed = 1;
    for (uint32_t mode = 0; mode < 2; ++mode) {
        // The scope has to cover both the call under test and the reference, since the reference
        // reads FastRemap too.
        SettingScope scope(FastRemap, mode);
        for (const Size &s : sizes)
            for (uint32_t bits : {3u, 6u}) {
                // Palette 3 has 64 colours. The 3-bit run is given only its first 8, so an index
                // past the count would show up as a mismatch.
                const int count = bits == 3 ? 8 : 64;
                HGLOBAL source = MakeRandomDib24(s.w, s.h, seed++);
                HGLOBAL result = DitherToPalette(source, palette, bits, count);
                ExpectPixels(result, ReferenceColourDither(source, palette, count), s.w, s.h, "colour");
                if (result) GlobalFree(result);
                GlobalFree(source);
            }
    }
}

// Smooth ramps with a little noise: neighbouring pixels close in colour, as in photos.
HGLOBAL MakeSmoothDib24(int w, int h, uint32_t seed) {
    HGLOBAL dib = CreatePackedDib(w, h, nullptr, 24);
    void *p = GlobalLock(dib);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A small generator on unsigned arithmetic, where wrapping is well defined, so a seed
            // always gives the same picture.
            seed = seed * 1103515245u + 12345u;
            // The top three bits give 0..7, so the noise is -4..3. One value serves all three
            // channels of a pixel.
            const int n = (int)(seed >> 29) - 4;
            // The clamp matters at the dark edges: x = 0 with noise -4 would otherwise reach RGB
            // as -4 and wrap to 252.
            SetDibPixel(p, x, y, RGB(Clamp(x * 255 / w + n), Clamp(y * 255 / h + n), Clamp((x + y) * 127 / (w + h) + 60 + n)));
        }
    GlobalUnlock(dib);
    return dib;
}

// Full 8-bit reductions through 256-entry palettes where ties abound: a grid of equidistant
// levels, the same 128 colours twice, and a few colours repeated over every entry.
TEST_F(DitherTest, FullPalettesWithTiesFollowTheDiffusionRules) {
    RgbPalette grid, twice, few;
    GetFixedPalette(grid, nullptr, 6);
    GetFixedPalette(twice, nullptr, 4);
    // Each colour of the upper half also stands 128 entries lower, so a search that does not
    // prefer the lowest index fails at once.
    for (int i = 0; i < 128; ++i) twice[128 + i] = twice[i];
    // Four reds times two greens make 8 different colours, repeated every 8 entries, so each
    // occurs 32 times.
    for (int i = 0; i < 256; ++i) few[i] = RgbTriple{(uint8_t)(85 * (i % 4)), (uint8_t)(85 * (i / 4 % 2)), 128};
    const RgbTriple *palettes[] = {grid, twice, few};
    uint32_t seed = 7;
    for (uint32_t mode = 0; mode < 2; ++mode) {
        SettingScope scope(FastRemap, mode);
        for (const RgbTriple *palette : palettes)
            for (int smooth = 0; smooth < 2; ++smooth) {
                HGLOBAL source = smooth ? MakeSmoothDib24(61, 37, seed++) : MakeRandomDib24(61, 37, seed++);
                HGLOBAL result = DitherToPalette(source, palette, 8, 256);
                ExpectPixels(result, ReferenceColourDither(source, palette, 256), 61, 37, smooth ? "smooth" : "random");
                if (result) GlobalFree(result);
                GlobalFree(source);
            }
    }
}

// Every rounding of the shares, on 24-bit sources (the 8-bit result's own loop) and on 4-bit
// results and colour-table sources (the general loop), through a matcher.
TEST_F(DitherTest, EveryRoundingFollowsTheDiffusionRules) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 6);
    uint32_t seed = 40;
    for (int32_t rounding : {DitherFloor, DitherNearest, DitherTowardZero})
        for (uint32_t bits : {8u, 4u})
            for (int smooth = 0; smooth < 2; ++smooth) {
                SCOPED_TRACE(testing::Message() << "rounding " << rounding << ", bits " << bits << ", smooth " << smooth);
                const int32_t count = bits == 8 ? 256 : 16;
                HGLOBAL source = smooth ? MakeSmoothDib24(61, 37, seed++) : MakeRandomDib24(61, 37, seed++);
                // The same picture with a colour table, so that both kinds of source go through
                // every rounding.
                HGLOBAL tabled = RemapToPalette(source, palette, 8, 256);
                for (HGLOBAL input : {source, tabled}) {
                    ColourMatcher matcher;
                    // The matcher is opened for the same bits and count that the dither below is
                    // given, and afresh for each input.
                    ASSERT_TRUE(OpenDitherMatcher(&matcher, palette, bits, count));
                    HGLOBAL result = DitherWithMatcher(input, bits, &matcher, rounding);
                    ExpectPixels(result, ReferenceColourDither(input, palette, count, rounding), 61, 37, "colour");
                    if (result) GlobalFree(result);
                    CloseColourMatcher(&matcher);
                }
                GlobalFree(tabled);
                GlobalFree(source);
            }
}

// The floor of the shares drifts dark: a picture and its negative, over a palette and its
// negative, are dithered as each other's negatives only by the symmetric roundings.
TEST_F(DitherTest, SymmetricRoundingsDitherTheNegativeAsTheNegative) {
    RgbPalette palette, negative;
    GetFixedPalette(palette, nullptr, 3);
    for (int i = 0; i < 256; ++i)
        negative[i] = RgbTriple{(uint8_t)(255 - palette[i].red), (uint8_t)(255 - palette[i].green),
                                (uint8_t)(255 - palette[i].blue)};
    HGLOBAL source = MakeSmoothDib24(64, 32, 5);
    HGLOBAL inverted = CreatePackedDib(64, 32, nullptr, 24);
    {
        const void *in = GlobalLock(source);
        void *out = GlobalLock(inverted);
        // Flipping the 24 colour bits turns each channel v into 255 - v.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) SetDibPixel(out, x, y, 0xFFFFFF & ~GetDibPixel(in, x, y));
        GlobalUnlock(inverted);
        GlobalUnlock(source);
    }
    // In the negative every error changes sign. If the shares change sign with it, all sums stay
    // mirrored, clamping included, and each pixel picks the same index. The floor breaks this:
    // 7/16 of 5 gives 2, but of -5 gives -3.
    for (int32_t rounding : {DitherFloor, DitherNearest, DitherTowardZero}) {
        ColourMatcher one, other;
        ASSERT_TRUE(OpenDitherMatcher(&one, palette, 3, 8));
        ASSERT_TRUE(OpenDitherMatcher(&other, negative, 3, 8));
        HGLOBAL a = DitherWithMatcher(source, 3, &one, rounding), b = DitherWithMatcher(inverted, 3, &other, rounding);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        const void *pa = GlobalLock(a), *pb = GlobalLock(b);
        // Indices are compared, not colours, because entry i of one palette is the negative of
        // entry i of the other.
        int differing = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) differing += GetDibPixel(pa, x, y) != GetDibPixel(pb, x, y);
        GlobalUnlock(a);
        GlobalUnlock(b);
        // The floor is expected to differ somewhere, which shows that this picture can tell the
        // roundings apart.
        if (rounding == DitherFloor)
            EXPECT_GT(differing, 0) << "the floor's drift";
        else
            EXPECT_EQ(differing, 0) << "rounding " << rounding;
        GlobalFree(a);
        GlobalFree(b);
        CloseColourMatcher(&one);
        CloseColourMatcher(&other);
    }
    GlobalFree(inverted);
    GlobalFree(source);
}

TEST_F(DitherTest, ErrorGoesOnlyRightInTheTopRow) {
    // One row: black takes 100, so 7/16 of it (43) lifts the second pixel past the midpoint.
    RgbPalette palette = {};
    palette[1] = {255, 255, 255};
    // Only the 7/16 share is enough here: 90 + 43 = 133 is nearer white, while 5/16 would give 90
    // + 31 = 121 and stay black.
    HGLOBAL source = MakeDib24(2, 1, [](int32_t x, int32_t) { return x ? RGB(90, 90, 90) : RGB(100, 100, 100); });
    HGLOBAL result = DitherToPalette(source, palette, 2, 2);
    EXPECT_EQ(PixelAt(result, 0, 0), 0);
    EXPECT_EQ(PixelAt(result, 1, 0), 1);
    GlobalFree(result);
    GlobalFree(source);
    // Width 1: only 5/16 (31) reaches the pixel above: 100 + 31 is white, 3/16 or 1/16 would not be.
    source = MakeDib24(1, 2, [](int32_t, int32_t) { return RGB(100, 100, 100); });
    result = DitherToPalette(source, palette, 2, 2);
    // y = 1 is the bottom row and is dithered first, so it receives no error and stays black.
    EXPECT_EQ(PixelAt(result, 0, 1), 0);
    EXPECT_EQ(PixelAt(result, 0, 0), 1);
    GlobalFree(result);
    GlobalFree(source);
}

// Dithering must work on the colours behind the indices. Entry 77 of this table is the grey (77,
// 77, 77); the bare value 77 read as a colour would be a dark red.
TEST_F(DitherTest, ColourTableSourcesUseTheirEntries) {
    RgbPalette table;
    GetFixedPalette(table, nullptr, 8);
    HGLOBAL source = CreatePackedDib(11, 5, table, 8);
    void *p = GlobalLock(source);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 11; ++x) SetDibPixel(p, x, y, (uint32_t)(x * 23 + y * 7));
    GlobalUnlock(source);
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 1);
    HGLOBAL result = DitherToPalette(source, palette, 4, 16);
    ExpectPixels(result, ReferenceColourDither(source, palette, 16), 11, 5, "8-bit source");
    GlobalFree(result);
    GlobalFree(source);
}

// Every pixel is exactly a palette colour, so each error is zero, nothing is diffused, and the
// dither has to pick the same entries as the plain remap.
TEST_F(DitherTest, PaletteColoursDitherLikeTheRemap) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 6);
    HGLOBAL source = MakeDib24(20, 10, [&](int32_t x, int32_t y) {
        const RgbTriple &e = palette[(x * 31 + y * 17) % 256];
        return RGB(e.red, e.green, e.blue);
    });
    HGLOBAL dithered = DitherToPalette(source, palette, 8, 256);
    HGLOBAL remapped = RemapToPalette(source, palette, 8, 256);
    EXPECT_TRUE(BlocksEqual(dithered, remapped));
    GlobalFree(dithered);
    GlobalFree(remapped);
    GlobalFree(source);
}

TEST_F(DitherTest, GreyDither) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 0);
    // A flat grey 100: the default tone lifts it to 118, above the threshold 100, everywhere.
    HGLOBAL flat = MakeDib24(9, 4, [](int32_t, int32_t) { return RGB(101, 101, 101); });
    HGLOBAL result = DitherToPalette(flat, palette, 1, 2);
    ASSERT_NE(result, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(PixelAt(result, x, y), 1);
    GlobalFree(result);
    GlobalFree(flat);

    struct Case {
        int w, h;
        uint32_t brightness, contrast;
    } cases[] = {{1, 1, 20, 20}, {1, 7, 20, 20}, {8, 1, 20, 20}, {17, 11, 20, 20}, {17, 11, 0, 0}, {16, 9, 60, 90}};
    uint32_t seed = 50;
    for (const Case &c : cases) {
        // Both settings must be in place before the dither and the reference run, as the reference
        // builds its tone table from them.
        SettingScope b(DitherBrightness, c.brightness), k(DitherContrast, c.contrast);
        HGLOBAL source = MakeRandomDib24(c.w, c.h, seed++);
        HGLOBAL r = DitherToPalette(source, palette, 1, 2);
        ExpectPixels(r, ReferenceGreyDither(source), c.w, c.h, "grey");
        if (r) GlobalFree(r);
        GlobalFree(source);
    }
}

TEST_F(DitherTest, RefusesOneBitSources) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 0);
    HGLOBAL source = CreatePackedDib(4, 4, palette, 1);
    // One-bit sources are turned down whatever the result depth. The source still belongs to the
    // caller and is freed below.
    EXPECT_EQ(DitherToPalette(source, palette, 1, 2), nullptr);
    EXPECT_EQ(DitherToPalette(source, palette, 8, 2), nullptr);
    GlobalFree(source);
}

TEST_F(DitherTest, AllocationFailuresLeaveNothing) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 6);
    HGLOBAL source = MakeRandomDib24(9, 7, 3);
    // One bit takes the grey path and eight bits the colour path, so the failures reach both.
    for (uint32_t bits : {1u, 8u})
        for (uint32_t mode = 0; mode < 2; ++mode) {
            SettingScope scope(FastRemap, mode);
            // The source is made outside the sweep, so only the dither's own allocations are made
            // to fail. The callback frees any result and reports whether it got one.
            AllocationFailureSweep([&] {
                HGLOBAL result = DitherToPalette(source, palette, bits, bits == 1 ? 2 : 256);
                if (result) GlobalFree(result);
                return result != nullptr;
            });
        }
    GlobalFree(source);
}

// One matcher serving frame after frame, as a build's workers use it, reduces each frame as a
// matcher of its own does: the colours it remembers from earlier frames change no result.
TEST_F(DitherTest, AMatcherSharedAcrossFramesGivesEachFrameItsOwnResult) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 5);
    struct Case {
        const char *name;
        bool dither;
        uint32_t fastRemap, bits;
        int32_t count;
    };
    const Case cases[] = {
        {"dither, exact search", true, 0, 8, 216}, {"dither, fast remap", true, 1, 8, 216},
        {"remap, exact search", false, 0, 8, 216}, {"remap, fast remap", false, 1, 8, 216},
        {"dither, 4 bits", true, 0, 4, 16},        {"grey dither", true, 0, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The mode is set before the shared matcher is opened and stays the same for all its
        // frames, so the calls that get no matcher run in the same mode.
        SettingScope scope(FastRemap, c.fastRemap);
        ColourMatcher shared;
        // Dithers and plain remaps open their matcher through different functions; each case must
        // use the one that belongs to the call it makes below.
        ASSERT_TRUE(c.dither ? OpenDitherMatcher(&shared, palette, c.bits, c.count)
                             : OpenColourMatcher(&shared, palette, c.count));
        for (uint32_t frame = 0; frame < 4; ++frame) {
            HGLOBAL source = MakeRandomDib24(37, 23, 100 + frame);
            HGLOBAL alone = c.dither ? DitherToPalette(source, palette, c.bits, c.count)
                                     : RemapToPalette(source, palette, c.bits, c.count);
            // No rounding is passed, so the shared matcher is used with the default one, to be
            // compared with DitherToPalette, which takes no rounding at all.
            HGLOBAL served = c.dither ? DitherWithMatcher(source, c.bits, &shared) : RemapWithMatcher(source, c.bits, &shared);
            ASSERT_NE(alone, nullptr);
            ASSERT_NE(served, nullptr);
            EXPECT_TRUE(BlocksEqual(alone, served)) << "frame " << frame;
            GlobalFree(alone);
            GlobalFree(served);
            GlobalFree(source);
        }
        CloseColourMatcher(&shared);
    }
}
