// Image blocks: creation, pixel access and the small block operations everything builds on.
#include "image/dib.h"

#include <cstring>

#include "platform/locked_block.h"

namespace {

uint32_t StoredBitCount(uint32_t requested) {
    if (requested == 0) return 32;
    if (requested == 1) return 1;
    if (requested <= 4) return 4;
    if (requested <= 8) return 8;
    if (requested <= 24) return 24;
    return 32;
}

// Offset of the byte that holds pixel (x, y), or -1 outside the image; shared by both pixel
// operations so that they test and address alike.
int64_t PixelOffset(const BITMAPINFOHEADER *header, int32_t x, int32_t y, int32_t bits) {
    // These tests come before any arithmetic, so a negative result means only "outside" and the
    // callers need no bounds test of their own.
    if (y < 0 || y >= header->biHeight || x < 0 || x >= header->biWidth) return -1;
    int64_t stride = ((int64_t)bits * header->biWidth + 31) / 32 * 4;
    // Rows are stored bottom first, so y is flipped. In a 4-bit image 5 wide and 3 high the stride
    // is (20 + 31) / 32 * 4 = 4; pixel (3, 0) lies in stored row 2, at 2 * 4 + 3 * 4 / 8 = byte 9.
    int64_t row = (int64_t)(header->biHeight - 1 - y) * stride;
    return row + (int64_t)x * bits / 8;
}

}  // namespace

int32_t DibStride(int32_t bits, int32_t width) {
    if (width < 0 || bits < 0) return -1;
    // Rounds up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes hold 15 bytes of pixels. The 64-bit product lets a stride too large for
    // int32 be noticed instead of wrapping.
    int64_t stride = ((int64_t)bits * width + 31) / 32 * 4;
    return stride > INT32_MAX ? -1 : (int32_t)stride;
}

int32_t DibColourTableEntries(int32_t bits) {
    return bits <= 8 && bits > 0 ? 1 << bits : 0;
}

uint8_t *DibPixels(void *dib) {
    auto *header = static_cast<BITMAPINFOHEADER *>(dib);
    // The table size follows from biBitCount alone, not from biClrUsed, so an image must carry its
    // full table even when it uses fewer colours.
    return static_cast<uint8_t *>(dib) + 40 + 4 * DibColourTableEntries(header->biBitCount);
}

const uint8_t *DibPixels(const void *dib) { return DibPixels(const_cast<void *>(dib)); }

HGLOBAL CreatePackedDib(int32_t width, int32_t height, const RgbTriple *palette, uint32_t bits) {
    const int32_t stored = (int32_t)StoredBitCount(bits);
    const int32_t entries = DibColourTableEntries(stored);
    const int32_t stride = DibStride(stored, width);
    if (stride < 0 || height < 0) return nullptr;
    // Stride and height each fit in int32 but their product may not, so it is formed in 64 bits
    // and checked before the allocation.
    const int64_t imageSize = (int64_t)stride * height;
    if (imageSize > INT32_MAX) return nullptr;
    const size_t total = 40 + 4 * (size_t)entries + (size_t)imageSize;

    // GHND memory starts as zeros. Row padding, the header fields not set below and the colour
    // table of an image made without a palette all rely on that.
    LockedBlock block = LockedBlock::Fresh(GlobalAlloc(GHND, total));
    if (!block) return nullptr;
    auto *header = block.as<BITMAPINFOHEADER>();
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = (WORD)stored;
    header->biCompression = BI_RGB;
    header->biSizeImage = (DWORD)imageSize;
    header->biClrUsed = (DWORD)entries;
    header->biClrImportant = (DWORD)entries;
    if (palette && entries) {
        auto *table = reinterpret_cast<RGBQUAD *>(header + 1);
        for (int32_t i = 0; i < entries; ++i) {
            table[i].rgbBlue = palette[i].blue;
            table[i].rgbGreen = palette[i].green;
            table[i].rgbRed = palette[i].red;
            table[i].rgbReserved = 0;
        }
    }
    return block.Keep();
}

int32_t GetDibPixel(const void *dib, int32_t x, int32_t y) {
    const BITMAPINFOHEADER *header = DibHeader(dib);
    const int32_t bits = header->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return -1;
    const int64_t offset = PixelOffset(header, x, y, bits);
    if (offset < 0) return -1;
    const uint8_t *p = DibPixels(dib) + offset;
    switch (bits) {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1 under the mask 0x80 >> 2 = 0x20.
    case 1: return (*p & (0x80 >> (x % 8))) ? 1 : 0;
    case 4: return (x % 2 == 0) ? *p >> 4 : *p & 0x0F;
    case 8: return *p;
    // Stored order is blue, green, red, so the bytes 10 20 30 (hex) read as 0x102030 with red in
    // the low byte, as in a COLORREF.
    case 24: return (int32_t)((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]);
    // A fourth byte of 0x80 or more makes the result negative, so at 32 bits a negative value does
    // not prove that the pixel lies outside.
    default: return (int32_t)((uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]);
    }
}

// The inverse of GetDibPixel. Only as many low bits of value as the depth holds are kept, so an
// index that is too large wraps (18 becomes 2 at 4 bits) and -1 is stored as all ones.
void SetDibPixel(void *dib, int32_t x, int32_t y, uint32_t value) {
    const BITMAPINFOHEADER *header = DibHeader(dib);
    const int32_t bits = header->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return;
    const int64_t offset = PixelOffset(header, x, y, bits);
    if (offset < 0) return;
    uint8_t *p = DibPixels(dib) + offset;
    switch (bits) {
    case 1: {
        const uint8_t mask = (uint8_t)(0x80 >> (x % 8));
        *p = (value % 2) ? (uint8_t)(*p | mask) : (uint8_t)(*p & ~mask);
        break;
    }
    case 4:
        *p = (x % 2 == 0) ? (uint8_t)((*p & 0x0F) | (value % 16) << 4)
                          : (uint8_t)((*p & 0xF0) | (value % 16));
        break;
    case 8: *p = (uint8_t)(value % 256); break;
    // Only the top byte is particular to 32 bits; the fall through writes the three colour bytes
    // shared with 24 bits.
    case 32: p[3] = (uint8_t)(value >> 24); /* fall through */
    case 24:
        p[0] = (uint8_t)(value >> 16);
        p[1] = (uint8_t)(value >> 8);
        p[2] = (uint8_t)value;
        break;
    }
}

HGLOBAL DuplicateBlock(HGLOBAL block) {
    const SIZE_T rawSize = GlobalSize(block);
    // A size beyond int32 becomes -1, so the one test below refuses both oversized and empty or
    // invalid blocks.
    const int32_t size = rawSize > INT32_MAX ? -1 : (int32_t)rawSize;
    if (size < 1) return nullptr;
    const LockedBlock source(block);
    if (!source) return nullptr;
    LockedBlock copy = LockedBlock::Fresh(GlobalAlloc(GHND, (SIZE_T)size));
    if (!copy) return nullptr;
    std::memcpy(copy.data(), source.data(), (size_t)size);
    return copy.Keep();
}

// Values are copied raw and the colour tables are not consulted, so both images should have the
// same depth and table. Between a 24-bit source and an 8-bit destination, for example, only the
// low byte, red, would arrive, as an index.
int32_t CopyDibPixels(void *destination, const void *source, int32_t width, int32_t height) {
    const BITMAPINFOHEADER *to = DibHeader(destination);
    const BITMAPINFOHEADER *from = DibHeader(source);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (x < to->biWidth && x < from->biWidth && y < to->biHeight && y < from->biHeight)
                SetDibPixel(destination, x, y, (uint32_t)GetDibPixel(source, x, y));
    return 1;
}

// The palette must have room for all 256 entries whatever the depth, because the full 768 bytes
// are cleared first.
int32_t DibColourTable(const void *dib, RgbTriple *palette) {
    std::memset(palette, 0, sizeof(RgbPalette));
    const int32_t bits = DibHeader(dib)->biBitCount;
    if (bits > 8) return 0;
    int32_t count = 1 << bits;
    if (count > 256) count = 256;
    const auto *table = reinterpret_cast<const RGBQUAD *>(static_cast<const uint8_t *>(dib) + 40);
    for (int32_t i = 0; i < count; ++i) {
        palette[i].red = table[i].rgbRed;
        palette[i].green = table[i].rgbGreen;
        palette[i].blue = table[i].rgbBlue;
    }
    return count;
}

// Above 8 bits the palette stays zero and CreatePackedDib, having no table to fill, ignores it.
HGLOBAL CreateDibShapedAfter(const void *source) {
    RgbPalette palette;
    DibColourTable(source, palette);
    const BITMAPINFOHEADER *header = DibHeader(source);
    return CreatePackedDib(header->biWidth, header->biHeight, palette, header->biBitCount);
}

HGLOBAL CropDib(HGLOBAL source, RECT rectangle) {
    const LockedBlock locked(source);
    if (!locked) return nullptr;
    const void *from = locked.data();
    RgbPalette palette;
    DibColourTable(from, palette);
    // Right and bottom are exclusive. The differences are taken in 64 bits because opposite
    // extremes of int32 would overflow; an inverted rectangle gives a negative size, leaves made
    // null and so ends in a null result.
    const int64_t width = (int64_t)rectangle.right - rectangle.left;
    const int64_t height = (int64_t)rectangle.bottom - rectangle.top;
    HGLOBAL made = nullptr;
    if (width >= 0 && width <= INT32_MAX && height >= 0 && height <= INT32_MAX)
        made = CreatePackedDib((int32_t)width, (int32_t)height, palette, DibHeader(from)->biBitCount);
    LockedBlock result = LockedBlock::Fresh(made);
    if (!result) return nullptr;
    void *to = result.data();
    for (int32_t y = 0; y < (int32_t)height; ++y)
        for (int32_t x = 0; x < (int32_t)width; ++x) {
            // The rectangle may reach beyond the source. With left = -2, columns 0 and 1 of the
            // result read -1, which is stored as index 255 at 8 bits and as white at 24 bits.
            const int64_t sx = (int64_t)rectangle.left + x, sy = (int64_t)rectangle.top + y;
            const int32_t value = (sx < INT32_MIN || sx > INT32_MAX || sy < INT32_MIN || sy > INT32_MAX)
                                      ? -1
                                      : GetDibPixel(from, (int32_t)sx, (int32_t)sy);
            SetDibPixel(to, x, y, (uint32_t)value);
        }
    return result.Keep();
}

int32_t ReadFrameRecord(const FrameList *list, int32_t index, FrameRecord *out) {
    if (!list->records || index < 0 || index >= list->count) return 0;
    // count is only a number kept beside the block, so the block's real size is checked too before
    // the record is touched.
    if (GlobalSize(list->records) < (SIZE_T)(index + 1) * sizeof(FrameRecord)) return 0;
    const LockedBlock records(list->records);
    if (!records) return 0;
    std::memcpy(out, records.as<const FrameRecord>() + index, sizeof(FrameRecord));
    return 1;
}

// Handles in the old record are overwritten, not freed. A caller that replaces an image or mask
// has to deal with the previous handle itself.
int32_t WriteFrameRecord(const FrameList *list, int32_t index, const FrameRecord *record) {
    if (!list->records || index < 0 || index >= list->count) return 0;
    if (GlobalSize(list->records) < (SIZE_T)(index + 1) * sizeof(FrameRecord)) return 0;
    const LockedBlock records(list->records);
    if (!records) return 0;
    std::memcpy(records.as<FrameRecord>() + index, record, sizeof(FrameRecord));
    return 1;
}

// The images and masks go first because their handles are stored in the record block. A handle
// must stand in one record only, or it would be freed twice. Clearing the list afterwards makes a
// second call find nothing to free.
int32_t FreeFrameList(FrameList *list) {
    for (int32_t i = 0; i < list->count; ++i) {
        FrameRecord record;
        if (!ReadFrameRecord(list, i, &record)) continue;
        if (record.image) GlobalFree(record.image);
        if (record.unchangedMask) GlobalFree(record.unchangedMask);
    }
    if (list->records) GlobalFree(list->records);
    list->records = nullptr;
    list->count = 0;
    return 1;
}
