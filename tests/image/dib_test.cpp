/*
 * Checks the packed bitmap helpers: creating an image at a given depth, reading and writing
 * pixels, copying, cropping, reading colour tables and releasing frame lists. Many tests create a
 * block, lock it and compare raw bytes at computed offsets, which rest on one layout: a 40-byte
 * header, a table of 4-byte entries, then rows padded to 4 bytes and stored bottom up. The pixel
 * functions work on a locked pointer, while duplicating, cropping and freeing work on handles.
 */
#include "image/dib.h"

#include <cstring>

#include "tests/support/test_support.h"

namespace {

// Holds a block locked for the length of a scope. p and whatever is derived from it may be used
// just until the destructor unlocks, which is why many tests open an inner block that ends before
// GlobalFree.
struct Locked {
    explicit Locked(HGLOBAL h) : handle(h), p(static_cast<uint8_t *>(GlobalLock(h))) {}
    ~Locked() { GlobalUnlock(handle); }
    const BITMAPINFOHEADER *header() const { return reinterpret_cast<const BITMAPINFOHEADER *>(p); }
    HGLOBAL handle;
    uint8_t *p;
};

class DibTest : public LeakCheck {};

TEST_F(DibTest, CreateSelectsDepthTableAndSize) {
    // Requested depths are rounded up to a stored one: 2 to 4 give 4, 5 to 8 give 8, 9 to 24 give
    // 24, and both 0 and 25 give 32. The widths probe row padding: 33 pixels at 1 bit need two
    // 32-bit units, so the stride is 8. Width 0 is allowed and yields a header with no pixels.
    struct Case {
        uint32_t requested;
        int32_t width, height;
        WORD stored;
        int32_t entries, stride;
    } cases[] = {
        {0, 3, 2, 32, 0, 12}, {1, 33, 2, 1, 2, 8}, {2, 5, 1, 4, 16, 4}, {3, 9, 1, 4, 16, 8},
        {4, 1, 1, 4, 16, 4},  {5, 1, 1, 8, 256, 4}, {8, 5, 3, 8, 256, 8}, {9, 1, 1, 24, 0, 4},
        {24, 1, 1, 24, 0, 4}, {25, 2, 2, 32, 0, 8}, {24, 0, 5, 24, 0, 0},
    };
    RgbPalette palette;
    // The three channels of an entry differ, so a swap of red and blue in the stored table would
    // show.
    for (int i = 0; i < 256; ++i) palette[i] = {(uint8_t)i, (uint8_t)(i + 1), (uint8_t)(i + 2)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested);
        HGLOBAL dib = CreatePackedDib(c.width, c.height, palette, c.requested);
        ASSERT_NE(dib, nullptr);
        // For 5 x 3 at 8 bits this is 40 + 1024 + 8 * 3 = 1088 bytes.
        EXPECT_EQ(GlobalSize(dib), (SIZE_T)(40 + 4 * c.entries + c.stride * c.height));
        {
            Locked l(dib);
            const BITMAPINFOHEADER *h = l.header();
            EXPECT_EQ(h->biSize, 40u);
            EXPECT_EQ(h->biWidth, c.width);
            EXPECT_EQ(h->biHeight, c.height);
            EXPECT_EQ(h->biPlanes, 1);
            EXPECT_EQ(h->biBitCount, c.stored);
            EXPECT_EQ(h->biCompression, 0u);
            EXPECT_EQ(h->biSizeImage, (DWORD)(c.stride * c.height));
            EXPECT_EQ(h->biClrUsed, (DWORD)c.entries);
            EXPECT_EQ(h->biClrImportant, (DWORD)c.entries);
            const RGBQUAD *table = reinterpret_cast<const RGBQUAD *>(l.p + 40);
            for (int e = 0; e < c.entries; ++e) {
                EXPECT_EQ(table[e].rgbRed, palette[e].red);
                EXPECT_EQ(table[e].rgbGreen, palette[e].green);
                EXPECT_EQ(table[e].rgbBlue, palette[e].blue);
                EXPECT_EQ(table[e].rgbReserved, 0);
            }
            // Covers the row padding as well as the pixels, so images made alike can be compared
            // byte for byte.
            for (int b = 40 + 4 * c.entries; b < (int)GlobalSize(dib); ++b) ASSERT_EQ(l.p[b], 0);
        }
        GlobalFree(dib);
    }
}

TEST_F(DibTest, CreateRefusesSizesBeyondInt32) {
    // Width and height are each harmless, but the byte size does not fit in an int32. Negative
    // sizes must be refused too, before they enter a multiplication.
    EXPECT_EQ(CreatePackedDib(46341, 46341, nullptr, 24), nullptr);
    EXPECT_EQ(CreatePackedDib(-1, 4, nullptr, 24), nullptr);
    EXPECT_EQ(CreatePackedDib(4, -1, nullptr, 24), nullptr);
    EXPECT_EQ(CreatePackedDib(INT32_MAX, 1, nullptr, 32), nullptr);
}

TEST_F(DibTest, CreateNullPaletteLeavesTableZero) {
    HGLOBAL dib = CreatePackedDib(2, 2, nullptr, 8);
    Locked l(dib);
    // A table of 256 entries of 4 bytes occupies the 1024 bytes after the header.
    for (int b = 40; b < 40 + 1024; ++b) ASSERT_EQ(l.p[b], 0);
    GlobalUnlock(dib);
    GlobalFree(dib);
}

TEST_F(DibTest, PixelsOutsideReadMinusOneAndAreNotWritten) {
    for (uint32_t bits : {1u, 4u, 8u, 24u, 32u}) {
        SCOPED_TRACE(bits);
        HGLOBAL dib = CreatePackedDib(5, 3, nullptr, bits);
        // A copy taken before the writes reveals a stray change anywhere in the block, not just at
        // the pixel aimed at.
        HGLOBAL before = DuplicateBlock(dib);
        {
            Locked l(dib);
            // At 1 bit, x = 5 in a row 5 pixels wide still falls inside the row's first byte, so a
            // check against the block's size would not stop it. The extreme values catch
            // arithmetic that overflows before the range check.
            const int32_t outside[][2] = {{5, 0}, {0, 3}, {-1, 0}, {0, -1}, {INT32_MAX, 0}, {0, INT32_MIN}};
            for (const auto &xy : outside) {
                EXPECT_EQ(GetDibPixel(l.p, xy[0], xy[1]), -1);
                SetDibPixel(l.p, xy[0], xy[1], 0xFFFFFFFFu);
            }
        }
        EXPECT_TRUE(BlocksEqual(dib, before));
        GlobalFree(dib);
        GlobalFree(before);
    }
}

TEST_F(DibTest, PixelEncodingPerDepth) {
    // 24 bits: red in the low byte of the value, stored blue, green, red.
    HGLOBAL dib = CreatePackedDib(2, 2, nullptr, 24);
    {
        Locked l(dib);
        SetDibPixel(l.p, 0, 1, 0x000000FF);
        // The first stored row is picture row 1, because the image is two rows high.
        const uint8_t *bottom = l.p + 40;
        EXPECT_EQ(bottom[0], 0x00);
        EXPECT_EQ(bottom[1], 0x00);
        EXPECT_EQ(bottom[2], 0xFF);
        EXPECT_EQ(GetDibPixel(l.p, 0, 1), 0xFF);
        SetDibPixel(l.p, 0, 0, 0x12345678);  // the top byte is dropped at 24 bits
        EXPECT_EQ(GetDibPixel(l.p, 0, 0), 0x345678);
        // Two pixels take 6 bytes, padded to 8, so the second stored row starts 8 bytes on. The
        // value 0x345678 is laid down as 0x34, 0x56, 0x78.
        const uint8_t *top = l.p + 40 + 8;  // pixel row 0 is the last stored row
        EXPECT_EQ(top[0], 0x34);
        EXPECT_EQ(top[2], 0x78);
    }
    GlobalFree(dib);

    // 32 bits: the fourth byte in the top byte; all 0xFF reads -1.
    dib = CreatePackedDib(1, 1, nullptr, 32);
    {
        Locked l(dib);
        SetDibPixel(l.p, 0, 0, 0xAA112233);
        EXPECT_EQ(GetDibPixel(l.p, 0, 0), (int32_t)0xAA112233);
        EXPECT_EQ(l.p[40 + 3], 0xAA);
        // The result equals the answer for a pixel outside the image, so at 32 bits a caller
        // cannot tell the two apart by the value alone.
        SetDibPixel(l.p, 0, 0, 0xFFFFFFFF);
        EXPECT_EQ(GetDibPixel(l.p, 0, 0), -1);
    }
    GlobalFree(dib);

    // 4 bits: even x high nibble; the other nibble kept; value mod 16.
    dib = CreatePackedDib(4, 1, nullptr, 4);
    {
        Locked l(dib);
        uint8_t *row = l.p + 40 + 64;
        // Byte 1 holds pixels 2 and 3. Writing 0x1A to pixel 3 keeps the high 7 and stores A,
        // giving 0x7A; writing 0x25 to pixel 2 then stores 5 and keeps the A, giving 0x5A.
        row[1] = 0x70;
        SetDibPixel(l.p, 3, 0, 0x1A);
        EXPECT_EQ(row[1], 0x7A);
        SetDibPixel(l.p, 2, 0, 0x25);
        EXPECT_EQ(row[1], 0x5A);
        EXPECT_EQ(GetDibPixel(l.p, 2, 0), 5);
        EXPECT_EQ(GetDibPixel(l.p, 3, 0), 0xA);
    }
    GlobalFree(dib);

    // 1 bit: leftmost pixel is the most significant bit; value mod 2; others kept.
    dib = CreatePackedDib(10, 1, nullptr, 1);
    {
        Locked l(dib);
        // Two table entries take 8 bytes. Pixel 9 is the second bit of the second byte, hence
        // 0x40.
        uint8_t *row = l.p + 40 + 8;
        SetDibPixel(l.p, 0, 0, 3);
        SetDibPixel(l.p, 9, 0, 1);
        // 2 mod 2 is 0, so this write must leave the bit clear although the value is not zero.
        SetDibPixel(l.p, 1, 0, 2);
        EXPECT_EQ(row[0], 0x80);
        EXPECT_EQ(row[1], 0x40);
        EXPECT_EQ(GetDibPixel(l.p, 0, 0), 1);
        EXPECT_EQ(GetDibPixel(l.p, 1, 0), 0);
        SetDibPixel(l.p, 0, 0, 0);
        EXPECT_EQ(row[1], 0x40);
        EXPECT_EQ(row[0], 0x00);
    }
    GlobalFree(dib);

    // 8 bits: value mod 256; row y = 0 is the last stored row.
    dib = CreatePackedDib(1, 3, nullptr, 8);
    {
        Locked l(dib);
        SetDibPixel(l.p, 0, 0, 0x1FE);
        SetDibPixel(l.p, 0, 2, 7);
        // The table takes 1024 bytes and each one-pixel row is padded to 4, so picture row 0 lies
        // 8 bytes in and row 2 at the start.
        const uint8_t *rows = l.p + 40 + 1024;
        EXPECT_EQ(rows[8], 0xFE);
        EXPECT_EQ(rows[0], 7);
    }
    GlobalFree(dib);
}

TEST_F(DibTest, UnknownDepthReadsMinusOneAndWritesNothing) {
    HGLOBAL dib = CreatePackedDib(2, 2, nullptr, 24);
    {
        Locked l(dib);
        // The depth is patched into a finished 24-bit image, so the block stays as large as before
        // and the unsupported depth is the one thing the pixel functions can object to.
        reinterpret_cast<BITMAPINFOHEADER *>(l.p)->biBitCount = 16;
        EXPECT_EQ(GetDibPixel(l.p, 0, 0), -1);
        SetDibPixel(l.p, 0, 0, 0xFFFFFF);
        for (int b = 40; b < (int)GlobalSize(dib); ++b) EXPECT_EQ(l.p[b], 0);
    }
    GlobalFree(dib);
}

TEST_F(DibTest, DuplicateCopiesAnyBlock) {
    // Five bytes of text are no bitmap, which shows that duplication does not depend on a header.
    HGLOBAL block = GlobalAlloc(GHND, 5);
    std::memcpy(GlobalLock(block), "abcde", 5);
    GlobalUnlock(block);
    HGLOBAL copy = DuplicateBlock(block);
    EXPECT_TRUE(BlocksEqual(block, copy));
    GlobalFree(copy);
    AllocationFailureSweep([&] {
        HGLOBAL c = DuplicateBlock(block);
        if (c) GlobalFree(c);
        return c != nullptr;
    });
    GlobalFree(block);
    EXPECT_EQ(DuplicateBlock(nullptr), nullptr);
}

TEST_F(DibTest, CopyDibPixelsCopiesTheCommonArea) {
    HGLOBAL source = MakeRandomDib24(4, 3, 1);
    HGLOBAL target = CreatePackedDib(3, 4, nullptr, 24);
    void *s = GlobalLock(source), *t = GlobalLock(target);
    // The request is 4 x 4, the source 4 x 3 and the target 3 x 4, so 3 x 3 pixels are copied and
    // the target's bottom row stays zero. Rows are matched by picture position: with different
    // heights, copying stored rows in order would shift the picture by one.
    EXPECT_EQ(CopyDibPixels(t, s, 4, 4), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(GetDibPixel(t, x, y), y < 3 ? GetDibPixel(s, x, y) : 0);
    GlobalUnlock(source);
    GlobalUnlock(target);
    GlobalFree(source);
    GlobalFree(target);
}

TEST_F(DibTest, CropTakesRectangleAndFillsOutsideWithOnes) {
    HGLOBAL source = MakeRandomDib24(6, 5, 2);
    // Right and bottom are exclusive, so the crop is 4 x 2. The source is 6 wide, so columns 0 and
    // 1 come from it and columns 2 and 3 lie outside.
    HGLOBAL crop = CropDib(source, RECT{4, 3, 8, 5});
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(PixelAt(crop, 0, 0), PixelAt(source, 4, 3));
    EXPECT_EQ(PixelAt(crop, 1, 1), PixelAt(source, 5, 4));
    EXPECT_EQ(PixelAt(crop, 2, 0), 0xFFFFFF);  // outside: white at 24 bits
    GlobalFree(crop);

    RgbPalette palette = {};
    palette[3] = {1, 2, 3};
    HGLOBAL indexed = CreatePackedDib(2, 2, palette, 8);
    crop = CropDib(indexed, RECT{1, 1, 3, 2});
    // Pixel 1 would come from column 2 of a source 2 wide. An indexed image gets index 255 there,
    // all bits set, whatever colour its table holds for that index.
    EXPECT_EQ(PixelAt(crop, 1, 0), 255);
    {
        RgbPalette table;
        Locked l(crop);
        EXPECT_EQ(DibColourTable(l.p, table), 256);
        EXPECT_EQ(table[3].red, 1);
        EXPECT_EQ(table[3].blue, 3);
    }
    GlobalFree(crop);
    GlobalFree(indexed);

    crop = CropDib(source, RECT{2, 0, 2, 3});  // width 0 is an image, not a failure
    ASSERT_NE(crop, nullptr);
    {
        Locked l(crop);
        EXPECT_EQ(l.header()->biWidth, 0);
        EXPECT_EQ(l.header()->biSizeImage, 0u);
    }
    GlobalFree(crop);
    // The right edge lies left of the left edge, giving width -1, which is refused, unlike width 0
    // above.
    EXPECT_EQ(CropDib(source, RECT{3, 0, 2, 3}), nullptr);
    AllocationFailureSweep([&] {
        HGLOBAL c = CropDib(source, RECT{0, 0, 3, 3});
        if (c) GlobalFree(c);
        return c != nullptr;
    });
    GlobalFree(source);
}

TEST_F(DibTest, ColourTableOfEachDepth) {
    RgbPalette palette;
    for (int i = 0; i < 256; ++i) palette[i] = {(uint8_t)i, 7, (uint8_t)(255 - i)};
    for (uint32_t bits : {1u, 4u, 8u, 24u}) {
        HGLOBAL dib = CreatePackedDib(1, 1, palette, bits);
        RgbPalette out;
        // Filling with a non-zero pattern first proves that the function itself clears the entries
        // past the table, including all 256 when a 24-bit image has none.
        std::memset(out, 0xAB, sizeof out);
        Locked l(dib);
        const int32_t count = DibColourTable(l.p, out);
        EXPECT_EQ(count, bits <= 8 ? 1 << bits : 0);
        for (int i = 0; i < 256; ++i) {
            if (i < count) {
                EXPECT_EQ(out[i].red, i);
                EXPECT_EQ(out[i].blue, 255 - i);
            } else {
                EXPECT_EQ(out[i].red | out[i].green | out[i].blue, 0);
            }
        }
        GlobalUnlock(dib);
        GlobalFree(dib);
    }
}

TEST_F(DibTest, FreeFrameListReleasesImagesMasksAndRecords) {
    FrameList list = {nullptr, 0};
    // A list that never held anything can be freed and still reports success.
    EXPECT_EQ(FreeFrameList(&list), 1);
    EXPECT_EQ(list.records, nullptr);

    list.records = GlobalAlloc(GHND, 2 * sizeof(FrameRecord));
    list.count = 2;
    FrameRecord record = {};
    record.image = CreatePackedDib(1, 1, nullptr, 24);
    record.unchangedMask = CreatePackedDib(1, 1, nullptr, 1);
    WriteFrameRecord(&list, 0, &record);
    // The second record has an image but no mask, so freeing has to cope with a null mask.
    record.image = CreatePackedDib(1, 1, nullptr, 24);
    record.unchangedMask = nullptr;
    WriteFrameRecord(&list, 1, &record);
    // Releases four blocks in one call: two images, one mask and the record array. Clearing the
    // pointer and the count leaves an empty list rather than stale handles.
    EXPECT_EQ(FreeFrameList(&list), 1);
    EXPECT_EQ(list.records, nullptr);
    EXPECT_EQ(list.count, 0);
}

}  // namespace
