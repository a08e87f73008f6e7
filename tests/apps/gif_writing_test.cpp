// How GIF files are written: each frame as the smallest rectangle that keeps the picture,
// with the disposal that keeps it; written frames read back as the pictures they mean (by our
// reader and, where it is installed, by ImageMagick's coalescing reader), with noise that
// fills the LZW string table several times; and the colours a GIF gets from frames of more
// than 256 colours.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formats/gif_frame_layout.h"
#include "formats/image_files.h"
#include "host/animation.h"
#include "tests/apps/vortica_fixture.h"

namespace {

// A picture as the test describes it: one character per pixel, '.' for clear, else a colour
// from the letter.
std::vector<uint32_t> Picture(const std::string &rows) {
    std::vector<uint32_t> keys;
    for (char c : rows)
        if (c != ' ') keys.push_back(c == '.' ? GifClearKey : (uint32_t)RGB(c * 3, 255 - c, c * 7));
    return keys;
}

struct Placement {
    GifRect rect;
    int32_t disposal;
};

// Plays placed frames as a viewer does and checks each against the screen before it and the
// picture it must leave.
void ExpectShown(const std::vector<GifPlacedFrame> &frames, const std::vector<std::vector<uint32_t>> &pictures,
                 int32_t width, int32_t height) {
    std::vector<uint32_t> screen((size_t)width * height, GifClearKey);
    ASSERT_EQ(frames.size(), pictures.size());
    for (size_t f = 0; f < frames.size(); ++f) {
        const GifPlacedFrame &frame = frames[f];
        const GifRect &r = frame.rect;
        ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.width >= 1 && r.height >= 1 && r.left + r.width <= width &&
                    r.top + r.height <= height)
            << "frame " << f;
        for (int32_t y = 0; y < r.height; ++y)
            for (int32_t x = 0; x < r.width; ++x) {
                uint32_t &shown = screen[(size_t)(r.top + y) * width + r.left + x];
                const size_t at = (size_t)y * r.width + x;
                EXPECT_EQ(frame.below[at], shown) << "frame " << f << " at " << x << "," << y;
                // A clear pixel can only be drawn transparent: it must show nothing already.
                if (frame.picture[at] == GifClearKey) {
                    EXPECT_EQ(shown, (uint32_t)GifClearKey);
                }
                shown = frame.picture[at];
            }
        EXPECT_EQ(screen, pictures[f]) << "frame " << f;
        if (frame.disposal == GifClearRect)
            for (int32_t y = 0; y < r.height; ++y)
                std::fill_n(screen.begin() + (ptrdiff_t)((size_t)(r.top + y) * width + r.left), r.width, GifClearKey);
    }
}

std::vector<GifPlacedFrame> Laid(int32_t width, int32_t height, std::vector<std::vector<uint32_t>> pictures) {
    GifFrameLayout layout;
    StartGifLayout(&layout, width, height);
    std::vector<GifPlacedFrame> placed;
    GifPlacedFrame frame;
    for (std::vector<uint32_t> &picture : pictures)
        if (AddGifPicture(&layout, &picture, std::count(picture.begin(), picture.end(), (uint32_t)GifClearKey) > 0, &frame))
            placed.push_back(frame);
    if (FinishGifLayout(&layout, &frame)) placed.push_back(frame);
    return placed;
}

TEST(GifFrameLayoutTest, EachFrameIsTheSmallestRectangleWithTheDisposalThatKeepsThePicture) {
    struct Case {
        const char *name;
        std::vector<std::string> pictures;   // 6 x 4
        std::vector<Placement> expected;
    };
    const std::vector<Case> cases = {
        {"one pixel changes",
         {"aaaaaa aaaaaa aaaaaa aaaaaa", "aaaaaa aaaaaa aaaaba aaaaaa"},
         {{{0, 0, 6, 4}, GifKeep}, {{4, 2, 1, 1}, GifKeep}}},
        {"nothing changes: one pixel",
         {"abcabc abcabc abcabc abcabc", "abcabc abcabc abcabc abcabc"},
         {{{0, 0, 6, 4}, GifKeep}, {{0, 0, 1, 1}, GifKeep}}},
        {"a first picture that shows nothing somewhere covers the screen",
         {"...... .ab... .ba... ......", "...... .ab... .bb... ......"},
         {{{0, 0, 6, 4}, GifKeep}, {{2, 2, 1, 1}, GifKeep}}},
        {"a moving object on a clear screen: the old place is cleared",
         {"ab.... ba.... ...... ......", "...... ...... ....ab ....ba", "...... ..ab.. ..ba.. ......"},
         {{{0, 0, 6, 4}, GifClearRect}, {{4, 2, 2, 2}, GifClearRect}, {{2, 1, 2, 2}, GifKeep}}},
        {"a hole opens: the frame before widens to clear it",
         {"aaaaaa aaaaaa aaaaaa aaaaaa", "aaaaaa aaaaaa aaaaaa aaaaaa", "aaaaaa a..aaa aaaaaa aaaaaa"},
         {{{0, 0, 6, 4}, GifKeep}, {{1, 1, 2, 1}, GifClearRect}, {{0, 0, 1, 1}, GifKeep}}},
        {"the screen empties",
         {"aaaaaa aaaaaa aaaaaa aaaaaa", "aaaaaa aaaaaa aaaaaa aaaaaa", "...... ...... ...... ......"},
         {{{0, 0, 6, 4}, GifKeep}, {{0, 0, 6, 4}, GifClearRect}, {{0, 0, 1, 1}, GifKeep}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint32_t>> pictures;
        for (const std::string &rows : c.pictures) pictures.push_back(Picture(rows));
        const std::vector<GifPlacedFrame> placed = Laid(6, 4, pictures);
        ExpectShown(placed, pictures, 6, 4);
        ASSERT_EQ(placed.size(), c.expected.size());
        for (size_t f = 0; f < placed.size(); ++f) {
            const GifRect &got = placed[f].rect, &want = c.expected[f].rect;
            EXPECT_EQ(std::vector<int32_t>({got.left, got.top, got.width, got.height}),
                      std::vector<int32_t>({want.left, want.top, want.width, want.height}))
                << "frame " << f;
            EXPECT_EQ(placed[f].disposal, c.expected[f].disposal) << "frame " << f;
        }
    }
}

TEST(GifFrameLayoutTest, RandomPicturesAreShownExactly) {
    std::mt19937 random(7);
    const int32_t width = 23, height = 17;
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<uint32_t> picture((size_t)width * height, GifClearKey);
    for (int f = 0; f < 30; ++f) {
        // A few blocks change each time, some of them to clear.
        for (int block = 0; block < 3; ++block) {
            const int32_t x0 = (int32_t)(random() % width), y0 = (int32_t)(random() % height);
            const uint32_t key = random() % 4 == 0 ? (uint32_t)GifClearKey : (uint32_t)(random() % 5);
            for (int32_t y = y0; y < std::min(height, y0 + 4); ++y)
                for (int32_t x = x0; x < std::min(width, x0 + 5); ++x) picture[(size_t)y * width + x] = key;
        }
        pictures.push_back(picture);
    }
    ExpectShown(Laid(width, height, pictures), pictures, width, height);
}

// A frame of more than 256 colours: 32-bit with the given opacity everywhere, or 24-bit.
HGLOBAL ManyColourFrame(int32_t bits, uint32_t opacity) {
    HGLOBAL image = CreatePackedDib(40, 40, nullptr, bits);
    void *p = GlobalLock(image);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            SetDibPixel(p, x, y, (bits == 32 ? opacity << 24 : 0) | (uint32_t)RGB(x * 6, y * 6, (x * y) % 256));
    GlobalUnlock(image);
    return image;
}

void ExpectSameFrames(const FrameList &expected, const FrameList &got) {
    ASSERT_EQ(expected.count, got.count);
    for (int32_t i = 0; i < expected.count; ++i) {
        FrameRecord a, b;
        ReadFrameRecord(&expected, i, &a);
        ReadFrameRecord(&got, i, &b);
        EXPECT_TRUE(BlocksEqual(a.image, b.image)) << "frame " << i;
    }
}

class GifWritingTest : public VorticaTest {};

// An opaque RGBA picture (alpha 255, or at least half everywhere) reaches a GIF as the same
// picture without alpha does: no palette entry is kept back for transparency it never needs.
TEST_F(GifWritingTest, OpaqueRgbaFramesGetTheWholePalette) {
    if (!GifSupported() || !PngSupported()) GTEST_SKIP() << "this build has no GIF or PNG files";
    HGLOBAL rgb = ManyColourFrame(24, 0);
    std::string error;
    ASSERT_TRUE(WritePngFile(Path("rgb.png"), OutputFrame{rgb, 0, -1}, &error)) << error;
    ASSERT_EQ(Vortica({"convert", Path("rgb.png"), Path("rgb.gif")}), ExitDone);
    FrameList expected{nullptr, 0};
    AnimationFileInfo expectedInfo;
    ASSERT_TRUE(Load(Path("rgb.gif"), &expected, &expectedInfo));
    for (uint32_t opacity : {255u, 200u}) {
        SCOPED_TRACE(opacity);
        HGLOBAL rgba = ManyColourFrame(32, opacity);
        ASSERT_TRUE(WritePngFile(Path("rgba.png"), OutputFrame{rgba, 0, -1}, &error)) << error;
        GlobalFree(rgba);
        ASSERT_EQ(Vortica({"convert", Path("rgba.png"), Path("rgba.gif")}), ExitDone);
        FrameList got{nullptr, 0};
        AnimationFileInfo info;
        ASSERT_TRUE(Load(Path("rgba.gif"), &got, &info));
        EXPECT_EQ(info.transparentIndexes, std::vector<int32_t>{-1});
        ExpectSameFrames(expected, got);
        FreeFrameList(&got);
    }
    FreeFrameList(&expected);
    GlobalFree(rgb);
}

// What a file of these frames must show (image_files.h): a frame's transparent pixels show
// the frame before, or nothing where the frame is a whole picture (32-bit frames are).
std::vector<std::vector<uint32_t>> Intended(const std::vector<OutputFrame> &frames, int32_t width, int32_t height) {
    std::vector<std::vector<uint32_t>> shown;
    std::vector<uint32_t> screen((size_t)width * height, ShowsNothing);
    for (const OutputFrame &frame : frames) {
        const void *p = GlobalLock(frame.image);
        const int bits = DibHeader(p)->biBitCount;
        const bool whole = frame.wholePicture || bits == 32;
        if (whole) std::fill(screen.begin(), screen.end(), ShowsNothing);
        RgbPalette table;
        DibColourTable(p, table);
        for (int32_t y = 0; y < DibHeader(p)->biHeight; ++y)
            for (int32_t x = 0; x < DibHeader(p)->biWidth; ++x) {
                const uint32_t v = (uint32_t)GetDibPixel(p, x, y);
                uint32_t &out = screen[(size_t)y * width + x];
                if (bits == 32)
                    out = (v >> 24) < 128 ? ShowsNothing : v & 0xFFFFFFu;
                else if ((int32_t)v != frame.transparentIndex)
                    out = RGB(table[v].red, table[v].green, table[v].blue);
                else if (whole)
                    out = ShowsNothing;
            }
        GlobalUnlock(frame.image);
        shown.push_back(screen);
    }
    return shown;
}

// An 8-bit frame: noise of `colours` indexes, with a block of the transparent index (or of
// unchanged noise) that wanders from frame to frame.
HGLOBAL PalettedFrame(int32_t width, int32_t height, const RgbTriple *palette, int colours, int frame,
                      int32_t transparent, std::mt19937 *random) {
    HGLOBAL image = CreatePackedDib(width, height, palette, 8);
    void *p = GlobalLock(image);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const bool block = x >= frame * 3 && x < frame * 3 + width / 2 && y >= height / 4;
            const uint32_t noise = (uint32_t)((*random)() % (uint32_t)colours);
            SetDibPixel(p, x, y, block && transparent >= 0 ? (uint32_t)transparent : block ? (uint32_t)((x * 7 + y) % colours) : noise);
        }
    GlobalUnlock(image);
    return image;
}

// A 32-bit frame: a square of noise moving over a clear screen, half-transparent pixels
// about it.
HGLOBAL MovingSquare(int32_t width, int32_t height, int frame, std::mt19937 *random) {
    HGLOBAL image = CreatePackedDib(width, height, nullptr, 32);
    void *p = GlobalLock(image);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t dx = x - frame * 4, dy = y - frame * 2;
            const bool inside = dx >= 2 && dx < 12 && dy >= 2 && dy < 10, edge = dx >= 0 && dx < 14 && dy >= 0 && dy < 12;
            const uint32_t colour = (uint32_t)RGB((*random)() % 4 * 60, 100, dx * 9);
            SetDibPixel(p, x, y, inside ? 0xFF000000u | colour : edge ? (x % 2 ? 0x90000000u : 0x70000000u) | colour : 0u);
        }
    GlobalUnlock(image);
    return image;
}

// Frames written to a GIF come back as the pictures they mean, in our reader and, where it is
// installed, in ImageMagick's coalescing one: a shared palette with a transparent index that
// keeps the frame before (as supercompression makes them), frames each with a colour table of
// their own that later frames lack, and whole pictures with transparency.
TEST_F(GifWritingTest, WrittenFramesShowThePicturesTheyMean) {
    if (!GifSupported()) GTEST_SKIP() << "this build has no GIF files";
    std::mt19937 random(11);
    RgbPalette shared, own[3];
    for (int i = 0; i < 256; ++i) {
        shared[i] = {(uint8_t)i, (uint8_t)(i * 7), (uint8_t)(255 - i)};
        for (int t = 0; t < 3; ++t) own[t][i] = {(uint8_t)(i + t * 40), (uint8_t)(t * 90), (uint8_t)(i / 2)};
    }
    struct Case {
        const char *name;
        bool sharedPalette;
        std::vector<OutputFrame> frames;
    };
    const int32_t width = 160, height = 120;  // noise that fills the string table several times
    std::vector<Case> cases(3);
    cases[0].name = "shared palette, transparent index keeps the frame before";
    cases[0].sharedPalette = true;
    for (int f = 0; f < 6; ++f)
        cases[0].frames.push_back({PalettedFrame(width, height, shared, 255, f, f == 0 ? -1 : 255, &random), 4, f == 0 ? -1 : 255});
    cases[1].name = "own colour tables";
    for (int f = 0; f < 3; ++f) cases[1].frames.push_back({PalettedFrame(width, height, own[f], 256, f, -1, &random), 4, -1});
    cases[1].frames.push_back({PalettedFrame(width, height, own[0], 200, 3, 200, &random), 4, 200});
    cases[2].name = "whole pictures with transparency";
    for (int f = 0; f < 5; ++f) cases[2].frames.push_back({MovingSquare(width, height, f, &random), 4, -1});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OutputAnimation animation;
        animation.frames = c.frames;
        if (c.sharedPalette) {
            animation.palette = shared;
            animation.paletteCount = 256;
        }
        std::string error;
        ASSERT_TRUE(WriteGifFile(Path("out.gif"), animation, &error)) << error;
        const std::vector<std::vector<uint32_t>> intended = Intended(c.frames, width, height);
        const std::vector<std::vector<uint32_t>> shown = ShownFrames(Path("out.gif"));
        ASSERT_EQ(shown.size(), intended.size());
        for (size_t f = 0; f < shown.size(); ++f) EXPECT_TRUE(shown[f] == intended[f]) << "frame " << f;
        const std::string magick = MagickCoalesced(Path("out.gif"), Path("out.rgba"));
        if (!magick.empty()) {
            EXPECT_TRUE(magick == AsRgba(intended)) << "ImageMagick shows other frames";
        }
        for (const OutputFrame &frame : c.frames) GlobalFree(frame.image);
    }
}

}  // namespace
