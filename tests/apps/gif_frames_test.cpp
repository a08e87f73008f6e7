// How the GIF reader stores composed frames: 8 bits with a colour table where at most 256
// colours show, 24 bits where more do, 32 bits where transparency is kept; and in every case
// the same 24-bit pixels once loaded. The files are written here byte by byte, so that local
// colour tables, offsets, interlace and every disposal can be had; the expected frames are
// composed here from the same description.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "formats/image_files.h"
#include "host/animation.h"
#include "platform/workers.h"
#include "tests/apps/vortica_fixture.h"

namespace {

// Each GifLayout is used twice: GifBytes writes it as a file for ReadGifFile, and Compose works
// out the pictures a viewer would show. The animation that was read is then checked twice, first
// by walking its stored frame chunks, then through the loaders that take it from the shared
// SourceAnimation. Both checks use pixel coordinates with the top row first. The values of this
// enum go unchanged into the disposal bits of the file, so they must keep the numbering of the GIF
// format. A case needs one expected depth for each of its images.
enum Disposal { Unspecified = 0, Keep = 1, ToBackground = 2, ToPrevious = 3 };

struct GifImage {
    int left, top, width, height;
    std::vector<RgbTriple> localTable;  // empty: the global table
    std::vector<uint8_t> indexes;       // top row first
    // With -1 no index matches, so Compose draws every pixel and GifBytes leaves the transparency
    // flag clear.
    int transparent = -1;
    Disposal disposal = Keep;
    // Even when this is set, indexes stay in display order; GifBytes alone puts the rows into pass
    // order.
    bool interlaced = false;
};

struct GifLayout {
    int width, height;
    std::vector<RgbTriple> globalTable;
    // An index into the global table. With no global table even 0 is out of range, and Compose
    // then takes black.
    int background = 0;
    std::vector<GifImage> images;
};

// GIF numbers have the low byte first: 300 is written as 0x2C, 0x01.
void Put16(std::string *out, int value) {
    *out += (char)(value & 0xFF);
    *out += (char)(value >> 8 & 0xFF);
}

// Bits of the table size field: the table is padded with black to 2^bits entries.
int TableBits(size_t entries) {
    // Starts at 1 because the smallest table GIF can describe has two entries. One colour gives 1,
    // three or four give 2, and 256 give 8; the file's size field holds this value less one.
    int bits = 1;
    while ((size_t)1 << bits < entries) ++bits;
    return bits;
}

void PutTable(std::string *out, const std::vector<RgbTriple> &table) {
    // The reader takes as many entries as the size field announces, so a table written short would
    // make it read the following bytes as colours. The three colours of kOther are followed by one
    // black entry.
    for (size_t i = 0; i < (size_t)1 << TableBits(table.size()); ++i) {
        const RgbTriple c = i < table.size() ? table[i] : RgbTriple{0, 0, 0};
        *out += (char)c.red;
        *out += (char)c.green;
        *out += (char)c.blue;
    }
}

// Image data of 9-bit literal codes with a clear code often enough that the code size never
// grows: valid LZW that needs no dictionary to write.
std::string LzwLiterals(const std::vector<uint8_t> &indexes) {
    std::string packed;
    uint32_t pending = 0;
    int pendingBits = 0;
    const auto put = [&](uint32_t code) {
        // Codes are packed from the lowest bit up, each one placed above the bits still waiting.
        pending |= code << pendingBits;
        // At most 7 bits stay behind, so the next code reaches bit 15 at the highest. The clear
        // code 256 writes 0x00 and leaves a single 1 bit; index 3 after it makes 7 in ten bits,
        // which writes 0x07 and leaves two zero bits.
        for (pendingBits += 9; pendingBits >= 8; pendingBits -= 8, pending >>= 8) packed += (char)(pending & 0xFF);
    };
    // These two values follow from the minimum code size of 8: literals take 0 to 255, and codes
    // begin at 9 bits.
    const uint32_t clear = 256, end = 257;
    for (size_t i = 0; i < indexes.size(); ++i) {
        // A decoder adds one dictionary entry for each code after the first that follows a clear.
        // 128 literals add 127 entries, 258 to 384, which stays below 512, where codes would widen
        // to ten bits. At i = 0 this also writes the clear code that opens the stream.
        if (i % 128 == 0) put(clear);
        put(indexes[i]);
    }
    put(end);
    // The last bits of the end code rarely fill a byte; without this line they would be lost.
    if (pendingBits) packed += (char)(pending & 0xFF);
    std::string out(1, (char)8);  // minimum code size
    // Image data travels in sub-blocks whose length is a single byte, so 600 packed bytes become
    // blocks of 255, 255 and 90.
    for (size_t at = 0; at < packed.size(); at += 255) {
        const size_t length = std::min<size_t>(255, packed.size() - at);
        out += (char)length;
        out += packed.substr(at, length);
    }
    // A sub-block of length zero ends the image data. It is added as a char, since a string
    // literal would stop at the zero and add nothing.
    return out + '\0';
}

std::string GifBytes(const GifLayout &layout) {
    std::string out = "GIF89a";
    Put16(&out, layout.width);
    Put16(&out, layout.height);
    const bool global = !layout.globalTable.empty();
    // The top bit announces a global table and the low three bits hold its size field; the 0x70
    // between them is the colour resolution. Four colours give 0xF1.
    out += (char)(global ? 0xF0 | (TableBits(layout.globalTable.size()) - 1) : 0x70);
    out += (char)layout.background;
    out += '\0';
    if (global) PutTable(&out, layout.globalTable);
    for (const GifImage &image : layout.images) {
        // A graphic control extension goes before every image, because disposal and transparency
        // have no other place in the file. These three bytes contain no zero, so appending them as
        // a C string is complete.
        out += "\x21\xF9\x04";
        // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: ToPrevious without
        // transparency gives 0x0C, Keep with a transparent index gives 0x05.
        out += (char)(image.disposal << 2 | (image.transparent >= 0 ? 1 : 0));
        Put16(&out, 5);
        out += (char)(image.transparent >= 0 ? image.transparent : 0);
        out += '\0';
        out += '\x2C';
        Put16(&out, image.left);
        Put16(&out, image.top);
        Put16(&out, image.width);
        Put16(&out, image.height);
        const bool local = !image.localTable.empty();
        // Same size field as in the screen descriptor, but the interlace flag shares this byte. A
        // local table of three colours without interlace gives 0x81.
        out += (char)((local ? 0x80 | (TableBits(image.localTable.size()) - 1) : 0) | (image.interlaced ? 0x40 : 0));
        if (local) PutTable(&out, image.localTable);
        std::vector<uint8_t> stream;
        if (image.interlaced) {
            // The four interlace passes. An image of 10 rows is stored as rows 0, 8, then 4, then
            // 2, 6, then 1, 3, 5, 7, 9.
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = start[pass]; row < image.height; row += step[pass])
                    stream.insert(stream.end(), image.indexes.begin() + row * image.width,
                                  image.indexes.begin() + (row + 1) * image.width);
        } else {
            stream = image.indexes;
        }
        out += LzwLiterals(stream);
    }
    return out + '\x3B';
}

COLORREF ColourOf(const RgbTriple &c) { return RGB(c.red, c.green, c.blue); }

// What a viewer shows after each image: colour and opacity per pixel, top row first.
struct Picture {
    std::vector<COLORREF> colour;
    // A pixel that is not opaque holds the background colour: both the empty screen and disposal
    // to the background set the two together.
    std::vector<bool> opaque;
};

std::vector<Picture> Compose(const GifLayout &layout) {
    const bool hasBackground = layout.background < (int)layout.globalTable.size();
    const COLORREF background = hasBackground ? ColourOf(layout.globalTable[layout.background]) : 0;
    const size_t pixels = (size_t)layout.width * layout.height;
    Picture screen{std::vector<COLORREF>(pixels, background), std::vector<bool>(pixels, false)};
    std::vector<Picture> shown;
    for (const GifImage &image : layout.images) {
        const std::vector<RgbTriple> &table = image.localTable.empty() ? layout.globalTable : image.localTable;
        // Copied before any pixel of this image is drawn, as disposal to the previous picture has
        // to undo all of them.
        const Picture before = screen;
        for (int row = 0; row < image.height; ++row)
            for (int column = 0; column < image.width; ++column) {
                const int x = image.left + column, y = image.top + row;
                const int index = image.indexes[(size_t)row * image.width + column];
                // Parts beyond the screen are cut off, and a transparent index leaves both the
                // colour and the opacity of the earlier pixel.
                if (x >= layout.width || y >= layout.height || index == image.transparent) continue;
                // Black for an index beyond the table agrees with the black padding PutTable
                // writes.
                screen.colour[(size_t)y * layout.width + x] = index < (int)table.size() ? ColourOf(table[index]) : 0;
                screen.opaque[(size_t)y * layout.width + x] = true;
            }
        // Stored before disposal, whose effect is first seen under the next image.
        shown.push_back(screen);
        if (image.disposal == ToPrevious) screen = before;
        // The image's whole rectangle is cleared, within the screen, including pixels its
        // transparent index left alone.
        if (image.disposal == ToBackground)
            for (int y = image.top; y < std::min(layout.height, image.top + image.height); ++y)
                for (int x = image.left; x < std::min(layout.width, image.left + image.width); ++x) {
                    screen.colour[(size_t)y * layout.width + x] = background;
                    screen.opaque[(size_t)y * layout.width + x] = false;
                }
    }
    return shown;
}

// The colour table an 8-bit frame of this picture carries: its colours in order of first
// appearance from the top-left pixel, row by row, then zero entries up to 256.
std::vector<COLORREF> FirstAppearanceTable(const Picture &picture) {
    std::vector<COLORREF> table;
    for (COLORREF c : picture.colour)
        if (std::find(table.begin(), table.end(), c) == table.end()) table.push_back(c);
    // Would cut off colours beyond 256, so the function fits only pictures that an 8-bit frame can
    // hold.
    table.resize(256, 0);
    return table;
}

std::vector<uint8_t> Indexes(int width, int height, uint8_t (*index)(int x, int y)) {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(index(x, y));
    return out;
}

// 256 distinct colours, none of them the background grey below; the second set shares none
// with the first.
std::vector<RgbTriple> ManyColours(int set) {
    // Red counts from 0 to 255, which makes the entries of a set distinct. Blue keeps the sets
    // apart: 0 in the first, 200 in the second, against 128 in kGrey.
    std::vector<RgbTriple> table;
    for (int i = 0; i < 256; ++i)
        table.push_back(set == 0 ? RgbTriple{(uint8_t)i, (uint8_t)(255 - i), 0} : RgbTriple{(uint8_t)i, 100, 200});
    return table;
}

const std::vector<RgbTriple> kFour = {{10, 20, 30}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
const std::vector<RgbTriple> kOther = {{1, 2, 3}, {200, 200, 0}, {0, 200, 200}};
const std::vector<RgbTriple> kGrey = {{128, 128, 128}};

// Rows an odd distance apart differ, so an interlaced image left in stored order would not match:
// its second stored row is row 8, where row 1 belongs.
uint8_t Stripes(int x, int y) { return (uint8_t)((x + 2 * y) % 4); }
uint8_t Checks(int x, int y) { return (uint8_t)((x + y) % 3); }
// Over 16 by 16 pixels each value from 0 to 255 comes up exactly once.
uint8_t EveryIndex(int x, int y) { return (uint8_t)(y * 16 + x); }
// Over 32 by 16 pixels the rows repeat after eight, so each index comes up twice.
uint8_t Wrapped(int x, int y) { return (uint8_t)((y * 32 + x) % 256); }
// With 0 as the transparent index the three left columns show what was drawn before.
uint8_t ZeroOrTwo(int x, int) { return x < 3 ? 0 : 2; }

struct Case {
    const char *name;
    GifLayout layout;
    bool keepTransparency;
    std::vector<int> bits;  // the stored depth of each frame
};

// Depth goes by the colours of the composed picture, not by those of one image or of the whole
// animation. In the case of two local tables the second frame shows 256 colours on its left half
// and 128 of the first set on its right, 384 in all, hence 24 bits; the third covers everything
// with four colours and returns to 8.
std::vector<Case> Cases() {
    // Where transparency is kept, 32 bits are expected only for a picture with uncovered pixels.
    // In the case with depths 32, 8, 8, 32 the third image is disposed to the background, but that
    // uncovers pixels only in the fourth picture.
    return {
        {"one image on the global table", {12, 8, kFour, 0, {{0, 0, 12, 8, {}, Indexes(12, 8, Stripes)}}}, false, {8}},
        {"local tables and offsets, kept",
         {12, 8, kFour, 0,
          {{0, 0, 12, 8, {}, Indexes(12, 8, Stripes)}, {3, 2, 5, 4, kOther, Indexes(5, 4, Checks)},
           {8, 5, 6, 6, kOther, Indexes(6, 6, Checks)}}},
         false,
         {8, 8, 8}},
        {"disposal to the background",
         {12, 8, kFour, 3,
          {{0, 0, 12, 8, {}, Indexes(12, 8, Stripes), -1, ToBackground},
           {2, 1, 6, 4, kOther, Indexes(6, 4, Checks), -1, ToBackground}, {0, 0, 4, 4, {}, Indexes(4, 4, Stripes)}}},
         false,
         {8, 8, 8}},
        {"disposal to the previous picture",
         {12, 8, kFour, 0,
          {{0, 0, 12, 8, {}, Indexes(12, 8, Stripes)}, {2, 1, 6, 4, kOther, Indexes(6, 4, Checks), -1, ToPrevious},
           {5, 3, 4, 4, kOther, Indexes(4, 4, Checks), -1, Unspecified}}},
         false,
         {8, 8, 8}},
        {"interlaced with a transparent index, not kept",
         {12, 10, kFour, 1,
          {{0, 0, 12, 10, {}, Indexes(12, 10, Stripes), -1, Keep, true},
           {0, 0, 6, 10, {}, Indexes(6, 10, ZeroOrTwo), 0, Keep, true}}},
         false,
         {8, 8}},
        {"uncovered pixels without transparency kept",
         {12, 8, kFour, 2, {{4, 2, 5, 4, kOther, Indexes(5, 4, Checks)}}}, false, {8}},
        {"exactly 256 colours", {16, 16, {}, 0, {{0, 0, 16, 16, ManyColours(0), Indexes(16, 16, EveryIndex)}}}, false, {8}},
        {"256 colours and the background make 257",
         {18, 16, kGrey, 0, {{1, 0, 16, 16, ManyColours(0), Indexes(16, 16, EveryIndex)}}}, false, {24}},
        {"two local tables that exceed 256 together",
         {32, 16, {}, 0,
          {{0, 0, 32, 16, ManyColours(0), Indexes(32, 16, Wrapped)},
           {0, 0, 16, 16, ManyColours(1), Indexes(16, 16, EveryIndex)},
           {0, 0, 32, 16, kFour, Indexes(32, 16, Stripes)}}},
         false,
         {8, 24, 8}},
        {"transparency kept where pixels are uncovered",
         {12, 8, kFour, 0,
          {{4, 2, 5, 4, kOther, Indexes(5, 4, Checks)}, {0, 0, 12, 8, {}, Indexes(12, 8, Stripes)},
           {0, 0, 6, 8, {}, Indexes(6, 8, Stripes), -1, ToBackground}, {8, 0, 4, 8, {}, Indexes(4, 8, Stripes)}}},
         true,
         {32, 8, 8, 32}},
        {"transparency kept, transparent index over earlier pixels",
         {12, 10, kFour, 1,
          {{0, 0, 12, 10, {}, Indexes(12, 10, Stripes)}, {0, 0, 6, 10, {}, Indexes(6, 10, ZeroOrTwo), 0}}},
         true,
         {8, 8}},
    };
}

// The bitmaps of an animation's frame chunks, in order.
std::vector<const void *> StoredBitmaps(const uint8_t *animation) {
    // Follows the sizes in the block without checking them, so the caller must have found the
    // animation valid first.
    std::vector<const void *> bitmaps;
    uint32_t position, count;
    // The header holds the position of the first frame chunk at byte 4 and the number of frames at
    // byte 16. Copying the bytes avoids reading a number from an unaligned address.
    std::memcpy(&position, animation + 4, 4);
    std::memcpy(&count, animation + 16, 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset, length;
        std::memcpy(&offset, animation + position + 4, 4);
        std::memcpy(&length, animation + position + 16, 4);
        bitmaps.push_back(animation + position + offset);
        // In each chunk the bitmap comes last, so the next chunk begins where the bitmap ends.
        position += offset + length;
    }
    return bitmaps;
}

class GifFramesTest : public VorticaTest {};

TEST_F(GifFramesTest, FramesTakeTheSmallestDepthThatHoldsThemAndLoadAsComposed) {
    if (!GifSupported()) GTEST_SKIP() << "this build reads no GIF files";
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("in.gif");
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before it is read. Binary mode keeps bytes equal to a newline from being expanded on
        // Windows.
        std::ofstream(path, std::ios::binary) << GifBytes(c.layout);
        const std::vector<Picture> expected = Compose(c.layout);
        AnimationFileInfo info;
        info.keepTransparency = c.keepTransparency;
        std::string error;
        HGLOBAL animation = ReadGifFile(path, &info, &error);
        ASSERT_NE(animation, nullptr) << error;
        ASSERT_TRUE(IsValidAnimation(animation));

        // As stored: the depth, the colour table and the pixel values.
        const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(animation));
        const std::vector<const void *> bitmaps = StoredBitmaps(p);
        ASSERT_EQ(bitmaps.size(), c.bits.size());
        for (size_t f = 0; f < bitmaps.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const void *bitmap = bitmaps[f];
            const int bits = DibHeader(bitmap)->biBitCount;
            EXPECT_EQ(bits, c.bits[f]);
            RgbPalette table;
            // An 8-bit frame carries the full 256 entries however few colours it shows.
            EXPECT_EQ(DibColourTable(bitmap, table), bits == 8 ? 256 : 0);
            const Picture &want = expected[f];
            if (bits == 8) {
                const std::vector<COLORREF> order = FirstAppearanceTable(want);
                for (int i = 0; i < 256; ++i) EXPECT_EQ(ColourOf(table[i]), order[(size_t)i]) << "entry " << i;
            }
            int wrong = 0;
            for (int y = 0; y < c.layout.height; ++y)
                for (int x = 0; x < c.layout.width; ++x) {
                    const size_t at = (size_t)y * c.layout.width + x;
                    const uint32_t value = (uint32_t)GetDibPixel(bitmap, x, y);
                    // An 8-bit value is looked up in the stored table, a 32-bit value is taken
                    // whole with its opacity byte, and a 24-bit value is cut to its colour.
                    const uint32_t stored = bits == 8    ? (uint32_t)ColourOf(table[value & 0xFF])
                                            : bits == 32 ? value
                                                         : value & 0xFFFFFFu;
                    // The colour counts under transparent pixels too: an uncovered pixel over the
                    // background {10, 20, 30} must be stored as 0x001E140A.
                    const uint32_t opacity = bits == 32 ? (want.opaque[at] ? 0xFF000000u : 0u) : 0u;
                    wrong += stored != (want.colour[at] | opacity);
                }
            EXPECT_EQ(wrong, 0) << "stored pixels differing";
        }
        GlobalUnlock(animation);

        // Loaded for a build: 24-bit frames of the composed colours.
        SourceAnimation = animation;
        FrameList list{nullptr, 0};
        EXPECT_EQ(LoadFrameList(&list), 1);
        HGLOBAL preview = LoadPreviewFrame();
        // Cleared before the next ASSERT, which may leave the test, so that the global does not
        // outlive this case.
        SourceAnimation = nullptr;
        ASSERT_EQ(list.count, (int32_t)expected.size());
        for (int32_t f = 0; f < list.count; ++f) {
            SCOPED_TRACE("loaded frame " + std::to_string(f));
            FrameRecord record;
            ASSERT_TRUE(ReadFrameRecord(&list, f, &record));
            const void *image = GlobalLock(record.image);
            EXPECT_EQ(DibHeader(image)->biBitCount, 24);
            // Values are compared without a mask here, so the top byte must be zero as well.
            int wrong = 0;
            for (int y = 0; y < c.layout.height; ++y)
                for (int x = 0; x < c.layout.width; ++x)
                    wrong += (uint32_t)GetDibPixel(image, x, y) != expected[(size_t)f].colour[(size_t)y * c.layout.width + x];
            EXPECT_EQ(wrong, 0) << "loaded pixels differing";
            GlobalUnlock(record.image);
            if (f == 0) {
                EXPECT_TRUE(BlocksEqual(preview, record.image)) << "the preview is the first loaded frame";
            }
        }
        // The preview is a block of its own and is not freed with the list.
        if (preview) GlobalFree(preview);
        FreeFrameList(&list);
        GlobalFree(animation);
    }
}

// What reading a file gives: the animation's bytes (empty when refused) and everything beside.
struct Reading {
    std::string bytes, error, warning, comment;
    bool hasComment = false;
    int32_t loopCount = 0;
    std::vector<int32_t> transparentIndexes;
    bool operator==(const Reading &o) const {
        return bytes == o.bytes && error == o.error && warning == o.warning && comment == o.comment &&
               hasComment == o.hasComment && loopCount == o.loopCount && transparentIndexes == o.transparentIndexes;
    }
};

Reading ReadWith(const std::string &path, int32_t workers, bool keepTransparency) {
    SetWorkerCount(workers);
    Reading reading;
    AnimationFileInfo info;
    info.keepTransparency = keepTransparency;
    HGLOBAL animation = ReadGifFile(path, &info, &reading.error);
    SetWorkerCount(1);
    if (animation) {
        reading.bytes.assign(static_cast<const char *>(GlobalLock(animation)), GlobalSize(animation));
        GlobalUnlock(animation);
        GlobalFree(animation);
    }
    reading.warning = info.warning;
    reading.comment = info.comment;
    reading.hasComment = info.hasComment;
    reading.loopCount = info.loopCount;
    reading.transparentIndexes = info.transparentIndexes;
    return reading;
}

// Frames decoded side by side are the frames read one after another, whatever the file: every
// layout above, and a file whose second frame's codes end at once (clear, then end) with a
// comment and a loop block after it, cut at every few bytes. The frame that breaks keeps
// what the reading ahead met after it unseen: no comment, no loop count.
TEST_F(GifFramesTest, FramesDecodedSideBySideAreTheFramesReadInOrder) {
    if (!GifSupported()) GTEST_SKIP() << "this build reads no GIF files";
    const std::string path = Path("in.gif");
    const auto same = [&](const std::string &bytes, bool keepTransparency) {
        std::ofstream(path, std::ios::binary) << bytes;
        const Reading reference = ReadWith(path, 1, keepTransparency);
        for (int32_t workers : {2, 3, 8}) EXPECT_TRUE(ReadWith(path, workers, keepTransparency) == reference) << workers;
        return reference;
    };
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.name);
        const Reading reading = same(GifBytes(c.layout), c.keepTransparency);
        EXPECT_FALSE(reading.bytes.empty()) << reading.error;
    }

    GifLayout layout{12, 8, kFour, 0, {}};
    for (int i = 0; i < 5; ++i) layout.images.push_back({i, 0, 8, 8, {}, Indexes(8, 8, i % 2 ? Stripes : Checks)});
    std::string gif = GifBytes(layout);
    std::vector<size_t> controls;
    for (size_t at = gif.find("\x21\xF9\x04"); at != std::string::npos; at = gif.find("\x21\xF9\x04", at + 1))
        controls.push_back(at);
    ASSERT_EQ(controls.size(), 5u);
    const std::string clearThenEnd("\x08\x03\x00\x03\x02\x00", 6);  // 9-bit codes 256, 257
    const std::string after = std::string("\x21\xFE\x05later\x00", 9) + "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x07" +
                              std::string("\x00\x00", 2);
    const size_t data = controls[1] + 8 + 10;  // past the control block and the descriptor
    gif = gif.substr(0, data) + clearThenEnd + after + gif.substr(controls[2]);
    {
        SCOPED_TRACE("codes that end at once");
        const Reading reading = same(gif, false);
        EXPECT_NE(reading.warning.find("breaks off after frame 1 "), std::string::npos) << reading.warning;
        EXPECT_EQ(reading.transparentIndexes.size(), 1u);
        EXPECT_FALSE(reading.hasComment);
        EXPECT_EQ(reading.loopCount, (int32_t)LoopOnce);
    }
    {
        // A frame said to be far larger than the screen: only what falls on the screen is kept
        // while its rows are decoded.
        SCOPED_TRACE("a frame far beyond the screen");
        std::string huge = GifBytes(layout);
        huge = huge.substr(0, controls[1] + 8);
        huge += '\x2C';
        for (int value : {0, 0, 40000, 40000}) huge += std::string{(char)(value & 0xFF), (char)(value >> 8)};
        huge += '\0';
        huge += clearThenEnd + ";";
        const Reading reading = same(huge, false);
        EXPECT_NE(reading.warning.find("breaks off after frame 1 "), std::string::npos) << reading.warning;
    }
    for (const std::string &file : {GifBytes(layout), gif})
        for (size_t cut = 14; cut < file.size(); cut += 5) {
            SCOPED_TRACE(cut);
            same(file.substr(0, cut), false);
        }
}

// convert writes the composed frames of its source, whatever disposal and transparency the
// source used: a viewer shows frame for frame the same pictures, transparent where the
// source shows nothing (as our reader and, where installed, ImageMagick coalesce them).
// Frames that show more than 256 colours keep them where each frame's changes fit in a
// table of their own; elsewhere they are reduced to a palette, and only what shows nothing
// must match (a first frame that shows nothing somewhere covers the screen, and 256 colours
// leave no entry for transparency).
TEST_F(GifFramesTest, ConvertShowsTheComposedFramesOfTheSource) {
    if (!GifSupported()) GTEST_SKIP() << "this build reads no GIF files";
    struct ConvertCase {
        const char *name;
        GifLayout layout;
        bool exactColours;
    };
    const std::vector<ConvertCase> cases = {
        {"an object moving over a clear screen, each cleared to the background",
         {12, 8, kFour, 0,
          {{0, 0, 3, 3, {}, Indexes(3, 3, Stripes), -1, ToBackground},
           {4, 2, 3, 3, {}, Indexes(3, 3, Checks), -1, ToBackground},
           {8, 4, 3, 3, {}, Indexes(3, 3, Stripes), -1, ToBackground},
           {1, 5, 3, 3, {}, Indexes(3, 3, Checks), -1, ToBackground}}},
         true},
        {"transparent pixels over a cleared part",
         {12, 8, kFour, 0,
          {{0, 0, 12, 8, {}, Indexes(12, 8, Stripes), -1, Keep},
           {2, 2, 6, 4, {}, Indexes(6, 4, Checks), -1, ToBackground},
           {0, 0, 12, 8, {}, Indexes(12, 8, ZeroOrTwo), 0, Keep}}},
         true},
        {"restored to the previous picture",
         {12, 8, kFour, 0,
          {{0, 0, 6, 8, {}, Indexes(6, 8, Stripes), -1, Keep},
           {6, 0, 6, 8, {}, Indexes(6, 8, Checks), -1, ToPrevious},
           {3, 3, 2, 2, {}, Indexes(2, 2, Checks), -1, Keep}}},
         true},
        {"more than 256 colours with a part cleared",
         {32, 16, {}, 0,
          {{0, 0, 16, 16, ManyColours(0), Indexes(16, 16, EveryIndex), -1, Keep},
           {16, 0, 16, 16, ManyColours(1), Indexes(16, 16, EveryIndex), -1, ToBackground},
           {0, 0, 4, 4, kFour, Indexes(4, 4, Stripes), -1, Keep}}},
         false},
        {"frames of 256 colours each over a whole first frame",
         {32, 16, {}, 0,
          {{0, 0, 32, 16, ManyColours(0), Indexes(32, 16, Wrapped), -1, Keep},
           {16, 0, 16, 16, ManyColours(1), Indexes(16, 16, EveryIndex), -1, ToBackground},
           {0, 0, 4, 4, kFour, Indexes(4, 4, Stripes), -1, Keep}}},
         true},
    };
    for (const ConvertCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(Path("in.gif"), std::ios::binary) << GifBytes(c.layout);
        ASSERT_EQ(Vortica({"convert", Path("in.gif"), Path("out.gif")}), ExitDone);
        const std::vector<std::vector<uint32_t>> source = ShownFrames(Path("in.gif")), written = ShownFrames(Path("out.gif"));
        ASSERT_EQ(written.size(), source.size());
        for (size_t f = 0; f < source.size(); ++f) {
            int wrong = 0;
            for (size_t at = 0; at < source[f].size(); ++at)
                wrong += c.exactColours ? written[f][at] != source[f][at]
                                        : (written[f][at] == ShowsNothing) != (source[f][at] == ShowsNothing);
            EXPECT_EQ(wrong, 0) << "frame " << f << ": pixels shown differently";
        }
        const std::string magick = c.exactColours ? MagickCoalesced(Path("out.gif"), Path("out.rgba")) : "";
        if (!magick.empty()) {
            EXPECT_TRUE(magick == AsRgba(source)) << "ImageMagick shows other frames";
        }
    }
    if (MagickCoalesced(Path("out.gif"), Path("out.rgba")).empty())
        std::printf("ImageMagick is not installed: the frames were compared by our reader only\n");
}

// Whether a GIF has a global colour table, and whether each frame has a local one.
struct GifTables {
    bool global = false;
    std::vector<bool> local;
};

GifTables TablesOf(const std::string &gif) {
    GifTables tables;
    const auto table = [](uint8_t flags) { return (flags & 0x80) ? (size_t)3 << ((flags & 7) + 1) : 0; };
    const auto subBlocks = [&](size_t at) {
        while (at < gif.size() && gif[at]) at += (uint8_t)gif[at] + 1;
        return at + 1;
    };
    tables.global = (gif[10] & 0x80) != 0;
    for (size_t at = 13 + table((uint8_t)gif[10]); at < gif.size() && gif[at] != 0x3B;) {
        if (gif[at] == 0x21) {
            at = subBlocks(at + 2);
            continue;
        }
        const uint8_t flags = (uint8_t)gif[at + 9];
        tables.local.push_back((flags & 0x80) != 0);
        at = subBlocks(at + 10 + table(flags) + 1);
    }
    return tables;
}

// convert writes one global table where the frames' colours fit in it, and a local table
// only on a frame whose changes need colours the global one lacks.
TEST_F(GifFramesTest, ConvertWritesLocalTablesOnlyWhereNeeded) {
    if (!GifSupported()) GTEST_SKIP() << "this build reads no GIF files";
    const struct {
        const char *name;
        GifLayout layout;
        std::vector<bool> local;
    } cases[] = {
        {"frames of local tables that one table holds",
         {12, 8, {}, 0,
          {{0, 0, 12, 8, kFour, Indexes(12, 8, Stripes), -1, Keep},
           {2, 2, 6, 4, kOther, Indexes(6, 4, Checks), -1, Keep},
           {0, 0, 3, 3, kFour, Indexes(3, 3, Checks), -1, Keep}}},
         {false, false, false}},
        {"frames of 256 colours each",
         {32, 16, {}, 0,
          {{0, 0, 32, 16, ManyColours(0), Indexes(32, 16, Wrapped), -1, Keep},
           {16, 0, 16, 16, ManyColours(1), Indexes(16, 16, EveryIndex), -1, Keep},
           {0, 0, 4, 4, ManyColours(0), Indexes(4, 4, EveryIndex), -1, Keep}}},
         {false, true, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(Path("in.gif"), std::ios::binary) << GifBytes(c.layout);
        const Outcome outcome = Captured({"convert", Path("in.gif"), Path("out.gif"), "-q"});
        ASSERT_EQ(outcome.exit, ExitDone);
        EXPECT_EQ(outcome.errors, "") << "nothing was reduced";
        const GifTables tables = TablesOf(FileBytes(Path("out.gif")));
        EXPECT_TRUE(tables.global);
        EXPECT_EQ(tables.local, c.local);
        EXPECT_EQ(ShownFrames(Path("out.gif")), ShownFrames(Path("in.gif")));
    }
}

// Where a frame changes more colours than one table holds, convert reduces the frames and
// says so once.
TEST_F(GifFramesTest, ConvertWarnsOnceWhereColoursAreReduced) {
    if (!GifSupported() || !PngSupported()) GTEST_SKIP() << "this build reads no GIF or PNG files";
    HGLOBAL image = CreatePackedDib(32, 32, nullptr, 24);
    void *p = GlobalLock(image);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) SetDibPixel(p, x, y, RGB(x * 8, y * 8, (x + y) * 4));
    GlobalUnlock(image);
    std::string error;
    ASSERT_TRUE(WritePngFile(Path("many.png"), {image, 0, -1}, &error)) << error;
    GlobalFree(image);
    const Outcome outcome = Captured({"convert", Path("many.png"), Path("out.gif"), "-q"});
    ASSERT_EQ(outcome.exit, ExitDone);
    EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << outcome.errors;
    EXPECT_NE(outcome.errors.find("warning: "), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find("reduced to one palette"), std::string::npos) << outcome.errors;
}

// A logical screen of 0 x 0 spans the frames, as other readers show it; comments stay apart,
// a line each.
TEST_F(GifFramesTest, ZeroScreenSpansItsFramesAndCommentsStayApart) {
    if (!GifSupported()) GTEST_SKIP() << "this build reads no GIF files";
    GifLayout layout{6, 7, kFour, 0,
                     {{0, 0, 4, 4, {}, Indexes(4, 4, Stripes), -1, Keep}, {2, 3, 4, 4, {}, Indexes(4, 4, Checks), -1, Keep}}};
    std::ofstream(Path("spanned.gif"), std::ios::binary) << GifBytes(layout);
    layout.width = layout.height = 0;
    std::string zero = GifBytes(layout);
    const std::string comments = std::string("\x21\xFE\x05" "first\0\x21\xFE\x06" "second\0", 19);
    zero.insert(zero.size() - 1, comments);
    std::ofstream(Path("zero.gif"), std::ios::binary) << zero;
    EXPECT_EQ(ShownFrames(Path("zero.gif")), ShownFrames(Path("spanned.gif")));
    AnimationFileInfo info;
    std::string error;
    HGLOBAL animation = ReadGifFile(Path("zero.gif"), &info, &error);
    ASSERT_NE(animation, nullptr) << error;
    GlobalFree(animation);
    EXPECT_TRUE(info.hasComment);
    EXPECT_EQ(info.comment, "first\r\nsecond");
}

}  // namespace
