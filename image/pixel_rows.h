/* pixel_rows.h - row-at-a-time pixel access shared by the colour-reduction operations.
 *
 * Stored row r of a PackedDib is picture row height - 1 - r. ReadStoredRow fills width
 * values of stored row r of a locked image, exactly as GetDibPixel gives them. PutIndex
 * stores a colour-table index for pixel x of a stored row of a 1-, 4- or 8-bit image.
 */
#ifndef VORTICA_PIXEL_ROWS_H
#define VORTICA_PIXEL_ROWS_H

#include <stdint.h>

#include "image/dib.h"

static inline uint8_t *StoredRow(void *dib, int32_t row) {
    const BITMAPINFOHEADER *header = DibHeader(dib);
    return DibPixels(dib) + (int64_t)row * DibStride(header->biBitCount, header->biWidth);
}

static inline void ReadStoredRow(const void *dib, int32_t row, int32_t *values) {
    const BITMAPINFOHEADER *header = DibHeader(dib);
    const int32_t width = header->biWidth;
    if (header->biBitCount == 24) {
        const uint8_t *p = StoredRow(const_cast<void *>(dib), row);
        for (int32_t x = 0; x < width; ++x, p += 3) values[x] = p[0] << 16 | p[1] << 8 | p[2];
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
