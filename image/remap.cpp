// Plain reduction of a frame to a palette, and putting key-colour pixels back on their entry.
#include "image/remap.h"

#include <cstring>

#include "image/palette.h"
#include "image/pixel_rows.h"
#include "platform/locked_block.h"

// Reduces an image to palette indexes, each pixel on its own, and can then make a copy in which
// key-coloured pixels take one chosen entry. RemapToPalette wraps a single RemapWithMatcher call
// in opening and closing a matcher, while a caller with many frames keeps one open across calls.
// ApplyKeyIndex runs afterwards, because it needs both the reduced image and the unreduced one.
HGLOBAL RemapToPalette(HGLOBAL source, const RgbTriple *palette, uint32_t bits, int32_t count) {
    if (bits < 1 || bits > 8) return nullptr;
    ColourMatcher matcher;
    if (!OpenColourMatcher(&matcher, palette, count)) return nullptr;
    HGLOBAL result = RemapWithMatcher(source, bits, &matcher);
    CloseColourMatcher(&matcher);
    return result;
}

// Sources with a colour table are searched once per table entry, so their pixels become plain
// lookups; 24-bit pixels each go through the matcher.
HGLOBAL RemapWithMatcher(HGLOBAL source, uint32_t bits, ColourMatcher *matcher) {
    if (bits < 1 || bits > 8) return nullptr;
    const RgbTriple *palette = matcher->palette;
    const LockedBlock locked(source);
    if (!locked) return nullptr;
    const void *dib = locked.data();
    const BITMAPINFOHEADER *header = DibHeader(dib);
    const int32_t sourceBits = header->biBitCount, width = header->biWidth, height = header->biHeight;
    if (sourceBits != 1 && sourceBits != 4 && sourceBits != 8 && sourceBits != 24) return nullptr;

    // Tabled sources: one search per table entry, among the first 2^bits palette entries.
    uint8_t map[256] = {0};
    // Indexes past the end of the source's table keep the zero defaults: entry 0, or a cleared
    // bit.
    bool setByGrey[256] = {false};
    if (sourceBits <= 8) {
        RgbPalette table;
        const int32_t entries = DibColourTable(dib, table);
        for (int32_t i = 0; i < entries; ++i) {
            // This search ignores the matcher's count, so the palette must hold 2^bits readable
            // entries: 16 at bits 4.
            map[i] = (uint8_t)NearestPaletteIndex(table[i].red, table[i].green, table[i].blue, palette, 1 << bits);
            setByGrey[i] = GreyLevel(table[i].red, table[i].green, table[i].blue) > 128;
        }
    }

    const int32_t white = MatchColour(matcher, 255, 255, 255);
    const int32_t black = MatchColour(matcher, 0, 0, 0);

    LockedBlock result = LockedBlock::Fresh(CreatePackedDib(width, height, palette, bits));
    // The extra element keeps the request above zero bytes at width 0. A failed result also leaves
    // rowBlock empty, so one test covers both.
    const LockedBlock rowBlock = LockedBlock::Fresh(result ? GlobalAlloc(GHND, sizeof(int32_t) * ((size_t)width + 1)) : nullptr);
    if (!rowBlock) return nullptr;
    void *out = result.data();
    int32_t *values = rowBlock.as<int32_t>();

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
                // The grey threshold is strict: level 128 clears the bit, 129 sets it.
                index = resultBits == 1 ? setByGrey[v] : map[v];
            } else {
                // Red is in the low byte: 0x336699 gives red 0x99, green 0x66, blue 0x33.
                const int32_t red = v & 0xFF, green = v >> 8 & 0xFF, blue = v >> 16 & 0xFF;
                index = resultBits == 1 ? GreyLevel(red, green, blue) > 128
                                        : (uint32_t)MatchColour(matcher, red, green, blue);
            }
            PutIndex(target, x, resultBits, index);
        }
    }
    return result.Keep();
}

// Writes into a new image, so on null the caller still has `reduced` intact; ReducedImage relies
// on this and keeps it.
HGLOBAL ApplyKeyIndex(HGLOBAL reduced, HGLOBAL reference, COLORREF key, int32_t index) {
    const LockedBlock frameBlock(reduced), unreducedBlock(reference);
    if (!frameBlock || !unreducedBlock) return nullptr;
    const void *frame = frameBlock.data(), *unreduced = unreducedBlock.data();
    const BITMAPINFOHEADER *header = DibHeader(frame);
    const int32_t width = header->biWidth, height = header->biHeight;
    RgbPalette table;
    DibColourTable(frame, table);
    LockedBlock result = LockedBlock::Fresh(CreatePackedDib(width, height, table, header->biBitCount));
    if (!result) return nullptr;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The mask drops the top byte: key 0x02FF00FF matches pixel 0x00FF00FF, since their
            // XOR is 0x02000000.
            const bool keyed = (((uint32_t)GetDibPixel(unreduced, x, y) ^ key) & 0xFFFFFF) == 0;
            SetDibPixel(result.data(), x, y, keyed ? (uint32_t)index : (uint32_t)GetDibPixel(frame, x, y));
        }
    return result.Keep();
}
