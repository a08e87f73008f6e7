/* alpha_bitmap.h - a bitmap file of 32-bit pixels with alpha laid over a solid colour.
 *
 *   ReadAlphaBitmapSize  width and height of a bitmap file (14-byte file header, 40-byte
 *                        BITMAPINFOHEADER, then 32-bit pixels blue, green, red, alpha, bottom
 *                        row first) held in size bytes; 0 when the bytes are not such a file
 *                        (wrong signature or depth, compression, a height that is not
 *                        positive, or pixels beyond the bytes given).
 *   ComposeAlphaBitmap   a new 24-bit PackedDib of the bitmap's size in which every pixel is
 *                        the bitmap's laid over face: each channel c * a / 255 +
 *                        face_c * (255 - a) / 255, integer divisions, a the pixel's alpha.
 *                        Null when the bytes are not such a file or the image cannot be made;
 *                        the caller owns the result.
 */
#ifndef VORTICA_ALPHA_BITMAP_H
#define VORTICA_ALPHA_BITMAP_H

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

int32_t ReadAlphaBitmapSize(const uint8_t *bytes, size_t size, int32_t *width, int32_t *height);
HGLOBAL ComposeAlphaBitmap(const uint8_t *bytes, size_t size, COLORREF face);

#endif /* VORTICA_ALPHA_BITMAP_H */
