/* remap.h - plain reduction to a palette, and key-colour repair.
 *
 * RemapToPalette(source, palette, bits, count) -> a new PackedDib, or null.
 *   source: a 1-, 4-, 8- or 24-bit PackedDib (not changed or freed). The result is
 *   CreatePackedDib(width, height, palette, bits) (bits 1..8). Every pixel independently:
 *   at bits 1 the bit is set when GreyLevel of its colour (of its table entry) is above
 *   128, and a 1-bit source keeps its bits; at 4 and 8 bits a 24-bit colour takes
 *   MatchColour over count entries (FastRemap read per call), a table index i takes the
 *   nearest of the first 2^bits palette entries to table entry i, and a 1-bit source's set
 *   and cleared bits take the white and black indexes. Null on any failure, nothing left
 *   allocated. The result belongs to the caller.
 *
 * RemapWithMatcher(source, bits, matcher) -> the same result as RemapToPalette over the
 *   matcher's palette and count, through a matcher the caller opened (and closes), so that
 *   the colours it has matched serve every frame of a build. A matcher serves one thread.
 *
 * ApplyKeyIndex(reduced, reference, key, index) -> a new PackedDib, or null.
 *   A copy of the palettised image `reduced` (same size, depth, colour table) in which every
 *   pixel whose pixel in `reference` (the unreduced frame, same size) equals key in its low
 *   24 bits is set to index. Neither input is changed or freed. Null on any failure.
 */
#ifndef VORTICA_REMAP_H
#define VORTICA_REMAP_H

#include <stdint.h>

#include "image/dib.h"
#include "image/palette.h"

HGLOBAL RemapToPalette(HGLOBAL source, const RgbTriple *palette, uint32_t bits, int32_t count);
HGLOBAL RemapWithMatcher(HGLOBAL source, uint32_t bits, ColourMatcher *matcher);
HGLOBAL ApplyKeyIndex(HGLOBAL reduced, HGLOBAL reference, COLORREF key, int32_t index);

#endif /* VORTICA_REMAP_H */
