// What vxhost's window plays: supercompressed frames drawn over the picture before them, and
// the frame shown at each moment.
#include "apps/vxhost/vxhost_playback.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/dib.h"
#include "tests/support/test_support.h"

namespace {

const RgbTriple kColours[3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
const uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlack = 0;

// An 8-bit frame on kColours, its pixels given row by row from the top.
HGLOBAL Frame(int32_t width, int32_t height, const std::vector<uint8_t> &indexes) {
    RgbPalette palette = {};
    for (int i = 0; i < 3; ++i) palette[i] = kColours[i];
    HGLOBAL image = CreatePackedDib(width, height, palette, 8);
    void *dib = GlobalLock(image);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) SetDibPixel(dib, x, y, indexes[(size_t)(y * width + x)]);
    GlobalUnlock(image);
    return image;
}

class ComposedFrames : public LeakCheck {
protected:
    void SetUp() override {
        LeakCheck::SetUp();
        InitTaskRecorder(&recorder, nullptr);
    }
    void TearDown() override {
        for (HGLOBAL picture : pictures) GlobalFree(picture);
        ResetTaskRecorder(&recorder);
        LeakCheck::TearDown();
    }
    void Add(HGLOBAL image, int32_t transparentIndex) {
        recorder.frames.push_back(RecordedFrame{image, 10, (uint32_t)recorder.frames.size(), transparentIndex});
    }
    std::vector<uint32_t> Pixels(size_t frame) const {
        std::vector<uint32_t> values;
        const void *dib = GlobalLock(pictures[frame]);
        for (int32_t y = 0; y < DibHeader(dib)->biHeight; ++y)
            for (int32_t x = 0; x < DibHeader(dib)->biWidth; ++x) values.push_back((uint32_t)GetDibPixel(dib, x, y));
        EXPECT_EQ(DibHeader(dib)->biBitCount, 24);
        GlobalUnlock(pictures[frame]);
        return values;
    }
    TaskRecorder recorder;
    std::vector<HGLOBAL> pictures;
};

// The first frame whole (its key index shown as a colour), later ones over the picture
// before them where they carry a transparent index, a frame of another size whole.
TEST_F(ComposedFrames, KeyIndexPixelsKeepThePictureBefore) {
    Add(Frame(2, 2, {0, 1, 1, 1}), 0);
    Add(Frame(2, 2, {0, 2, 2, 0}), 0);
    Add(Frame(2, 2, {1, 1, 0, 1}), 1);
    Add(Frame(2, 2, {2, 0, 0, 2}), -1);
    Add(Frame(1, 2, {0, 2}), 0);
    ASSERT_TRUE(ComposeRecordedFrames(&recorder, &pictures));
    ASSERT_EQ(pictures.size(), 5u);
    const std::vector<std::vector<uint32_t>> expected = {
        {kBlack, kRed, kRed, kRed},
        {kBlack, kGreen, kGreen, kRed},
        {kBlack, kGreen, kBlack, kRed},
        {kGreen, kBlack, kBlack, kGreen},
        {kBlack, kGreen},
    };
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Pixels(i), expected[i]) << "frame " << i;
}

TEST_F(ComposedFrames, NothingIsLeftWhenMemoryRunsOutOrThereAreNoFrames) {
    EXPECT_FALSE(ComposeRecordedFrames(&recorder, &pictures));
    Add(Frame(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}), -1);
    Add(Frame(3, 3, {0, 2, 0, 2, 0, 2, 0, 2, 0}), 0);
    AllocationFailureSweep([&] {
        std::vector<HGLOBAL> made;
        const bool ok = ComposeRecordedFrames(&recorder, &made) != 0;
        EXPECT_EQ(made.size(), ok ? 2u : 0u);
        for (HGLOBAL picture : made) GlobalFree(picture);
        return ok;
    });
}

TEST(Playback, FrameDelays) {
    const struct {
        uint32_t hundredths, ms;
    } cases[] = {{0, 100}, {1, 100}, {2, 20}, {7, 70}, {250, 2500}};
    for (const auto &c : cases) EXPECT_EQ(FrameDelayMs(c.hundredths), c.ms) << c.hundredths;
}

// The frame shown at each moment, with and without looping, and after a step.
TEST(Playback, ShowsEachFrameForItsDelay) {
    const struct {
        bool loop;
        std::vector<uint32_t> at;        // moments, ms after the start
        std::vector<int32_t> frames;     // the frame shown after each
        std::vector<bool> playing;
    } cases[] = {
        {true, {5, 99, 100, 149, 150, 160, 349, 350, 450}, {0, 0, 1, 1, 2, 2, 2, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {false, {100, 150, 350, 400, 1000}, {1, 2, 2, 2, 2}, {1, 1, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.loop ? "loop" : "once");
        Playback playback;
        playback.delays = {10, 5, 20};  // 100, 50 and 200 ms
        playback.loop = c.loop;
        StartPlayback(&playback, 1000);
        for (size_t i = 0; i < c.at.size(); ++i) {
            const int32_t before = playback.current;
            const bool changed = AdvancePlayback(&playback, 1000 + c.at[i]);
            EXPECT_EQ(playback.current, c.frames[i]) << "at " << c.at[i];
            EXPECT_EQ(changed, before != playback.current) << "at " << c.at[i];
            EXPECT_EQ(playback.playing, c.playing[i]) << "at " << c.at[i];
        }
    }
    // Played to its end once, it starts again from the first frame; a step pauses.
    Playback once;
    once.delays = {1, 1};
    once.loop = false;
    once.current = 1;
    StartPlayback(&once, 0);
    EXPECT_EQ(once.current, 0);
    EXPECT_TRUE(once.playing);
    StepPlayback(&once, 10);
    EXPECT_EQ(once.current, 1);
    EXPECT_FALSE(once.playing);
    EXPECT_FALSE(AdvancePlayback(&once, 5000));
    StepPlayback(&once, 20);
    EXPECT_EQ(once.current, 0);
    Playback empty;
    StartPlayback(&empty, 0);
    StepPlayback(&empty, 0);
    EXPECT_FALSE(AdvancePlayback(&empty, 1000));
    EXPECT_EQ(empty.current, 0);
}

}  // namespace
