// Plain reduction of a frame to a palette, and putting key-colour pixels back on their entry.
#include "image/remap.h"

#include <cstring>

#include "image/palette.h"
#include "image/pixel_rows.h"

// The matcher lives for this one call and is closed whether or not the remap succeeds, so a null
// result needs no more cleanup here. Testing bits first means a bad depth never opens one.
HGLOBAL RemapToPalette(HGLOBAL source, const RgbTriple *palette, uint32_t bits, int32_t count) {
    if (bits < 1 || bits > 8) return nullptr;
    ColourMatcher matcher;
    if (!OpenColourMatcher(&matcher, palette, count)) return nullptr;
    HGLOBAL result = RemapWithMatcher(source, bits, &matcher);
    CloseColourMatcher(&matcher);
    return result;
}

// For tabled sources the palette must hold 2^bits readable entries, whatever the matcher's count:
// bits 4 searches 16. The limit of 8 also keeps each index found within the bytes of map.
HGLOBAL RemapWithMatcher(HGLOBAL source, uint32_t bits, ColourMatcher *matcher) {
    if (bits < 1 || bits > 8) return nullptr;
    const RgbTriple *palette = matcher->palette;
    auto *dib = static_cast<const uint8_t *>(GlobalLock(source));
    if (!dib) return nullptr;
    const BITMAPINFOHEADER *header = DibHeader(dib);
    const int32_t sourceBits = header->biBitCount, width = header->biWidth, height = header->biHeight;
    if (sourceBits != 1 && sourceBits != 4 && sourceBits != 8 && sourceBits != 24) {
        GlobalUnlock(source);
        return nullptr;
    }

    // Tabled sources: one search per table entry, among the first 2^bits palette entries.
    uint8_t map[256] = {0};
    // Used in place of map when the result has 1 bit per pixel, where brightness decides and not
    // the nearest entry.
    bool setByGrey[256] = {false};
    if (sourceBits <= 8) {
        RgbPalette table;
        const int32_t entries = DibColourTable(dib, table);
        for (int32_t i = 0; i < entries; ++i) {
            map[i] = (uint8_t)NearestPaletteIndex(table[i].red, table[i].green, table[i].blue, palette, 1 << bits);
            setByGrey[i] = GreyLevel(table[i].red, table[i].green, table[i].blue) > 128;
        }
    }

    // Looked up once, ahead of the rows, for a 1-bit source going to a deeper result. Its set bits
    // become white and its cleared bits black without regard to the source's own colour table.
    const int32_t white = MatchColour(matcher, 255, 255, 255);
    const int32_t black = MatchColour(matcher, 0, 0, 0);

    HGLOBAL result = CreatePackedDib(width, height, palette, bits);
    void *out = LockFresh(&result);
    // The extra element keeps the request above zero bytes when the width is 0.
    HGLOBAL rowBlock = out ? GlobalAlloc(GHND, sizeof(int32_t) * ((size_t)width + 1)) : nullptr;
    auto *values = static_cast<int32_t *>(LockFresh(&rowBlock));
    if (!values) {
        ReleaseLocked(result);
        GlobalUnlock(source);
        return nullptr;
    }

    // Pixels are written at the depth the new header reports, which also picks between the grey
    // rule and the palette index below.
    const int32_t resultBits = DibHeader(out)->biBitCount;
    for (int32_t row = 0; row < height; ++row) {
        ReadStoredRow(dib, row, values);
        uint8_t *target = StoredRow(out, row);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t v = values[x];
            uint32_t index;
            if (sourceBits == 1) {
                index = resultBits == 1 ? (uint32_t)v : (uint32_t)(v ? white : black);
            } else if (sourceBits <= 8) {
                index = resultBits == 1 ? setByGrey[v] : map[v];
            } else {
                // Red is the low byte: v = 0x204080 gives red 128, green 64 and blue 32.
                const int32_t red = v & 0xFF, green = v >> 8 & 0xFF, blue = v >> 16 & 0xFF;
                index = resultBits == 1 ? GreyLevel(red, green, blue) > 128
                                        : (uint32_t)MatchColour(matcher, red, green, blue);
            }
            PutIndex(target, x, resultBits, index);
        }
    }

    // The row block is scratch and is freed, while the result is only unlocked because it passes
    // to the caller.
    ReleaseLocked(rowBlock);
    GlobalUnlock(result);
    GlobalUnlock(source);
    return result;
}

HGLOBAL ApplyKeyIndex(HGLOBAL reduced, HGLOBAL reference, COLORREF key, int32_t index) {
    void *frame = GlobalLock(reduced);
    if (!frame) return nullptr;
    const void *unreduced = GlobalLock(reference);
    if (!unreduced) {
        GlobalUnlock(reduced);
        return nullptr;
    }
    const BITMAPINFOHEADER *header = DibHeader(frame);
    const int32_t width = header->biWidth, height = header->biHeight;
    RgbPalette table;
    DibColourTable(frame, table);
    HGLOBAL result = CreatePackedDib(width, height, table, header->biBitCount);
    void *out = LockFresh(&result);
    if (out) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // XOR leaves zero bits where the colours agree and the mask drops the top byte, so
                // key 0x01FF00FF still matches pixel 0x00FF00FF.
                const bool keyed = (((uint32_t)GetDibPixel(unreduced, x, y) ^ key) & 0xFFFFFF) == 0;
                // The test reads the unreduced frame because reduction can put different colours
                // on one index. Pixels that do not match keep their reduced index.
                SetDibPixel(out, x, y, keyed ? (uint32_t)index : (uint32_t)GetDibPixel(frame, x, y));
            }
        GlobalUnlock(result);
    }
    GlobalUnlock(reference);
    GlobalUnlock(reduced);
    return result;
}
