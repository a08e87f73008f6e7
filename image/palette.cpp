// Fixed palettes, the nearest-colour search and the two ways a colour is matched.
#include "image/palette.h"

#include <cstring>

#include "ui/settings.h"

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

// The exact accelerated search. Colour space is cut into 16 x 16 x 16 cells; a cell's
// candidates are the entries whose least distance to any point of the cell is at most the
// smallest greatest distance of any entry to the cell. Every other entry is strictly farther
// than that entry from every point of the cell, so it can neither win nor tie. Candidates are
// kept in ascending index order and searched with the same strict comparison as the plain
// search, so ties still go to the lowest index. Cells are filled when first needed.
enum { CellBits = 4, CellSide = 1 << CellBits, CellsPerAxis = 256 / CellSide,
       CellCount = CellsPerAxis * CellsPerAxis * CellsPerAxis, ExactHashSize = 1024 };

struct MatcherTables {
    uint32_t exactColour[ExactHashSize];  // colour + 1, 0 for an empty slot
    uint8_t exactIndex[ExactHashSize];
    uint8_t lookup15[ColourLookup15Size];
    uint32_t cells[CellCount];            // (start << 9 | length) + 1, 0 until filled
    uint32_t poolUsed;
    uint8_t pool[CellCount * 256];
};

// Per channel: least and greatest weighted squared distance from value to the range
// [low, low + CellSide - 1].
void ChannelBounds(int32_t value, int32_t low, int32_t weight, int32_t *least, int32_t *greatest) {
    const int32_t high = low + CellSide - 1;
    int32_t near = value < low ? low - value : value > high ? value - high : 0;
    int32_t far = value - low > high - value ? value - low : high - value;
    *least += weight * near * near;
    *greatest += weight * far * far;
}

uint32_t FillCell(MatcherTables *tables, const RgbTriple *palette, int32_t count, int32_t cell) {
    const int32_t lowRed = (cell % CellsPerAxis) * CellSide;
    const int32_t lowGreen = (cell / CellsPerAxis % CellsPerAxis) * CellSide;
    const int32_t lowBlue = (cell / (CellsPerAxis * CellsPerAxis)) * CellSide;
    int32_t least[256];
    int32_t bound = 0x7FFFFFFF;
    for (int32_t i = 0; i < count; ++i) {
        int32_t lo = 0, hi = 0;
        ChannelBounds(palette[i].red, lowRed, 3, &lo, &hi);
        ChannelBounds(palette[i].green, lowGreen, 4, &lo, &hi);
        ChannelBounds(palette[i].blue, lowBlue, 2, &lo, &hi);
        least[i] = lo;
        if (hi < bound) bound = hi;
    }
    const uint32_t start = tables->poolUsed;
    uint32_t length = 0;
    for (int32_t i = 0; i < count; ++i)
        if (least[i] <= bound) tables->pool[start + length++] = (uint8_t)i;
    tables->poolUsed += length;
    return tables->cells[cell] = ((start << 9) | length) + 1;
}

int32_t ExactNearest(MatcherTables *tables, const RgbTriple *palette, int32_t count,
                     int32_t red, int32_t green, int32_t blue) {
    const int32_t cell = (red >> CellBits) + CellsPerAxis * ((green >> CellBits) + CellsPerAxis * (blue >> CellBits));
    uint32_t packed = tables->cells[cell];
    if (!packed) packed = FillCell(tables, palette, count, cell);
    --packed;
    const uint8_t *candidate = tables->pool + (packed >> 9);
    const uint8_t *end = candidate + (packed & 511);
    int32_t best = 1000000, result = 0;
    for (; candidate != end; ++candidate) {
        const int32_t d = Distance(red, green, blue, palette[*candidate]);
        if (d < best) {
            best = d;
            result = *candidate;
        }
    }
    return result;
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

int32_t OpenColourMatcher(ColourMatcher *matcher, const RgbTriple *palette, int32_t count) {
    std::memset(matcher, 0, sizeof *matcher);
    matcher->palette = palette;
    matcher->count = ClampCount(count);
    matcher->fast = FastRemap;
    if (ColourMatchPlainSearch && !matcher->fast) return 1;
    matcher->tableBlock = GlobalAlloc(GHND, sizeof(MatcherTables));
    if (!matcher->tableBlock) return 0;
    auto *tables = static_cast<MatcherTables *>(GlobalLock(matcher->tableBlock));
    if (!tables) {
        GlobalFree(matcher->tableBlock);
        matcher->tableBlock = nullptr;
        return 0;
    }
    matcher->table = reinterpret_cast<uint8_t *>(tables);
    if (matcher->fast) {
        FillExactHash(tables, palette, matcher->count);
        if (ColourMatchPlainSearch || matcher->count < 1) {
            ColourLookup15(palette, matcher->count, tables->lookup15);
        } else {
            for (int32_t k = 0; k < ColourLookup15Size; ++k)
                tables->lookup15[k] = (uint8_t)ExactNearest(tables, palette, matcher->count, 8 * (k & 31),
                                                            8 * (k >> 5 & 31), 8 * (k >> 10));
        }
    }
    return 1;
}

void CloseColourMatcher(ColourMatcher *matcher) {
    if (matcher->tableBlock) {
        GlobalUnlock(matcher->tableBlock);
        GlobalFree(matcher->tableBlock);
    }
    matcher->tableBlock = nullptr;
    matcher->table = nullptr;
}

int32_t MatchColour(ColourMatcher *matcher, int32_t red, int32_t green, int32_t blue) {
    auto *tables = reinterpret_cast<MatcherTables *>(matcher->table);
    if (matcher->fast) {
        const int32_t exact = FindExact(tables, red, green, blue);
        if (exact >= 0) return exact;
        return tables->lookup15[(red >> 3) + 32 * (green >> 3) + 1024 * (blue >> 3)];
    }
    if (!tables || matcher->count < 1) return NearestPaletteIndex(red, green, blue, matcher->palette, matcher->count);
    return ExactNearest(tables, matcher->palette, matcher->count, red, green, blue);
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
