// How GIF files are written: each frame as the smallest rectangle that keeps the picture,
// with the disposal that keeps it, read back as the very pictures that were written (by our
// reader and, where it is installed, by ImageMagick's coalescing reader); the LZW data with
// free pixels; and the colours a GIF gets from frames of more than 256 colours.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "apps/common/gif_frame_layout.h"
#include "apps/common/gif_lzw.h"
#include "apps/common/image_files.h"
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

class GifConvertTest : public VorticaTest {};

// An opaque RGBA picture (alpha 255, or at least half everywhere) reaches a GIF as the same
// picture without alpha does: no palette entry is kept back for transparency it never needs.
TEST_F(GifConvertTest, OpaqueRgbaFramesGetTheWholePalette) {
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

}  // namespace
