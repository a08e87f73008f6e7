// The adaptive palette: exact path, octree path, rounding and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "apps/common/sample_animation.h"
#include "image/quantize.h"
#include "image/resample.h"
#include "platform/workers.h"
#include "tests/support/test_support.h"

namespace {

class QuantizeTest : public LeakCheck {
protected:
    void TearDown() override {
        SetWorkerCount(1);
        QuantizeInOrder = 0;
        FreeFrameList(&frames_);
        LeakCheck::TearDown();
    }
    // Appends a frame; the list owns it.
    void AddFrame(HGLOBAL image) {
        const int32_t n = frames_.count + 1;
        frames_.records = frames_.records ? GlobalReAlloc(frames_.records, n * sizeof(FrameRecord), GHND)
                                          : GlobalAlloc(GHND, sizeof(FrameRecord));
        frames_.count = n;
        FrameRecord record = {};
        record.image = image;
        record.transparentIndex = -1;
        ASSERT_TRUE(WriteFrameRecord(&frames_, n - 1, &record));
    }
    FrameList frames_ = {nullptr, 0};
};

// Packs an entry as RGB does, red in the low byte, so it compares directly with the values the
// frame lambdas return.
uint32_t Key(const RgbTriple &c) { return RGB(c.red, c.green, c.blue); }

// Gradients with a little noise, as a photo has.
HGLOBAL PhotoLikeDib(int32_t width, int32_t height, uint32_t seed) {
    uint32_t state = seed;
    return MakeDib24(width, height, [&state, width, height](int32_t x, int32_t y) {
        state = state * 1664525u + 1013904223u;
        const uint32_t noise = state >> 27;
        return RGB((x * 255 / width + noise) & 0xFF, (y * 255 / height + 2 * noise) & 0xFF,
                   ((x + y) * 127 / (width + height) + noise) & 0xFF);
    });
}

}  // namespace

TEST_F(QuantizeTest, FewColoursAreTakenInOrderOfFirstAppearance) {
    // 200 colours over two frames, the first frame's top row first.
    auto colour = [](int32_t i) { return RGB(i, 255 - i, (i * 37) & 255); };
    AddFrame(MakeDib24(10, 10, [&](int32_t x, int32_t y) { return colour(y * 10 + x); }));
    // The first ten rows bring colours 100 to 199. The last two rows repeat colours 0 to 9, which
    // must not be counted or moved.
    AddFrame(MakeDib24(10, 12, [&](int32_t x, int32_t y) { return colour(y < 10 ? 100 + y * 10 + x : x); }));
    RgbPalette palette;
    // Filler that would show through if the entries after the last colour were not cleared.
    std::memset(palette, 0x55, sizeof palette);
    uint32_t count = 256;
    ASSERT_TRUE(QuantizeFrames(&count, palette, &frames_));
    ASSERT_EQ(count, 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(Key(palette[i]), colour(i)) << i;
    for (int i = 200; i < 256; ++i) EXPECT_EQ(Key(palette[i]), 0u) << i;

    count = 200;  // exactly as many as asked for still takes the exact path
    ASSERT_TRUE(QuantizeFrames(&count, palette, &frames_));
    EXPECT_EQ(count, 200u);
    EXPECT_EQ(Key(palette[199]), colour(199));
}

TEST_F(QuantizeTest, SingleColourAndEmptyInputs) {
    RgbPalette palette;
    uint32_t count = 256;
    // An empty list is not an error: the call succeeds with no colours.
    ASSERT_TRUE(QuantizeFrames(&count, palette, &frames_));
    EXPECT_EQ(count, 0u);
    // A frame of zero width has no pixels to contribute, so the result is the same as for no
    // frames.
    AddFrame(CreatePackedDib(0, 5, nullptr, 24));
    count = 256;
    ASSERT_TRUE(QuantizeFrames(&count, palette, &frames_));
    EXPECT_EQ(count, 0u);
    // The zero-width frame is still in the list ahead of this one, and the walk has to pass over
    // it.
    AddFrame(MakeDib24(4, 3, [](int32_t, int32_t) { return RGB(10, 20, 30); }));
    count = 256;
    ASSERT_TRUE(QuantizeFrames(&count, palette, &frames_));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(Key(palette[0]), RGB(10, 20, 30));
}

TEST_F(QuantizeTest, TheTreeTakesOverOnceThe256thColourIsNotTheLast) {
    // 256 colours each in its own depth-5 cell, met in a scrambled order, then one pixel
    // more: the counter passes 256, so the tree gives them in its own order (by cell).
    std::vector<uint32_t> colours;
    for (int i = 0; i < 256; ++i) {
        // Eight reds, eight greens and four blues give 256 colours at least 32 apart in some
        // channel. A depth-5 cell is 8 wide, so no two share one, and each average is the colour
        // itself.
        const int r = (i & 7) * 32 + 4, g = (i >> 3 & 7) * 32 + 9, b = (i >> 6) * 64 + 17;
        colours.push_back(RGB(r, g, b));
    }
    std::vector<uint32_t> scrambled = colours;
    // Swapping keeps the set of colours intact while changing the order in which the pixels meet
    // them.
    for (size_t i = 0; i < scrambled.size(); ++i) std::swap(scrambled[i], scrambled[(i * 97 + 13) % scrambled.size()]);
    // The last pixel has x = 256 and repeats the first colour, so the frame has 257 pixels but
    // still 256 colours.
    AddFrame(MakeDib24(257, 1, [&](int32_t x, int32_t) { return scrambled[x % 256]; }));
    RgbPalette palette;
    uint32_t count = 256;
    ASSERT_TRUE(QuantizeFrames(&count, palette, &frames_));
    ASSERT_EQ(count, 256u);
    // Tree order: the path of child slots (4 red + 2 green + blue bit) from the top bit down.
    auto path = [](uint32_t c) {
        uint32_t key = 0;
        // Each level adds three bits, taken from bit 7 down to bit 3 of the channels. RGB(4, 9,
        // 17) gives 0, 0, 0, then 1 from blue and 2 from green, so its key is 1 * 8 + 2 = 10.
        for (int b = 7; b >= 3; --b) key = key * 8 + ((c >> b & 1) << 2 | (c >> (8 + b) & 1) << 1 | (c >> (16 + b) & 1));
        return key;
    };
    std::sort(colours.begin(), colours.end(), [&](uint32_t a, uint32_t b) { return path(a) < path(b); });
    for (int i = 0; i < 256; ++i) EXPECT_EQ(Key(palette[i]), colours[i]) << i;
    // If the two orders were equal, the loop above could not tell the tree from the exact path.
    EXPECT_NE(colours, scrambled);
}

TEST_F(QuantizeTest, ManyColoursReduceToTheRequest) {
    AddFrame(MakeRandomDib24(120, 90, 11));
    AddFrame(MakeDib24(64, 64, [](int32_t x, int32_t y) { return RGB(x * 4, y * 4, (x + y) * 2); }));
    // The result may hold fewer colours than requested, but not more and not zero. Requests of 2
    // and 1 push the reduction to its limit.
    for (uint32_t requested : {255u, 256u, 64u, 16u, 2u, 1u}) {
        RgbPalette palette;
        uint32_t count = requested;
        ASSERT_TRUE(QuantizeFrames(&count, palette, &frames_));
        EXPECT_GE(count, 1u) << requested;
        EXPECT_LE(count, requested);
        for (uint32_t i = count; i < 256; ++i) EXPECT_EQ(Key(palette[i]), 0u) << requested << " " << i;
    }
}

TEST_F(QuantizeTest, MeansRoundHalfUp) {
    // Two colours in one depth-2 leaf, equally often: red and green mean 0.5 round to 1.
    AddFrame(MakeDib24(4, 2, [](int32_t x, int32_t) { return x & 1 ? RGB(1, 1, 0) : RGB(0, 0, 0); }));
    RgbPalette palette;
    // Two colours do not fit a request of one, so the exact path is ruled out and the tree must
    // average. Four of the eight pixels have red 1, which gives 4 / 8 = 0.5.
    uint32_t count = 1;
    ASSERT_TRUE(QuantizeFrames(&count, palette, &frames_));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(Key(palette[0]), RGB(1, 1, 0));
}

TEST_F(QuantizeTest, RefusesFramesThatAreNotTwentyFourBits) {
    AddFrame(CreatePackedDib(8, 8, nullptr, 8));
    RgbPalette palette;
    uint32_t count = 256;
    EXPECT_TRUE(QuantizeFrames(&count, palette, &frames_) == Result::BadInput) << "not a memory failure";
    EXPECT_EQ(count, 256u);
}

TEST_F(QuantizeTest, AllocationFailuresLeaveNothing) {
    AddFrame(MakeRandomDib24(80, 80, 4));  // enough colours for several pool blocks
    AddFrame(MakeRandomDib24(30, 20, 5));
    const int allocations = AllocationFailureSweep([&] {
        RgbPalette palette;
        uint32_t count = 255;
        return (bool)QuantizeFrames(&count, palette, &frames_);
    });
    EXPECT_GT(allocations, 2);
}

// The walk that skips subtrees with nothing to prune gives the palette of the full walk, on
// random frames, a photo-like gradient with noise and the drawn sample frames.
TEST_F(QuantizeTest, SkippingWalkGivesThePaletteOfTheFullWalk) {
    struct Case {
        const char *name;
        uint32_t request;
        std::function<void()> frames;
    };
    const Case cases[] = {
        {"one random frame", 256, [&] { AddFrame(MakeRandomDib24(64, 48, 3)); }},
        {"three random frames, 16 colours", 16,
         [&] {
             for (uint32_t i = 0; i < 3; ++i) AddFrame(MakeRandomDib24(40, 30, 10 + i));
         }},
        {"large random frame, 255 colours", 255, [&] { AddFrame(MakeRandomDib24(200, 150, 5)); }},
        {"photo-like frame", 256, [&] { AddFrame(PhotoLikeDib(320, 240, 1)); }},
        {"photo-like frame, 64 colours", 64, [&] { AddFrame(PhotoLikeDib(320, 240, 2)); }},
        {"photo-like frame, 2 colours", 2, [&] { AddFrame(PhotoLikeDib(160, 120, 3)); }},
        {"sample frames", 255,
         [&] {
             for (int32_t i = 0; i < 6; ++i) AddFrame(DrawSampleFrame(160, 120, i, 6));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.frames();
        RgbPalette full, skipping;
        uint32_t fullCount = c.request, skippingCount = c.request;
        QuantizePlainReduction = 1;
        ASSERT_TRUE(QuantizeFrames(&fullCount, full, &frames_));
        QuantizePlainReduction = 0;
        ASSERT_TRUE(QuantizeFrames(&skippingCount, skipping, &frames_));
        EXPECT_EQ(skippingCount, fullCount);
        EXPECT_GT(fullCount, 1u);
        EXPECT_EQ(std::memcmp(full, skipping, sizeof full), 0);
        FreeFrameList(&frames_);
    }
}

// Frames counted and classified side by side, by any number of workers, give the palette of
// the classification frame after frame: random frames, photo-like frames, the drawn sample,
// the sample enlarged (thousands of smooth colours), and the turns of the exact colour list
// (the 256th colour of all at the very last pixel, or with pixels after it in a later frame).
TEST_F(QuantizeTest, FramesSideBySideGiveThePaletteOfTheFramesInOrder) {
    const auto enlarged = [](int32_t i) {
        HGLOBAL small = DrawSampleFrame(80, 60, i, 8);
        HGLOBAL large = ResizeDib(small, 200, 150, 1.0);
        GlobalFree(small);
        return large;
    };
    // Colour i of 256, each in a depth-5 cell of its own.
    const auto cellColour = [](int32_t i) { return RGB((i & 7) * 32 + 4, (i >> 3 & 7) * 32 + 9, (i >> 6) * 64 + 17); };
    struct Case {
        const char *name;
        uint32_t request;
        int exact;  // 1: the exact list of colours 0..255 of cellColour, 0: the tree, -1: either
        int32_t frames;
        std::function<HGLOBAL(int32_t frame)> make;
    };
    const Case cases[] = {
        {"random frames", 256, -1, 5, [](int32_t i) { return MakeRandomDib24(64, 48, 20 + i); }},
        {"random frames, 16 colours", 16, -1, 4, [](int32_t i) { return MakeRandomDib24(40, 30, 30 + i); }},
        {"random frames, 1 colour", 1, -1, 3, [](int32_t i) { return MakeRandomDib24(20, 20, 40 + i); }},
        {"photo-like frames", 255, -1, 6, [](int32_t i) { return PhotoLikeDib(160, 120, 1 + i); }},
        {"photo-like frames, 64 colours", 64, -1, 6, [](int32_t i) { return PhotoLikeDib(160, 120, 9 + i); }},
        {"sample frames", 255, -1, 8, [](int32_t i) { return DrawSampleFrame(160, 120, i, 8); }},
        {"enlarged sample frames", 256, -1, 8, enlarged},
        {"few colours over frames, repeated", 256, -1, 6,
         [&](int32_t f) {
             return MakeDib24(9, 7, [&](int32_t x, int32_t y) { return cellColour((x * 3 + y * 5 + f * 11) % 40); });
         }},
        // 0..127, then again in part, then 128..255: the last colour is the last pixel.
        {"the 256th colour at the very last pixel", 256, 1, 3,
         [&](int32_t f) {
             return MakeDib24(16, 8, [&](int32_t x, int32_t y) { return cellColour((y * 16 + x) % (f == 1 ? 127 : 128) + (f == 2 ? 128 : 0)); });
         }},
        {"the 256th colour with pixels after it in a later frame", 256, 0, 3,
         [&](int32_t f) {
             if (f == 2) return MakeDib24(3, 1, [&](int32_t, int32_t) { return cellColour(7); });
             return MakeDib24(16, 8, [&](int32_t x, int32_t y) { return cellColour(y * 16 + x + 128 * f); });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t i = 0; i < c.frames; ++i) AddFrame(c.make(i));
        RgbPalette reference;
        uint32_t referenceCount = c.request;
        QuantizeInOrder = 1;
        ASSERT_TRUE(QuantizeFrames(&referenceCount, reference, &frames_));
        QuantizeInOrder = 0;
        EXPECT_GE(referenceCount, 1u);
        if (c.exact >= 0) {
            bool listed = referenceCount == 256;
            for (int32_t i = 0; i < 256 && listed; ++i) listed = Key(reference[i]) == cellColour(i);
            EXPECT_EQ(listed, c.exact == 1);
        }
        for (int32_t workers : {1, 3, 8}) {
            SCOPED_TRACE(workers);
            SetWorkerCount(workers);
            RgbPalette palette;
            std::memset(palette, 0x55, sizeof palette);
            uint32_t count = c.request;
            ASSERT_TRUE(QuantizeFrames(&count, palette, &frames_));
            EXPECT_EQ(count, referenceCount);
            EXPECT_EQ(std::memcmp(palette, reference, sizeof palette), 0);
        }
        SetWorkerCount(1);
        FreeFrameList(&frames_);
    }
}
