/* dither.h - error-diffusion reduction to a palette.
 *
 * DitherToPalette(source, palette, bits, count) -> a new PackedDib, or null.
 *   source: a 4-, 8- or 24-bit PackedDib (not changed or freed; 1-bit sources are refused).
 *   The result is CreatePackedDib(width, height, palette, bits): its colour table is the
 *   palette. bits 2..8: Floyd-Steinberg colour diffusion, each decision MatchColour over
 *   count entries (image/palette.h; FastRemap read per call). bits 1: grey dither through
 *   the tone table of the DitherBrightness and DitherContrast settings; a set bit is
 *   palette entry 1. Rows are processed bottom row first. Any failure to lock or allocate
 *   returns null with nothing left allocated. The result belongs to the caller.
 *
 * DitherWithMatcher(source, bits, matcher, rounding) -> the same result as DitherToPalette over
 *   the matcher's palette and count, through a matcher the caller opened (and closes), so that
 *   the colours it has matched serve every frame of a build. A matcher serves one thread.
 *   At bits 1 only matcher->palette is read. rounding: how each share of an error (7, 3, 5
 *   and 1 sixteenths) is made an integer: DitherFloor, an arithmetic shift (DitherToPalette's
 *   and the plug-in's dither, which drifts dark); symmetric about zero, an opt-in of our own
 *   hosts: DitherNearest, rounded to the nearest, halves away from zero (the four shares may
 *   add up to a little more than the error), or DitherTowardZero, truncated (they add up to
 *   a little less: the diffusion damps).
 * OpenDitherMatcher(matcher, palette, bits, count) opens what DitherWithMatcher needs at
 *   these bits: OpenColourMatcher, or at bits 1 a matcher holding only the palette (close
 *   either with CloseColourMatcher). OutOfMemory when a table cannot be allocated.
 *
 * DitherToneTable(brightness, contrast, table): the 256-byte tone table of the grey dither.
 */
#ifndef VORTICA_DITHER_H
#define VORTICA_DITHER_H

#include <stdint.h>

#include "image/dib.h"
#include "image/palette.h"

enum DitherRounding : int32_t { DitherFloor = 0, DitherNearest = 1, DitherTowardZero = 2 };

HGLOBAL DitherToPalette(HGLOBAL source, const RgbTriple *palette, uint32_t bits, int32_t count);
Result OpenDitherMatcher(ColourMatcher *matcher, const RgbTriple *palette, uint32_t bits, int32_t count);
HGLOBAL DitherWithMatcher(HGLOBAL source, uint32_t bits, ColourMatcher *matcher, int32_t rounding = DitherFloor);
void DitherToneTable(uint32_t brightness, uint32_t contrast, uint8_t *table);

#endif /* VORTICA_DITHER_H */
