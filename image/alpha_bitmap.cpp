/*
 * Turns the bytes of a 32-bit bitmap file into a 24-bit image laid on a solid background. Both
 * entry points first go through PixelOffset, so the size query and the composer accept the same
 * files, and its nonzero offset doubles as the sign of success. The composer then walks source and
 * result in the same stored-row order and blends one channel at a time. No state is kept between
 * calls.
 */
#include "image/alpha_bitmap.h"

#include "image/dib.h"
#include "platform/locked_block.h"

namespace {

enum { FileHeaderBytes = 14, InfoHeaderBytes = 40, PixelBytes = 4 };

uint32_t ReadLe(const uint8_t *bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// Offset of the first stored row, or 0 when the file is not one this reader takes.
size_t PixelOffset(const uint8_t *bytes, size_t size, int32_t *width, int32_t *height) {
    if (!bytes || size < FileHeaderBytes + InfoHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M') return 0;
    const uint8_t *info = bytes + FileHeaderBytes;
    const int32_t w = (int32_t)ReadLe(info + 4, 4), h = (int32_t)ReadLe(info + 8, 4);
    if (ReadLe(info, 4) < InfoHeaderBytes || ReadLe(info + 14, 2) != 32 || ReadLe(info + 16, 4) != 0) return 0;
    if (w <= 0 || h <= 0 || w > 65536 || h > 65536) return 0;
    const size_t offset = ReadLe(bytes + 10, 4);
    const size_t pixels = (size_t)w * (size_t)h * PixelBytes;
    // The offset is compared with size first, so size - offset cannot wrap. Demanding at least 54
    // also keeps 0 free to mean refusal.
    if (offset < FileHeaderBytes + InfoHeaderBytes || offset > size || size - offset < pixels) return 0;
    *width = w;
    *height = h;
    return offset;
}

// Each product is truncated separately, so a blend can come out one level low: 100 over 100 at
// alpha 128 gives 50 + 49 = 99. Alpha 255 returns colour and alpha 0 returns face exactly.
uint8_t Over(uint32_t colour, uint32_t alpha, uint32_t face) {
    return (uint8_t)(colour * alpha / 255 + face * (255 - alpha) / 255);
}

}  // namespace

int32_t ReadAlphaBitmapSize(const uint8_t *bytes, size_t size, int32_t *width, int32_t *height) {
    int32_t w = 0, h = 0;
    if (!PixelOffset(bytes, size, &w, &h)) return 0;
    if (width) *width = w;
    if (height) *height = h;
    return 1;
}

HGLOBAL ComposeAlphaBitmap(const uint8_t *bytes, size_t size, COLORREF face) {
    int32_t width = 0, height = 0;
    const size_t offset = PixelOffset(bytes, size, &width, &height);
    if (!offset) return nullptr;
    LockedBlock image = LockedBlock::Fresh(CreatePackedDib(width, height, nullptr, 24));
    if (!image) return nullptr;
    void *dib = image.data();
    const uint32_t faceRed = face & 0xFF, faceGreen = (face >> 8) & 0xFF, faceBlue = (face >> 16) & 0xFF;
    // Both images store the bottom row first, so stored row r of one is stored row r of the other.
    const int32_t stride = DibStride(24, width);
    for (int32_t row = 0; row < height; ++row) {
        // Source rows need no padding, since 4-byte pixels end on a 4-byte boundary; the 24-bit
        // rows do, hence stride.
        const uint8_t *in = bytes + offset + (size_t)row * width * PixelBytes;
        uint8_t *out = DibPixels(dib) + (size_t)row * stride;
        for (int32_t x = 0; x < width; ++x, in += PixelBytes, out += 3) {
            out[0] = Over(in[0], in[3], faceBlue);
            out[1] = Over(in[1], in[3], faceGreen);
            out[2] = Over(in[2], in[3], faceRed);
        }
    }
    return image.Keep();
}
