// Fixed palettes, the nearest search, grey levels, sorting and both matching modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/palette.h"
#include "tests/support/test_support.h"
#include "settings/settings.h"

namespace {

// Sets FastRemap for a block and restores the value found at the start, even if the test assigns
// FastRemap again in between or leaves early through an ASSERT.
struct FastRemapScope {
    explicit FastRemapScope(uint32_t on) : saved(FastRemap) { FastRemap = on; }
    ~FastRemapScope() { FastRemap = saved; }
    uint32_t saved;
};

bool SameColour(const RgbTriple &entry, int r, int g, int b) {
    return entry.red == r && entry.green == g && entry.blue == b;
}

// A xorshift step: the state is also the result. Zero would stay zero for ever, so each seed must
// be nonzero; a fixed seed repeats the same sequence on every run.
uint32_t NextRandom(uint32_t *state) {
    *state ^= *state << 13;
    *state ^= *state >> 17;
    *state ^= *state << 5;
    return *state;
}

}  // namespace

TEST(FixedPalette, CountsBitsAndNamedEntries) {
    // Each case gives the count, the bits and one entry to look up. In palette 3, entry 27 is 16 *
    // 1 + 4 * 2 + 3, the steps of red 85, green 170 and blue 255. Number 12 lies past the last
    // palette and is expected to give the values of number 6.
    struct Case {
        uint32_t number;
        int32_t colours;
        uint32_t bits;
        int index, r, g, b;
    } cases[] = {
        {0, 2, 1, 1, 255, 255, 255},   {1, 16, 4, 8, 192, 192, 192},  {1, 16, 4, 9, 255, 0, 0},
        {2, 32, 5, 13, 85, 170, 255},  {3, 64, 6, 27, 85, 170, 255},  {4, 128, 7, 127, 255, 255, 255},
        {4, 128, 7, 5, 0, 36, 85},     {5, 216, 8, 215, 255, 255, 255}, {5, 216, 8, 6, 51, 0, 0},
        {5, 216, 8, 36, 0, 51, 0},     {6, 256, 8, 255, 255, 255, 255}, {6, 256, 8, 4, 0, 36, 0},
        {7, 256, 8, 112, 1, 1, 1},     {7, 256, 8, 143, 254, 254, 254}, {7, 256, 8, 144, 128, 146, 0},
        {7, 256, 8, 111, 128, 109, 255}, {8, 256, 8, 77, 77, 77, 77},  {12, 256, 8, 4, 0, 36, 0},
    };
    for (const Case &c : cases) {
        RgbPalette palette;
        // Filled with junk first, so that an entry the call leaves untouched cannot pass for
        // black.
        std::memset(palette, 0xAB, sizeof palette);
        uint32_t bits = 0;
        EXPECT_EQ(GetFixedPalette(palette, &bits, c.number), c.colours) << c.number;
        EXPECT_EQ(bits, c.bits) << c.number;
        EXPECT_TRUE(SameColour(palette[c.index], c.r, c.g, c.b)) << "palette " << c.number << " entry " << c.index;
        EXPECT_TRUE(SameColour(palette[0], 0, 0, 0)) << c.number;
        // Entries past the count must be cleared to black, not left as they were.
        for (int i = c.colours; i < 256; ++i) EXPECT_TRUE(SameColour(palette[i], 0, 0, 0)) << c.number << " " << i;
        uint32_t onlyBits = 0;
        // The palette pointer may be null when only the count and bits are wanted; further down
        // the bits pointer is null instead.
        EXPECT_EQ(GetFixedPalette(nullptr, &onlyBits, c.number), c.colours);
        EXPECT_EQ(onlyBits, c.bits);
    }
    RgbPalette palette;
    std::memset(palette, 0xAB, sizeof palette);
    // This number stands for no stored palette: the count is 0, yet the junk in the first entry is
    // still cleared.
    EXPECT_EQ(GetFixedPalette(palette, nullptr, FixedPaletteMatchOriginal), 0);
    EXPECT_TRUE(SameColour(palette[0], 0, 0, 0));
}

TEST(FixedPalette, StoredTablesFollowTheirLevels) {
    // Six levels per channel, with green changing slowest and blue fastest: entry 6 is (51, 0, 0)
    // and entry 36 is (0, 51, 0).
    const int L6[6] = {0, 51, 102, 153, 204, 255};
    for (int g = 0; g < 6; ++g)
        for (int r = 0; r < 6; ++r)
            for (int b = 0; b < 6; ++b)
                EXPECT_TRUE(SameColour(FixedPaletteTable216[g * 36 + r * 6 + b], L6[r], L6[g], L6[b]));

    // 7 * 8 * 4 = 224 colours, which with the 32 greys below fill all 256 entries. Here red
    // changes slowest, unlike in the 216-colour table.
    const int red[7] = {0, 43, 85, 128, 170, 213, 255}, green[8] = {0, 36, 73, 109, 146, 182, 219, 255},
              blue[4] = {0, 85, 170, 255};
    // The greys run from 1 to 254, as black and white are already among the 224 colours.
    const int greys[32] = {1,   8,   16,  24,  32,  41,  49,  57,  65,  74,  82,  90,  98,  106, 115, 123,
                           131, 139, 148, 156, 164, 172, 180, 189, 197, 205, 213, 222, 230, 238, 246, 254};
    std::vector<RgbTriple> colours;
    for (int r : red)
        for (int g : green)
            for (int b : blue) colours.push_back(RgbTriple{(uint8_t)r, (uint8_t)g, (uint8_t)b});
    for (int i = 0; i < 256; ++i) {
        const RgbTriple &e = FixedPaletteTable256Grey[i];
        if (i >= 112 && i < 144) {
            EXPECT_TRUE(SameColour(e, greys[i - 112], greys[i - 112], greys[i - 112])) << i;
        } else {
            // The greys sit in the middle, at 112..143, so colours after them are shifted by 32.
            // Entry 144 is colour 112 = 3 * 32 + 4 * 4, that is (128, 146, 0).
            const RgbTriple &want = colours[i < 112 ? i : i - 32];
            EXPECT_TRUE(SameColour(e, want.red, want.green, want.blue)) << i;
        }
    }
}

TEST(FixedPalette, ResourceLayout) {
    uint8_t bytes[PaletteResourceSize];
    // A nonzero fill, so that the bytes expected to be zero must really have been written.
    std::memset(bytes, 0xEE, sizeof bytes);
    MakePaletteResource(FixedPaletteTable256Grey, bytes);
    const char title[] = "TRVNRSRC256 colour palette";
    // The comparison leaves out the string's closing zero; the loop below checks the padding from
    // there up to byte 72.
    EXPECT_EQ(std::memcmp(bytes, title, sizeof title - 1), 0);
    for (size_t i = sizeof title - 1; i < 72; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[72], 0x00);
    EXPECT_EQ(bytes[73], 0x01);
    EXPECT_EQ(bytes[74], 0);
    EXPECT_EQ(std::memcmp(bytes + 75, "CMAP", 4), 0);
    EXPECT_EQ(bytes[79], 1);
    for (int i = 80; i < 84; ++i) EXPECT_EQ(bytes[i], 0);
    EXPECT_EQ(bytes[84], 3);
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 7);
    // 256 entries of three bytes each follow the header, red first. This also ties the stored
    // table to what GetFixedPalette returns for number 7.
    EXPECT_EQ(std::memcmp(bytes + 85, palette, 768), 0);
    EXPECT_EQ(bytes[85 + 3 * 112], 1);  // red of the first grey
}

TEST(ColourCount, BitsAtTheBoundaries) {
    // Each power of two is paired with the count just above it, where one more bit is needed. Zero
    // and negative counts still give 1, and 257 no longer fits a palette, so the answer jumps to
    // 24.
    const int32_t n[] = {-5, 0, 2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 64, 65, 128, 129, 256, 257};
    const uint32_t bits[] = {1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 24};
    for (size_t i = 0; i < sizeof n / sizeof n[0]; ++i) EXPECT_EQ(BitsForColourCount(n[i]), bits[i]) << n[i];
}

TEST(NearestPaletteIndex, ExactFirstThenLeastDistanceLowestIndex) {
    // The palette starts out all black, so entries not assigned below are exact matches for black
    // too.
    RgbPalette palette = {};
    palette[0] = {10, 10, 10};
    palette[2] = {0, 0, 0};
    palette[5] = {0, 0, 0};
    EXPECT_EQ(NearestPaletteIndex(0, 0, 0, palette, 6), 1);  // entry 1 is black too (zero)
    palette[1] = {200, 0, 0};
    EXPECT_EQ(NearestPaletteIndex(0, 0, 0, palette, 6), 2);
    // With no entries to search, the answer is 0 rather than an error value, so a caller cannot
    // tell it from a real match on entry 0.
    EXPECT_EQ(NearestPaletteIndex(0, 0, 0, palette, 0), 0);
    EXPECT_EQ(NearestPaletteIndex(0, 0, 0, palette, -3), 0);

    RgbPalette windows;
    GetFixedPalette(windows, nullptr, 1);
    EXPECT_EQ(NearestPaletteIndex(100, 100, 100, windows, 16), 7);

    // Equal distances go to the lower index, whichever entry comes first.
    RgbPalette tie = {};
    // White at index 0 is far from every colour asked for, so the expected 1 cannot be mistaken
    // for a search that simply returns 0.
    tie[0] = {255, 255, 255};
    tie[1] = {100, 0, 0};
    tie[2] = {120, 0, 0};
    EXPECT_EQ(NearestPaletteIndex(110, 0, 0, tie, 3), 1);
    tie[1] = {120, 0, 0};
    tie[2] = {100, 0, 0};
    EXPECT_EQ(NearestPaletteIndex(110, 0, 0, tie, 3), 1);
    // Ties across channels: 3 * 2^2 = 12 = 4 * 1^2 + 2 * 2^2.
    tie[1] = {12, 10, 10};
    tie[2] = {10, 11, 12};
    EXPECT_EQ(NearestPaletteIndex(10, 10, 10, tie, 3), 1);
    // The same two entries swapped: the answer stays 1, so the index decides the tie and not the
    // channel in which the colours differ.
    tie[1] = {10, 11, 12};
    tie[2] = {12, 10, 10};
    EXPECT_EQ(NearestPaletteIndex(10, 10, 10, tie, 3), 1);
}

TEST(GreyLevel, TruncatesEachTerm) {
    // The terms are cut one by one: 38 for red, 75 for green and 14 for blue make 127, not 128.
    // This is why a flat 101 becomes 100 below.
    EXPECT_EQ(GreyLevel(128, 128, 128), 127);
    EXPECT_EQ(GreyLevel(130, 130, 130), 129);
    EXPECT_EQ(GreyLevel(101, 101, 101), 100);
    EXPECT_EQ(GreyLevel(255, 255, 255), 255);
    EXPECT_EQ(GreyLevel(0, 0, 128), 14);
    EXPECT_EQ(GreyLevel(128, 0, 0), 38);
}

TEST(SortPaletteByGrey, AscendingAndStable) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 1);
    SortPaletteByGrey(palette, 16);
    EXPECT_TRUE(SameColour(palette[0], 0, 0, 0));
    EXPECT_TRUE(SameColour(palette[1], 0, 0, 128));  // grey 14
    EXPECT_TRUE(SameColour(palette[2], 0, 0, 255));  // grey 28, before (128, 0, 0) at 38
    EXPECT_TRUE(SameColour(palette[3], 128, 0, 0));
    EXPECT_TRUE(SameColour(palette[15], 255, 255, 255));
    for (int i = 1; i < 16; ++i)
        EXPECT_LE(GreyLevel(palette[i - 1].red, palette[i - 1].green, palette[i - 1].blue),
                  GreyLevel(palette[i].red, palette[i].green, palette[i].blue));

    // Equal grey levels keep their order; entries past the count stay.
    RgbPalette same = {};
    same[0] = {200, 200, 200};
    same[1] = {0, 0, 255};    // grey 28
    same[2] = {93, 0, 0};     // grey 28
    same[3] = {0, 0, 0};
    same[4] = {1, 1, 1};      // outside the count
    SortPaletteByGrey(same, 4);
    EXPECT_TRUE(SameColour(same[0], 0, 0, 0));
    EXPECT_TRUE(SameColour(same[1], 0, 0, 255));
    EXPECT_TRUE(SameColour(same[2], 93, 0, 0));
    EXPECT_TRUE(SameColour(same[3], 200, 200, 200));
    EXPECT_TRUE(SameColour(same[4], 1, 1, 1));
    // Counts of 1 and 0 leave nothing to sort and must change nothing.
    SortPaletteByGrey(same, 1);
    SortPaletteByGrey(same, 0);
    EXPECT_TRUE(SameColour(same[0], 0, 0, 0));
}

class MatchColourTest : public LeakCheck {};

// Random palettes of every kind that make ties likely: coarse grids, duplicates, few
// entries, and full random ones.
std::vector<std::pair<std::vector<RgbTriple>, int32_t>> TestPalettes() {
    // Each item is a palette and the number of entries in use. The vector itself is always 256
    // long, with black after the count.
    std::vector<std::pair<std::vector<RgbTriple>, int32_t>> palettes;
    uint32_t state = 12345;
    for (int kind = 0; kind < 12; ++kind) {
        std::vector<RgbTriple> p(256, RgbTriple{0, 0, 0});
        // Within each group of four kinds the counts are 256, then 1 to 256, then 2 to 9, then
        // 200. None is 0, so the tests may take a remainder by the count.
        const int32_t count = kind % 4 == 0 ? 256 : kind % 4 == 1 ? 1 + (int32_t)(NextRandom(&state) % 256)
                                                : kind % 4 == 2 ? 2 + (int32_t)(NextRandom(&state) % 8) : 200;
        const uint32_t grid = kind < 4 ? 1 : kind < 8 ? 32 : 85;  // coarse grids give many ties
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t v = NextRandom(&state);
            // Rounds each channel down to the grid: 200 becomes 192 on a grid of 32 and 170 on a
            // grid of 85.
            p[i] = RgbTriple{(uint8_t)((v & 255) / grid * grid), (uint8_t)((v >> 8 & 255) / grid * grid),
                             (uint8_t)((v >> 16 & 255) / grid * grid)};
            // About one entry in seven is replaced by a copy of an earlier one; v % i is always
            // below i, so the copied entry is already filled in.
            if (i > 0 && v % 7 == 0) p[i] = p[v % i];  // duplicates
        }
        palettes.push_back({p, count});
    }
    std::vector<RgbTriple> fixed(256);
    for (uint32_t number = 0; number < 9; ++number) {
        GetFixedPalette(fixed.data(), nullptr, number);
        // The count is 256 even for the smaller palettes, so their black tail takes part as
        // duplicates of entry 0.
        palettes.push_back({fixed, 256});
    }
    return palettes;
}

TEST_F(MatchColourTest, AcceleratedSearchEqualsPlainSearch) {
    FastRemapScope plainMode(0);
    uint32_t state = 99;
    // The list lives until the loop ends, so the pointer taken from each entry stays valid for as
    // long as its matcher is open.
    for (auto &entry : TestPalettes()) {
        const RgbTriple *palette = entry.first.data();
        ColourMatcher matcher;
        ASSERT_TRUE(OpenColourMatcher(&matcher, palette, entry.second));
        for (int i = 0; i < 60000; ++i) {
            const uint32_t v = NextRandom(&state);
            int r = v & 255, g = v >> 8 & 255, b = v >> 16 & 255;
            if (i % 3 == 0) {  // near and on palette colours, where ties and exact hits live
                const RgbTriple &e = palette[v % entry.second];
                // The offsets use the top eight bits of v, which the random colour above does not:
                // red and blue move by -3..4 and green by -1..2, then are clamped to stay valid.
                r = std::min(255, std::max(0, e.red + (int)(v >> 24 & 7) - 3));
                g = std::min(255, std::max(0, e.green + (int)(v >> 27 & 3) - 1));
                b = std::min(255, std::max(0, e.blue + (int)(v >> 29 & 7) - 3));
            }
            // Indices are compared, so among equally near entries the matcher must also settle on
            // the lowest one.
            ASSERT_EQ(MatchColour(&matcher, r, g, b), NearestPaletteIndex(r, g, b, palette, entry.second))
                << r << "," << g << "," << b << " count " << entry.second;
        }
        CloseColourMatcher(&matcher);
    }
}

TEST_F(MatchColourTest, EveryColourAgainstTheOrthogonalPalette) {
    FastRemapScope plainMode(0);
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 6);
    ColourMatcher matcher;
    ASSERT_TRUE(OpenColourMatcher(&matcher, palette, 256));
    // Green takes every value, while red goes in steps of 3 and blue in steps of 5. Both steps
    // divide 255, so the two ends of each channel are still tried, in over a million searches.
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; b += 5)
                ASSERT_EQ(MatchColour(&matcher, r, g, b), NearestPaletteIndex(r, g, b, palette, 256));
    CloseColourMatcher(&matcher);
}

TEST_F(MatchColourTest, FastModeIsExactEntryElseFiveBitLookup) {
    FastRemapScope fastMode(1);
    std::vector<uint8_t> lookup(ColourLookup15Size);
    uint32_t state = 7;
    for (auto &entry : TestPalettes()) {
        const RgbTriple *palette = entry.first.data();
        const int32_t count = entry.second;
        ColourLookup15(palette, count, lookup.data());
        // A cell stands for its lowest corner, so its channels are multiples of 8 up to 248. k =
        // 97 is the cell of (8, 24, 0). The step of 97 shares no factor with 32, so the sampled
        // cells vary in every channel.
        for (int k = 0; k < ColourLookup15Size; k += 97)
            ASSERT_EQ(lookup[k], NearestPaletteIndex(8 * (k & 31), 8 * (k >> 5 & 31), 8 * (k >> 10), palette, count));
        ColourMatcher matcher;
        ASSERT_TRUE(OpenColourMatcher(&matcher, palette, count));
        for (int i = 0; i < 40000; ++i) {
            const uint32_t v = NextRandom(&state);
            int r = v & 255, g = v >> 8 & 255, b = v >> 16 & 255;
            // Odd rounds ask for a colour taken from the palette, because a random colour would
            // seldom meet an exact entry.
            if (i % 2) {
                const RgbTriple &e = palette[v % count];
                r = e.red, g = e.green, b = e.blue;
            }
            // The expected answer is built from the definition: the first entry with exactly this
            // colour, and only without one the lookup cell, even where a full search would find a
            // nearer entry.
            int32_t want = -1;
            for (int32_t j = 0; j < count && want < 0; ++j)
                if (palette[j].red == r && palette[j].green == g && palette[j].blue == b) want = j;
            if (want < 0) want = lookup[(r >> 3) + 32 * (g >> 3) + 1024 * (b >> 3)];
            ASSERT_EQ(MatchColour(&matcher, r, g, b), want) << r << "," << g << "," << b;
        }
        CloseColourMatcher(&matcher);
    }
}

TEST_F(MatchColourTest, FastModeMatchesAbsentColoursAtFiveBits) {
    FastRemapScope fastMode(1);
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 7);
    ColourMatcher matcher;
    ASSERT_TRUE(OpenColourMatcher(&matcher, palette, 256));
    // All of 0..7 share the first cell of each channel. (7, 7, 7) is not in the palette, so it
    // gets the answer for black.
    EXPECT_EQ(MatchColour(&matcher, 7, 7, 7), MatchColour(&matcher, 0, 0, 0));
    EXPECT_EQ(MatchColour(&matcher, 1, 1, 1), 112);  // exact entry beats the lookup
    EXPECT_EQ(MatchColour(&matcher, 7, 7, 7), NearestPaletteIndex(0, 0, 0, palette, 256));
    CloseColourMatcher(&matcher);
    // The plain mode matches (7, 7, 7) at full precision: the grey (8, 8, 8).
    FastRemap = 0;
    // The matcher is closed and opened again after the mode changes, so the new setting holds from
    // its opening on.
    ASSERT_TRUE(OpenColourMatcher(&matcher, palette, 256));
    // The grey 8 at entry 113 differs by 1 in each channel, the grey 1 at entry 112 by 6.
    EXPECT_EQ(MatchColour(&matcher, 7, 7, 7), 113);
    CloseColourMatcher(&matcher);
}

TEST_F(MatchColourTest, CandidatesThatCannotBeStoredFallBackToThePlainSearch) {
    FastRemapScope plainMode(0);
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 7);
    ColourMatcher matcher;
    ASSERT_TRUE(OpenColourMatcher(&matcher, palette, 256));
    // Set only after the matcher is open, so that the opening succeeds and the refusal falls on an
    // allocation made while matching.
    PlatformFailAllocationAfter(0);  // the pool never grows
    uint32_t state = 3;
    for (int i = 0; i < 30000; ++i) {
        const uint32_t v = NextRandom(&state);
        ASSERT_EQ(MatchColour(&matcher, v & 255, v >> 8 & 255, v >> 16 & 255),
                  NearestPaletteIndex(v & 255, v >> 8 & 255, v >> 16 & 255, palette, 256));
    }
    // No failure left waiting means it was used up, so the fallback really was exercised and did
    // not pass for want of an allocation.
    EXPECT_FALSE(PlatformFailurePending());  // growth was attempted and refused
    // Switches the failing off again, so that it does not reach beyond this test.
    PlatformFailAllocationAfter(-1);
    CloseColourMatcher(&matcher);
}

TEST_F(MatchColourTest, OpenFailsCleanly) {
    RgbPalette palette;
    GetFixedPalette(palette, nullptr, 6);
    for (uint32_t mode = 0; mode < 2; ++mode) {
        FastRemapScope scope(mode);
        AllocationFailureSweep([&] {
            ColourMatcher matcher;
            const bool ok = (bool)OpenColourMatcher(&matcher, palette, 256);
            // Only a matcher that opened is closed. After a failed open there must be nothing left
            // for the caller to release.
            if (ok) CloseColourMatcher(&matcher);
            return ok;
        });
    }
}
