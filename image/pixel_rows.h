/* pixel_rows.h - row-at-a-time pixel access shared by the image operations and the effect
 * kernels.
 *
 * Stored row r of a PackedDib is picture row height - 1 - r; PictureRow is row y counted from
 * the top of the picture. ReadStoredRow fills width values of stored row r of a locked image,
 * exactly as GetDibPixel gives them. PutIndex stores a colour-table index for pixel x of a
 * stored row of a 1-, 4- or 8-bit image. ReadColour24 / WriteColour24 give and take the
 * COLORREF of a 24-bit pixel's stored bytes. DibPixelBytes is the size of the stored rows of
 * a locked image. Blocks are locked and freed with LockedBlock (platform/locked_block.h).
 */
#ifndef VORTICA_PIXEL_ROWS_H
#define VORTICA_PIXEL_ROWS_H

#include <stddef.h>
#include <stdint.h>

#include "image/dib.h"

/* A COLORREF from the three stored bytes of a 24-bit pixel (blue first), and back. */
static inline uint32_t ReadColour24(const uint8_t *p) { return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]; }
static inline void WriteColour24(uint8_t *p, uint32_t colour) {
    p[0] = (uint8_t)(colour >> 16);
    p[1] = (uint8_t)(colour >> 8);
    p[2] = (uint8_t)colour;
}

/* Bytes of stored rows of a locked PackedDib (its header's width, height and depth). */
static inline size_t DibPixelBytes(const void *dib) {
    const BITMAPINFOHEADER *header = DibHeader(dib);
    return (size_t)DibStride(header->biBitCount, header->biWidth) * (size_t)header->biHeight;
}

/* Row y of a locked image, counted from the top of the picture. */
static inline uint8_t *PictureRow(void *dib, int32_t y) {
    const BITMAPINFOHEADER *header = DibHeader(dib);
    return DibPixels(dib) + (size_t)(header->biHeight - 1 - y) * (size_t)DibStride(header->biBitCount, header->biWidth);
}

static inline const uint8_t *PictureRow(const void *dib, int32_t y) {
    return PictureRow(const_cast<void *>(dib), y);
}

static inline uint8_t *StoredRow(void *dib, int32_t row) {
    const BITMAPINFOHEADER *header = DibHeader(dib);
    return DibPixels(dib) + (int64_t)row * DibStride(header->biBitCount, header->biWidth);
}

static inline void ReadStoredRow(const void *dib, int32_t row, int32_t *values) {
    const BITMAPINFOHEADER *header = DibHeader(dib);
    const int32_t width = header->biWidth;
    if (header->biBitCount == 24) {
        const uint8_t *p = StoredRow(const_cast<void *>(dib), row);
        for (int32_t x = 0; x < width; ++x, p += 3) values[x] = (int32_t)ReadColour24(p);
        return;
    }
    const int32_t y = header->biHeight - 1 - row;
    for (int32_t x = 0; x < width; ++x) values[x] = GetDibPixel(dib, x, y);
}

static inline void PutIndex(uint8_t *row, int32_t x, int32_t bits, uint32_t index) {
    if (bits == 8) {
        row[x] = (uint8_t)index;
    } else if (bits == 4) {
        uint8_t &byte = row[x >> 1];
        byte = (x & 1) ? (uint8_t)((byte & 0xF0) | (index & 15)) : (uint8_t)((byte & 0x0F) | (index & 15) << 4);
    } else {
        const uint8_t mask = (uint8_t)(0x80 >> (x & 7));
        row[x >> 3] = (index & 1) ? (uint8_t)(row[x >> 3] | mask) : (uint8_t)(row[x >> 3] & ~mask);
    }
}

#endif /* VORTICA_PIXEL_ROWS_H */
