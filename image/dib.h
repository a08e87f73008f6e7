/* dib.h - images as packed device-independent bitmaps in movable memory blocks.
 *
 * A PackedDib is one GHND block: a 40-byte BITMAPINFOHEADER, at 1, 4 and 8 bits a colour
 * table of exactly 2^bits RGBQUADs, then the rows, bottom row first, each padded to 4 bytes.
 * Pixel coordinates count x from the left and y from the top (row y is stored row
 * height - 1 - y). Pixel values: the colour-table index at 1, 4 and 8 bits; a COLORREF
 * 0x00BBGGRR at 24 bits; 0xXXBBGGRR at 32 bits; -1 outside the image.
 *
 * Every block a function returns belongs to the caller (free it with GlobalFree); no function
 * here frees or changes the blocks it is given, except FreeFrameList. Failures return null or
 * 0 and leave nothing allocated. Functions taking a `const void *dib` want a locked pointer.
 */
#ifndef VORTICA_DIB_H
#define VORTICA_DIB_H

#include <stdint.h>

#include "host/frame_list.h"
#include "platform/platform.h"

typedef struct RgbTriple {
    uint8_t red, green, blue;
} RgbTriple;

/* 256 triples; entries beyond the colours in use are zero. */
typedef RgbTriple RgbPalette[256];
static_assert(sizeof(RgbPalette) == 768, "RgbPalette is 768 bytes");

/* Bytes per stored row: ((bits * width + 31) / 32) * 4, or -1 when it does not fit in int32
 * or width is negative. */
int32_t DibStride(int32_t bits, int32_t width);

/* Number of colour-table entries a PackedDib of this biBitCount carries (2, 16, 256 or 0). */
int32_t DibColourTableEntries(int32_t bits);

/* The first stored (bottom) row of a locked PackedDib. */
uint8_t *DibPixels(void *dib);
const uint8_t *DibPixels(const void *dib);

/* Width, height and biBitCount of a locked PackedDib. */
static inline const BITMAPINFOHEADER *DibHeader(const void *dib) {
    return static_cast<const BITMAPINFOHEADER *>(dib);
}

/* A new zero-filled image. bits 0 -> 32, 1 -> 1, 2..4 -> 4, 5..8 -> 8, 9..24 -> 24, above ->
 * 32. The palette (or none) fills the colour table. Null when width or height is negative,
 * the pixel data does not fit in int32, or the block cannot be allocated or locked. */
HGLOBAL CreatePackedDib(int32_t width, int32_t height, const RgbTriple *palette, uint32_t bits);

/* The pixel value at (x, y), or -1 outside the image or at an unknown depth. A 32-bit pixel
 * of four 0xFF bytes also reads -1. */
int32_t GetDibPixel(const void *dib, int32_t x, int32_t y);

/* Writes the value at (x, y); nothing outside the image or at an unknown depth. */
void SetDibPixel(void *dib, int32_t x, int32_t y, uint32_t value);

/* A GHND copy of any global block; null when its size is below 1 or on failure. */
HGLOBAL DuplicateBlock(HGLOBAL block);

/* Copies pixels (x, y), x < width, y < height, that lie inside both images, unconverted.
 * Always 1. */
int32_t CopyDibPixels(void *destination, const void *source, int32_t width, int32_t height);

/* A new image of the rectangle's size, depth and colour table of the source; pixels outside
 * the source read -1 and are stored as all ones. */
HGLOBAL CropDib(HGLOBAL source, RECT rectangle);

/* Zeroes the palette, then fills it from the colour table; returns the entry count (0 above
 * 8 bits). */
int32_t DibColourTable(const void *dib, RgbTriple *palette);

/* A new image with the source's width, height, depth and colour table, pixels zero. The shape
 * every effect result and reduction result takes. Null on failure. */
HGLOBAL CreateDibShapedAfter(const void *source);

/* Frees every record's image and mask, then the record block; leaves the list empty.
 * Always 1. */
int32_t FreeFrameList(FrameList *list);

#endif /* VORTICA_DIB_H */
