/* palette.h - fixed palettes and colour matching.
 *
 * Palettes are RgbPalette arrays (image/dib.h): 256 triples, entries beyond the colour count
 * zero. Nothing here allocates except OpenColourMatcher, and nothing can fail except it.
 *
 * GetFixedPalette(palette, bits, number) -> colour count. Zeroes all 768 bytes of palette
 *   (when given) and fills it with fixed palette `number`; stores the depth class in *bits
 *   (when given). 0 black and white (2, bits 1), 1 sixteen Windows colours (16, 4),
 *   2 32 orthogonal (32, 5), 3 64 (64, 6), 4 128 (128, 7), 5 216 safe (216, 8),
 *   6 256 orthogonal (256, 8), 7 256 with grey (256, 8), 8 256 grey levels (256, 8).
 *   9 ("Match original") is not a fixed palette: palette left zero, *bits = 8, result 0.
 *   Any other number gives palette 6.
 *
 * BitsForColourCount(n) -> the depth class for n colours, as CreatePackedDib takes it:
 *   1 below 3, 2 up to 4, 3 up to 8, ... 8 up to 256, 24 above 256.
 *
 * NearestPaletteIndex(r, g, b, palette, count) -> the first of entries 0..count-1 equal to
 *   the colour, else the lowest index of least distance 3dr^2 + 4dg^2 + 2db^2. 0 when
 *   count < 1. A count above 256 is taken as 256. The plain full search; no allocation.
 *
 * GreyLevel(r, g, b) -> 77r/255 + 150g/255 + 28b/255, each quotient truncated, 0..255.
 *
 * SortPaletteByGrey(palette, count): stable in-place sort of entries 0..count-1 by
 *   ascending GreyLevel (adjacent swaps while a later entry is strictly darker); a count
 *   above 256 is taken as 256.
 *
 * ColourLookup15(palette, count, table): fills 32,768 bytes; entry r5 + 32 g5 + 1024 b5 is
 *   NearestPaletteIndex(8 r5, 8 g5, 8 b5, palette, count).
 *
 * ColourMatcher: the per-image state of MatchColour. OpenColourMatcher(m, palette, count)
 *   reads the FastRemap setting once: on, it builds ColourLookup15; off, it prepares the
 *   exact accelerated nearest search. It keeps a pointer to palette, which must outlive it.
 *   Ok, or OutOfMemory when a table cannot be allocated (nothing left allocated).
 *   CloseColourMatcher(m) frees what Open made; safe on a zeroed or closed matcher.
 *   MatchColourCached is MatchColour, its cache of the exact search looked up in line.
 *   MatchColour(m, r, g, b) -> FastRemap on: the first entry equal to the colour, else
 *   lookup entry (r>>3) + 32 (g>>3) + 1024 (b>>3). Off: exactly NearestPaletteIndex.
 *   The white and black indexes of 1-bit sources are MatchColour of (255,255,255) and
 *   (0,0,0).
 *
 * MakePaletteResource(table, out): the 853-byte palette resource ("TRVNRSRC256 colour
 *   palette" header, 256 entries, "CMAP" chunk, 768 bytes) holding table's 256 triples.
 *   FixedPaletteTable216 / FixedPaletteTable256Grey: the two built-in 768-byte tables
 *   (palettes 5 and 7), from which both GetFixedPalette and the resources are made.
 */
#ifndef VORTICA_PALETTE_H
#define VORTICA_PALETTE_H

#include <stdint.h>

#include "image/dib.h"
#include "platform/result.h"

enum { FixedPaletteMatchOriginal = 9, ColourLookup15Size = 32768, PaletteResourceSize = 853 };

int32_t GetFixedPalette(RgbTriple *palette, uint32_t *bits, uint32_t number);
uint32_t BitsForColourCount(int32_t n);
int32_t NearestPaletteIndex(int32_t red, int32_t green, int32_t blue, const RgbTriple *palette,
                            int32_t count);
int32_t GreyLevel(int32_t red, int32_t green, int32_t blue);
void SortPaletteByGrey(RgbTriple *palette, int32_t count);
void ColourLookup15(const RgbTriple *palette, int32_t count, uint8_t *table);

typedef struct ColourMatcher {
    const RgbTriple *palette;
    int32_t count;
    uint32_t fast;          /* FastRemap as it was when opened */
    HGLOBAL tableBlock;     /* ColourLookup15 (fast) or the search cells (exact) */
    uint8_t *table;         /* tableBlock, locked */
    HGLOBAL poolBlock;      /* candidates of the exact search, grown as cells fill */
    uint64_t *pool;         /* poolBlock, locked */
    uint32_t *cache;        /* exact search: colours matched so far (colour << 8 | index in
                               slot ColourCacheSlot(colour)), else null */
} ColourMatcher;

enum { ColourCacheBits = 16 };
static inline uint32_t ColourCacheSlot(uint32_t colour) { return (colour * 2654435761u) >> (32 - ColourCacheBits); }

Result OpenColourMatcher(ColourMatcher *matcher, const RgbTriple *palette, int32_t count);
void CloseColourMatcher(ColourMatcher *matcher);
int32_t MatchColour(ColourMatcher *matcher, int32_t red, int32_t green, int32_t blue);

/* MatchColour with the cache looked up in line, for loops that match a colour per pixel. */
static inline int32_t MatchColourCached(ColourMatcher *matcher, int32_t red, int32_t green, int32_t blue) {
    if (matcher->cache) {
        const uint32_t colour = (uint32_t)red | (uint32_t)green << 8 | (uint32_t)blue << 16;
        const uint32_t slot = matcher->cache[ColourCacheSlot(colour)];
        if (slot >> 8 == colour) return (int32_t)(slot & 0xFF);
    }
    return MatchColour(matcher, red, green, blue);
}

extern const RgbTriple FixedPaletteTable216[256];
extern const RgbTriple FixedPaletteTable256Grey[256];
void MakePaletteResource(const RgbTriple *table, uint8_t *out);

/* Test and benchmark hook: 1 makes MatchColour with FastRemap off run NearestPaletteIndex
 * itself, so that the accelerated search can be compared with it. */
extern int ColourMatchPlainSearch;

#endif /* VORTICA_PALETTE_H */
