// Bitmap files with alpha laid over a face colour: the blend of each channel, row order,
// and files that are refused.
#include <gtest/gtest.h>

#include <vector>

#include "image/alpha_bitmap.h"
#include "image/dib.h"
#include "tests/support/test_support.h"

namespace {

class AlphaBitmapTest : public LeakCheck {};

// Appends the lowest byte first, whatever the byte order of the machine: 0x4D42 in two bytes
// becomes 0x42, 0x4D, the letters BM.
void PutLe(std::vector<uint8_t> &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A bitmap file; pixels given top row first as {blue, green, red, alpha}.
std::vector<uint8_t> BitmapFile(int32_t width, int32_t height, const std::vector<uint32_t> &topDown,
                                uint32_t bits = 32) {
    std::vector<uint8_t> file;
    PutLe(file, 0x4D42, 2);
    // 54 is the 14-byte file header plus the 40-byte info header. Four bytes per pixel need no row
    // padding.
    PutLe(file, 54 + width * height * 4, 4);
    PutLe(file, 0, 4);
    PutLe(file, 54, 4);
    PutLe(file, 40, 4);
    PutLe(file, width, 4);
    PutLe(file, height, 4);
    PutLe(file, 1, 2);
    // Just this field changes with bits. The pixels stay four bytes each, so a file marked 24 bits
    // has enough data and can be refused for its depth alone.
    PutLe(file, bits, 2);
    for (int i = 0; i < 6; ++i) PutLe(file, 0, 4);
    // A positive height means bottom-up storage, so the top-down input is written out last row
    // first.
    for (int32_t row = height - 1; row >= 0; --row)
        for (int32_t x = 0; x < width; ++x) PutLe(file, topDown[row * width + x], 4);
    return file;
}

// Blue is the lowest byte here, whereas a COLORREF has red lowest. Bgra(10, 20, 30, 255) therefore
// corresponds to the colour 0x0A141E.
uint32_t Bgra(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
    return blue | green << 8 | red << 16 | alpha << 24;
}

}  // namespace

TEST_F(AlphaBitmapTest, EachChannelIsTheColourOverTheFace) {
    // The last case fixes the rounding: both terms are cut to whole numbers before they are added.
    // Blue is 200*100/255 + 16*155/255 = 78 + 9 = 87, or 0x57, while dividing the sum once would
    // give 88.
    const struct {
        uint32_t pixel;
        COLORREF face;
        COLORREF expected;
    } cases[] = {
        {Bgra(10, 20, 30, 255), 0xC8D0D4, 0x0A141E},           // opaque: the colour itself
        {Bgra(10, 20, 30, 0), 0xC8D0D4, 0xC8D0D4},             // transparent: the face
        {Bgra(255, 255, 255, 128), 0x000000, 0x808080},        // 255 * 128 / 255 = 128
        {Bgra(0, 0, 0, 128), 0xFFFFFF, 0x7F7F7F},              // 255 * 127 / 255 = 127
        {Bgra(200, 100, 50, 100), 0x102030, 0x573A30},  // red 50*100/255 + 48*155/255 = 19 + 29
    };
    for (const auto &c : cases) {
        const std::vector<uint8_t> file = BitmapFile(1, 1, {c.pixel});
        HGLOBAL image = ComposeAlphaBitmap(file.data(), file.size(), c.face);
        ASSERT_NE(image, nullptr);
        const void *dib = GlobalLock(image);
        EXPECT_EQ(DibHeader(dib)->biBitCount, 24);
        EXPECT_EQ((uint32_t)GetDibPixel(dib, 0, 0), c.expected) << std::hex << c.pixel << " over " << c.face;
        GlobalUnlock(image);
        GlobalFree(image);
    }
}

TEST_F(AlphaBitmapTest, KeepsTheTopRowOnTop) {
    // A 3 x 2 file: top row red, green, blue; bottom row opaque white.
    const uint32_t white = Bgra(255, 255, 255, 255);
    const std::vector<uint8_t> file =
        BitmapFile(3, 2, {Bgra(0, 0, 255, 255), Bgra(0, 255, 0, 255), Bgra(255, 0, 0, 255), white, white, white});
    int32_t width = 0, height = 0;
    ASSERT_EQ(ReadAlphaBitmapSize(file.data(), file.size(), &width, &height), 1);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    // All six pixels are opaque, so the black face must not show anywhere.
    HGLOBAL image = ComposeAlphaBitmap(file.data(), file.size(), 0);
    ASSERT_NE(image, nullptr);
    const void *dib = GlobalLock(image);
    // Pixel values carry red in the low byte, so red reads 0x0000FF and blue 0xFF0000. Reading the
    // rows in stored order would find white here.
    EXPECT_EQ(GetDibPixel(dib, 0, 0), 0x0000FF);
    EXPECT_EQ(GetDibPixel(dib, 1, 0), 0x00FF00);
    EXPECT_EQ(GetDibPixel(dib, 2, 0), 0xFF0000);
    EXPECT_EQ(GetDibPixel(dib, 1, 1), 0xFFFFFF);
    GlobalUnlock(image);
    GlobalFree(image);
}

TEST_F(AlphaBitmapTest, RefusesFilesItCannotRead) {
    const std::vector<uint8_t> good = BitmapFile(2, 2, {0, 0, 0, 0});
    std::vector<uint8_t> signature = good, depth = BitmapFile(2, 2, {0, 0, 0, 0}, 24), upsideDown = good,
                         offset = good;
    signature[0] = 'X';
    upsideDown[22] = 0xFE, upsideDown[23] = upsideDown[24] = upsideDown[25] = 0xFF;  // height -2
    offset[10] = 200;  // pixels would start beyond the file's end
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        // Kept apart from the vector's length so that a case can announce fewer bytes than the
        // buffer holds: the good file has 54 + 16 = 70 bytes and is offered as 69, then as 14.
        size_t size;
    } cases[] = {
        {"signature", signature, signature.size()},
        {"24 bits", depth, depth.size()},
        {"top-down rows", upsideDown, upsideDown.size()},
        {"pixels past the end", offset, offset.size()},
        {"cut short by one byte", good, good.size() - 1},
        {"only the file header", good, 14},
    };
    for (const auto &c : cases) {
        // Both outputs are null, so a refusal has to come before anything is written to them.
        EXPECT_EQ(ReadAlphaBitmapSize(c.bytes.data(), c.size, nullptr, nullptr), 0) << c.what;
        EXPECT_EQ(ComposeAlphaBitmap(c.bytes.data(), c.size, 0), nullptr) << c.what;
    }
    EXPECT_EQ(ComposeAlphaBitmap(nullptr, 0, 0), nullptr);
}
