// Fixed palettes, the nearest-colour search and the two ways a colour is matched.
#include "image/palette.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "settings/settings.h"

int ColourMatchPlainSearch = 0;

namespace {

const uint8_t L4[4] = {0, 85, 170, 255};
const uint8_t L8[8] = {0, 36, 72, 108, 144, 180, 216, 255};

const RgbTriple WindowsColours16[16] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

void Set(RgbTriple *palette, int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
    palette[index].red = red;
    palette[index].green = green;
    palette[index].blue = blue;
}

int32_t ClampCount(int32_t count) { return count > 256 ? 256 : count; }

int32_t Distance(int32_t red, int32_t green, int32_t blue, const RgbTriple &entry) {
    const int32_t dr = red - entry.red, dg = green - entry.green, db = blue - entry.blue;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// The exact accelerated search. Colour space is cut into cubic cells; a cell's candidates
// are the entries whose least distance to any point of the cell is at most the smallest
// greatest distance of any entry to the cell. Every other entry is strictly farther than
// that entry from every point of the cell, so it can neither win nor tie. The search takes
// the least distance and, among equal distances, the lowest index, as the plain search does.
//
// Per-pixel searches use cells of 8 values, filled when first needed into a pool that
// grows; a colour whose cell cannot be stored takes the plain search. The fast mode's
// lookup uses cells of 16 values, each holding 2 x 2 x 2 of its points.
enum { PixelCellShift = 3, LookupCellShift = 4, ExactHashSize = 1024, InitialPoolEntries = 16384 };

// The palette by channel, padded to 256 entries with copies of entry 0 so that the bound
// loop runs a fixed number of times (and vectorises); copies change no minimum.
struct PaletteChannels {
    int32_t red[256], green[256], blue[256];
};

struct MatcherTables {
    uint32_t exactColour[ExactHashSize];  // colour + 1, 0 for an empty slot
    uint8_t exactIndex[ExactHashSize];
    uint8_t lookup15[ColourLookup15Size];
    uint32_t cellStart[1 << (3 * (8 - PixelCellShift))];
    uint16_t cellLength[1 << (3 * (8 - PixelCellShift))];  // 0 until filled
    uint32_t poolUsed, poolCapacity;
    PaletteChannels channels;
    // Colours already matched in this image: colour << 8 | index, in the slot the colour
    // hashes to. A zero slot claims black, which only slot 0 can hold; slot 0 starts with
    // colour 1, which hashes elsewhere, so no slot claims a colour it was not given.
    uint32_t cache[1 << ColourCacheBits];
};

void SplitChannels(const RgbTriple *palette, int32_t count, PaletteChannels *channels) {
    for (int32_t i = 0; i < 256; ++i) {
        const RgbTriple &e = palette[i < count ? i : 0];
        channels->red[i] = e.red;
        channels->green[i] = e.green;
        channels->blue[i] = e.blue;
    }
}

// Weighted squared distances from v to the nearest and the farthest value of [low, high].
inline int32_t NearSquare(int32_t v, int32_t low, int32_t high) {
    const int32_t d = std::max(std::max(low - v, v - high), 0);
    return d * d;
}
inline int32_t FarSquare(int32_t v, int32_t low, int32_t high) {
    const int32_t d = std::max(v - low, high - v);
    return d * d;
}

// A candidate: its least distance to the cell << 32 | index << 24 | blue << 16 | green << 8
// | red. Sorted, a cell's candidates come by least distance, then by index.
typedef uint64_t Candidate;

// The sorted candidates of the cell of side 2^shift whose lowest corner is (red, green,
// blue); at least one whenever count >= 1.
int32_t CellCandidates(const RgbTriple *palette, const PaletteChannels &c, int32_t count, int32_t shift,
                       int32_t red, int32_t green, int32_t blue, Candidate *out) {
    const int32_t last = (1 << shift) - 1;
    int32_t least[256];
    int32_t bound = 0x7FFFFFFF;
    for (int32_t i = 0; i < 256; ++i) {
        least[i] = 3 * NearSquare(c.red[i], red, red + last) + 4 * NearSquare(c.green[i], green, green + last) +
                   2 * NearSquare(c.blue[i], blue, blue + last);
        const int32_t greatest = 3 * FarSquare(c.red[i], red, red + last) +
                                 4 * FarSquare(c.green[i], green, green + last) +
                                 2 * FarSquare(c.blue[i], blue, blue + last);
        bound = std::min(bound, greatest);
    }
    int32_t length = 0;
    for (int32_t i = 0; i < count; ++i)
        if (least[i] <= bound)
            out[length++] = (Candidate)least[i] << 32 | (uint32_t)i << 24 | (uint32_t)palette[i].blue << 16 |
                            (uint32_t)palette[i].green << 8 | palette[i].red;
    std::sort(out, out + length);
    return length;
}

// Nearest of the candidates, lowest index among equals. A candidate whose least distance
// exceeds the best distance so far is strictly farther, and so are all after it.
int32_t NearestCandidate(const Candidate *candidate, int32_t length, int32_t red, int32_t green, int32_t blue) {
    int32_t best = 1000000;
    uint32_t result = 0;
    for (const Candidate *end = candidate + length; candidate != end; ++candidate) {
        const Candidate c = *candidate;
        if ((int32_t)(c >> 32) > best) break;
        const int32_t dr = red - (int32_t)(c & 0xFF), dg = green - (int32_t)(c >> 8 & 0xFF),
                      db = blue - (int32_t)(c >> 16 & 0xFF);
        const int32_t d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        const uint32_t index = (uint32_t)(c >> 24 & 0xFF);
        if (d < best || (d == best && index < result)) {
            best = d;
            result = index;
        }
    }
    return (int32_t)result;
}

// Room for needed pool entries; false (pool unchanged) when it cannot grow.
bool ReservePool(ColourMatcher *matcher, MatcherTables *tables, uint32_t needed) {
    if (needed <= tables->poolCapacity) return true;
    uint32_t capacity = tables->poolCapacity;
    while (capacity < needed) capacity *= 2;
    GlobalUnlock(matcher->poolBlock);
    HGLOBAL grown = GlobalReAlloc(matcher->poolBlock, (SIZE_T)capacity * sizeof(Candidate), GMEM_MOVEABLE);
    if (grown) {
        matcher->poolBlock = grown;
        tables->poolCapacity = capacity;
    }
    matcher->pool = static_cast<Candidate *>(GlobalLock(matcher->poolBlock));
    return grown != nullptr;
}

int32_t ExactNearest(ColourMatcher *matcher, MatcherTables *tables, int32_t red, int32_t green, int32_t blue) {
    const int32_t perAxis = 256 >> PixelCellShift;
    const int32_t cell = (red >> PixelCellShift) + perAxis * ((green >> PixelCellShift) + perAxis * (blue >> PixelCellShift));
    if (!tables->cellLength[cell]) {
        Candidate candidates[256];
        const int32_t mask = ~((1 << PixelCellShift) - 1);
        const int32_t length = CellCandidates(matcher->palette, tables->channels, matcher->count, PixelCellShift,
                                              red & mask, green & mask, blue & mask, candidates);
        if (!ReservePool(matcher, tables, tables->poolUsed + (uint32_t)length))
            return NearestCandidate(candidates, length, red, green, blue);
        std::memcpy(matcher->pool + tables->poolUsed, candidates, sizeof(Candidate) * (size_t)length);
        tables->cellStart[cell] = tables->poolUsed;
        tables->cellLength[cell] = (uint16_t)length;
        tables->poolUsed += (uint32_t)length;
    }
    return NearestCandidate(matcher->pool + tables->cellStart[cell], tables->cellLength[cell], red, green, blue);
}

// ColourLookup15 through the candidates of each 16-value cell.
void FillLookup15(const RgbTriple *palette, int32_t count, uint8_t *table) {
    PaletteChannels channels;
    SplitChannels(palette, count, &channels);
    Candidate candidates[256];
    for (int32_t blue = 0; blue < 256; blue += 16)
        for (int32_t green = 0; green < 256; green += 16)
            for (int32_t red = 0; red < 256; red += 16) {
                const int32_t length =
                    CellCandidates(palette, channels, count, LookupCellShift, red, green, blue, candidates);
                for (int32_t k = 0; k < 8; ++k) {
                    const int32_t r = red + 8 * (k & 1), g = green + 8 * (k >> 1 & 1), b = blue + 8 * (k >> 2);
                    table[(r >> 3) + 32 * (g >> 3) + 1024 * (b >> 3)] = (uint8_t)NearestCandidate(candidates, length, r, g, b);
                }
            }
}

uint32_t ExactSlot(uint32_t colour) { return (colour * 2654435761u) >> 22; }

// The first entry equal to each palette colour, for the exact step of the fast mode.
void FillExactHash(MatcherTables *tables, const RgbTriple *palette, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t colour = RGB(palette[i].red, palette[i].green, palette[i].blue);
        uint32_t slot = ExactSlot(colour);
        while (tables->exactColour[slot] && tables->exactColour[slot] != colour + 1)
            slot = (slot + 1) % ExactHashSize;
        if (!tables->exactColour[slot]) {
            tables->exactColour[slot] = colour + 1;
            tables->exactIndex[slot] = (uint8_t)i;
        }
    }
}

int32_t FindExact(const MatcherTables *tables, int32_t red, int32_t green, int32_t blue) {
    const uint32_t colour = RGB(red, green, blue);
    for (uint32_t slot = ExactSlot(colour); tables->exactColour[slot]; slot = (slot + 1) % ExactHashSize)
        if (tables->exactColour[slot] == colour + 1) return tables->exactIndex[slot];
    return -1;
}

}  // namespace

int32_t GetFixedPalette(RgbTriple *palette, uint32_t *bits, uint32_t number) {
    if (palette) std::memset(palette, 0, sizeof(RgbPalette));
    if (number == FixedPaletteMatchOriginal) {
        if (bits) *bits = 8;
        return 0;
    }
    if (number > 8) number = 6;
    static const int32_t colours[9] = {2, 16, 32, 64, 128, 216, 256, 256, 256};
    static const uint32_t depth[9] = {1, 4, 5, 6, 7, 8, 8, 8, 8};
    if (bits) *bits = depth[number];
    if (!palette) return colours[number];
    switch (number) {
    case 0:
        Set(palette, 1, 255, 255, 255);
        break;
    case 1:
        std::memcpy(palette, WindowsColours16, sizeof WindowsColours16);
        break;
    case 2:
        for (int r = 0; r < 4; ++r)
            for (int g = 0; g < 4; ++g)
                for (int b = 0; b < 2; ++b) Set(palette, (r * 4 + g) * 2 + b, L4[r], L4[g], b ? 255 : 0);
        break;
    case 3:
        for (int r = 0; r < 4; ++r)
            for (int g = 0; g < 4; ++g)
                for (int b = 0; b < 4; ++b) Set(palette, (r * 4 + g) * 4 + b, L4[r], L4[g], L4[b]);
        break;
    case 4:
        for (int r = 0; r < 4; ++r)
            for (int g = 0; g < 8; ++g)
                for (int b = 0; b < 4; ++b) Set(palette, (r * 8 + g) * 4 + b, L4[r], L8[g], L4[b]);
        break;
    case 5:
        std::memcpy(palette, FixedPaletteTable216, sizeof(RgbPalette));
        break;
    case 6:
        for (int r = 0; r < 8; ++r)
            for (int g = 0; g < 8; ++g)
                for (int b = 0; b < 4; ++b) Set(palette, (r * 8 + g) * 4 + b, L8[r], L8[g], L4[b]);
        break;
    case 7:
        std::memcpy(palette, FixedPaletteTable256Grey, sizeof(RgbPalette));
        break;
    case 8:
        for (int i = 0; i < 256; ++i) Set(palette, i, (uint8_t)i, (uint8_t)i, (uint8_t)i);
        break;
    }
    return colours[number];
}

uint32_t BitsForColourCount(int32_t n) {
    if (n < 3) return 1;
    if (n <= 4) return 2;
    if (n <= 8) return 3;
    if (n <= 16) return 4;
    if (n <= 32) return 5;
    if (n <= 64) return 6;
    if (n <= 128) return 7;
    if (n <= 256) return 8;
    return 24;
}

int32_t NearestPaletteIndex(int32_t red, int32_t green, int32_t blue, const RgbTriple *palette,
                            int32_t count) {
    count = ClampCount(count);
    for (int32_t i = 0; i < count; ++i)
        if (palette[i].red == red && palette[i].green == green && palette[i].blue == blue) return i;
    if (count < 1) return 0;
    int32_t best = 1000000, result = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t d = Distance(red, green, blue, palette[i]);
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

int32_t GreyLevel(int32_t red, int32_t green, int32_t blue) {
    return (77 * red) / 255 + (150 * green) / 255 + (28 * blue) / 255;
}

void SortPaletteByGrey(RgbTriple *palette, int32_t count) {
    count = ClampCount(count);
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int32_t i = 0; i + 1 < count; ++i) {
            const RgbTriple &a = palette[i], &b = palette[i + 1];
            if (GreyLevel(b.red, b.green, b.blue) < GreyLevel(a.red, a.green, a.blue)) {
                const RgbTriple t = palette[i];
                palette[i] = palette[i + 1];
                palette[i + 1] = t;
                swapped = true;
            }
        }
    }
}

void ColourLookup15(const RgbTriple *palette, int32_t count, uint8_t *table) {
    for (int32_t k = 0; k < ColourLookup15Size; ++k)
        table[k] = (uint8_t)NearestPaletteIndex(8 * (k & 31), 8 * (k >> 5 & 31), 8 * (k >> 10), palette, count);
}

Result OpenColourMatcher(ColourMatcher *matcher, const RgbTriple *palette, int32_t count) {
    std::memset(matcher, 0, sizeof *matcher);
    matcher->palette = palette;
    matcher->count = ClampCount(count);
    matcher->fast = FastRemap;
    if (ColourMatchPlainSearch && !matcher->fast) return Result::Ok;
    matcher->tableBlock = GlobalAlloc(GHND, sizeof(MatcherTables));
    auto *tables = matcher->tableBlock ? static_cast<MatcherTables *>(GlobalLock(matcher->tableBlock)) : nullptr;
    matcher->table = reinterpret_cast<uint8_t *>(tables);
    if (!tables) {
        CloseColourMatcher(matcher);
        return Result::OutOfMemory;
    }
    if (matcher->fast) {
        FillExactHash(tables, palette, matcher->count);
        if (ColourMatchPlainSearch || matcher->count < 1)
            ColourLookup15(palette, matcher->count, tables->lookup15);
        else
            FillLookup15(palette, matcher->count, tables->lookup15);
        return Result::Ok;
    }
    if (matcher->count < 1) return Result::Ok;
    matcher->poolBlock = GlobalAlloc(GMEM_MOVEABLE, InitialPoolEntries * sizeof(Candidate));
    matcher->pool = matcher->poolBlock ? static_cast<Candidate *>(GlobalLock(matcher->poolBlock)) : nullptr;
    if (!matcher->pool) {
        CloseColourMatcher(matcher);
        return Result::OutOfMemory;
    }
    tables->poolCapacity = InitialPoolEntries;
    SplitChannels(palette, matcher->count, &tables->channels);
    tables->cache[0] = 1u << 8;
    matcher->cache = tables->cache;
    return Result::Ok;
}

void CloseColourMatcher(ColourMatcher *matcher) {
    for (HGLOBAL *block : {&matcher->poolBlock, &matcher->tableBlock}) {
        if (!*block) continue;
        GlobalUnlock(*block);
        GlobalFree(*block);
        *block = nullptr;
    }
    matcher->pool = nullptr;
    matcher->table = nullptr;
    matcher->cache = nullptr;
}

int32_t MatchColour(ColourMatcher *matcher, int32_t red, int32_t green, int32_t blue) {
    auto *tables = reinterpret_cast<MatcherTables *>(matcher->table);
    if (matcher->fast) {
        const int32_t exact = FindExact(tables, red, green, blue);
        if (exact >= 0) return exact;
        return tables->lookup15[(red >> 3) + 32 * (green >> 3) + 1024 * (blue >> 3)];
    }
    if (!tables || matcher->count < 1) return NearestPaletteIndex(red, green, blue, matcher->palette, matcher->count);
    const uint32_t colour = (uint32_t)red | (uint32_t)green << 8 | (uint32_t)blue << 16;
    uint32_t &slot = tables->cache[ColourCacheSlot(colour)];
    if (slot >> 8 == colour) return (int32_t)(slot & 0xFF);
    const int32_t index = ExactNearest(matcher, tables, red, green, blue);
    slot = colour << 8 | (uint32_t)index;
    return index;
}

void MakePaletteResource(const RgbTriple *table, uint8_t *out) {
    static const char title[] = "TRVNRSRC256 colour palette";
    std::memset(out, 0, PaletteResourceSize);
    std::memcpy(out, title, sizeof title - 1);
    out[72] = 256 & 0xFF;
    out[73] = 256 >> 8;
    std::memcpy(out + 75, "CMAP", 4);
    out[79] = 1;
    out[84] = 3;
    std::memcpy(out + 85, table, sizeof(RgbPalette));
}
