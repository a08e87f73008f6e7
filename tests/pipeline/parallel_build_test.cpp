// Builds with one worker and with eight, and supercompression by rows against the running
// picture kept pixel by pixel: the host must receive the same calls and the same bytes.
#include <cstring>
#include <string>
#include <vector>

#include "formats/animation_writer.h"
#include "apps/common/task_recorder.h"
#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "effects/water_drops_ripple.h"
#include "host/animation.h"
#include "pipeline/run_build.h"
#include "platform/workers.h"
#include "tests/support/test_support.h"

namespace {

// Everything the host saw: each call, the task, and every frame's bytes.
struct Transcript {
    int32_t result = 0;
    std::vector<std::string> calls;
    // Taken from the recorder after the build, like the palette and the frames.
    uint32_t bits = 0, width = 0, height = 0;
    // The raw bytes of the whole palette, so entries beyond the used colours are compared too.
    std::vector<uint8_t> palette;
    std::vector<std::vector<uint8_t>> frames;
    // Runs parallel to frames: entry i is the transparent index handed over with frame i.
    std::vector<int32_t> transparent;
};

// Copies the block over its full GlobalSize, so header, colour table and row padding are compared
// as well as pixels. The copy is needed because the next Run resets the recorder while the earlier
// transcript is still in use.
std::vector<uint8_t> BlockBytes(HGLOBAL block) {
    const auto *p = static_cast<const uint8_t *>(GlobalLock(block));
    std::vector<uint8_t> bytes(p, p + GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

// Stands still, so that two builds compared with each other read the same time and cannot differ
// through the clock.
int64_t FixedClock() { return 1234567; }

struct ColourOptions {
    const char *name;
    uint32_t trueColour, customPalette, dither, supercompress, palette;
};

// Rows 0 and 1 are also picked by index in the mask test and row 0 in the allocation test, so new
// rows belong after them. Two rows ask for supercompression without a custom palette, which must
// also come out the same for any number of workers.
const ColourOptions kColourOptions[] = {
    {"adaptive, dither, supercompress", 0, 1, 1, 1, 6},
    {"adaptive, supercompress", 0, 1, 0, 1, 6},
    {"adaptive, dither", 0, 1, 1, 0, 6},
    {"216 safe, dither", 0, 0, 1, 0, 5},
    {"sixteen colours, supercompress asked", 0, 0, 0, 1, 1},
    {"black and white, dither", 0, 0, 1, 0, 0},
    {"black and white", 0, 0, 0, 0, 0},
    {"true colour", 1, 0, 0, 1, 9},
};

// Source builds the input animation, Run turns one build into a Transcript, and ExpectSame
// compares two of them. Source has to come before Run, and the worker count is set by the test
// between runs.
class ParallelBuildTest : public LeakCheck {
protected:
    void SetUp() override {
        LeakCheck::SetUp();
        SetWaterDropsClock(FixedClock);
        InitTaskRecorder(&recorder, nullptr);
        // Both abilities are granted, so the rows asking for supercompression or true colour meet
        // a host that allows them.
        BindTaskRecorder(&recorder, &host, HostAllowsSupercompression | HostAllowsTrueColour);
    }
    void TearDown() override {
        // The worker count, the pixel-by-pixel switch and the clock are global and would carry
        // over into the next test. The recorder's frames and the source animation are released
        // before the base class finishes, also when an ASSERT has left the test early.
        SetWorkerCount(1);
        SupercompressPixelByPixel = 0;
        SetWaterDropsClock(nullptr);
        ResetTaskRecorder(&recorder);
        if (SourceAnimation) GlobalFree(SourceAnimation);
        SourceAnimation = nullptr;
        LeakCheck::TearDown();
    }

    // Frames of a gradient with a white square moving over it, a noisy corner and pixels
    // whose one channel changes from frame to frame, so that every frame keeps some pixels
    // of the one before, changes others (some in a single channel) and holds the key colour.
    void Source(int32_t frames, int32_t width, int32_t height, bool growing = false) {
        std::vector<AnimationFrameSource> sources;
        for (int32_t i = 0; i < frames; ++i) {
            // When growing, each frame is 3 pixels wider and 2 higher than the one before: four
            // frames from 30 x 20 end at 39 x 26.
            const int32_t w = growing ? width + 3 * i : width, h = growing ? height + 2 * i : height;
            HGLOBAL noise = MakeRandomDib24(w, h, 17u + (uint32_t)i);
            // The noise has to stay locked until MakeDib24 returns, since the callback reads its
            // corner pixels through p.
            const void *p = GlobalLock(noise);
            sources.push_back({MakeDib24(w, h,
                                         [&](int32_t x, int32_t y) -> uint32_t {
                                             // The 8 x 8 square moves 4 pixels a frame, so half of
                                             // it covers white that was already there and half
                                             // covers new ground.
                                             if (x >= 4 * i && x < 4 * i + 8 && y >= 5 && y < 13) return RGB(255, 255, 255);
                                             if (x < 10 && y < 10) return (uint32_t)GetDibPixel(p, x, y);
                                             // Picks one pixel in five, and other ones in each
                                             // frame as i is part of the sum. Frame 0 has no
                                             // shift; frame 1 adds 11 to green, frame 2 adds 22 to
                                             // blue, frame 3 adds 33 to red.
                                             const int32_t shift = (x + 2 * y + i) % 5 == 0 ? 11 * i : 0;
                                             return RGB(x * 5 + (i % 3 == 0 ? shift : 0),
                                                        y * 7 + (i % 3 == 1 ? shift : 0),
                                                        (x + y) * 3 + (i % 3 == 2 ? shift : 0));
                                         }),
                               0, 0, (uint32_t)(10 * (i + 1)), 0});
            GlobalUnlock(noise);
            GlobalFree(noise);
        }
        AnimationHeaderSource header{0, 0, nullptr, 0, 0, 0};
        SourceAnimation = CreateAnimationObject(&header, sources.data(), (int32_t)sources.size());
        // Freed before the check below, so a failed creation leaves no images behind.
        for (auto &s : sources) GlobalFree(s.image);
        ASSERT_NE(SourceAnimation, nullptr);
    }

    Transcript Run(const EffectEntry *entry, const ColourOptions &colour) {
        int32_t values[MaxEffectParams] = {};
        EffectParamValues(entry, values);
        const BuildOptions options{entry, values, colour.trueColour, colour.customPalette, colour.dither,
                                   colour.supercompress, colour.palette, 1, DitherFloor};
        // Empties the recorder, so that the transcript holds the calls and frames of this build
        // alone.
        ResetTaskRecorder(&recorder);
        Transcript t;
        t.result = RunBuild(&host, &host, BuildModeBuild, &options, nullptr);
        // Each call becomes one string, so a mismatch prints the differing call in readable form.
        for (const RecordedCall &call : recorder.calls)
            t.calls.push_back(std::to_string(call.code) + " " + std::to_string(call.a) + " " + std::to_string(call.b) +
                              " " + call.text + " " + std::to_string(call.result));
        t.bits = recorder.bits;
        t.width = recorder.width;
        t.height = recorder.height;
        t.palette.assign(reinterpret_cast<const uint8_t *>(recorder.palette),
                         reinterpret_cast<const uint8_t *>(recorder.palette) + sizeof(RgbPalette));
        for (const RecordedFrame &frame : recorder.frames) {
            t.frames.push_back(BlockBytes(frame.image));
            t.transparent.push_back(frame.transparentIndex);
        }
        return t;
    }

    void ExpectSame(const Transcript &a, const Transcript &b) {
        // Without this, two builds that fail in the same way would count as equal.
        EXPECT_EQ(a.result, 1);
        EXPECT_EQ(a.result, b.result);
        EXPECT_EQ(a.calls, b.calls);
        EXPECT_EQ(a.bits, b.bits);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.palette, b.palette);
        EXPECT_EQ(a.transparent, b.transparent);
        // Must stop here on a mismatch, because the loop indexes both lists by the length of the
        // first. The frames are compared inside EXPECT_TRUE so that a difference reports the frame
        // number and not thousands of bytes.
        ASSERT_EQ(a.frames.size(), b.frames.size());
        for (size_t i = 0; i < a.frames.size(); ++i) EXPECT_TRUE(a.frames[i] == b.frames[i]) << "frame " << i;
    }

    TaskRecorder recorder;
    HostRecord host;
};

TEST_F(ParallelBuildTest, EightWorkersHandOverWhatOneDoesForEveryEffectAndColourOption) {
    Source(6, 40, 30);
    for (const EffectEntry *entry : EffectTable)
        for (const ColourOptions &colour : kColourOptions) {
            SCOPED_TRACE(std::string(entry->name) + ", " + colour.name);
            // Has to be set again in every round, as the round before left eight workers.
            SetWorkerCount(1);
            const Transcript one = Run(entry, colour);
            SetWorkerCount(8);
            const Transcript eight = Run(entry, colour);
            ExpectSame(one, eight);
            // Guards against two equal transcripts that both lack frames.
            ASSERT_EQ(one.frames.size(), 6u);
        }
}

TEST_F(ParallelBuildTest, MasksByRowsEqualTheRunningPictureKeptPixelByPixel) {
    struct Case {
        const char *name;
        int32_t frames, width, height;
        bool growing;
        int32_t workers;
    };
    const Case cases[] = {
        {"widths not a multiple of eight", 5, 37, 21, false, 1},
        {"widths a multiple of eight, eight workers", 7, 48, 16, false, 8},
        {"frames of growing size", 4, 30, 20, true, 8},
        {"two frames", 2, 9, 9, false, 1},
    };
    const EffectEntry *unfiltered = EffectAt(EffectIndexByName("Solarize"));
    ASSERT_NE(unfiltered, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Source(c.frames, c.width, c.height, c.growing);
        // The two adaptive rows with supercompression, one with dithering and one without.
        for (const ColourOptions &colour : {kColourOptions[0], kColourOptions[1]}) {
            // The reference always runs on one worker; the worker count of the case applies only
            // to the masks made by rows.
            SupercompressPixelByPixel = 1;
            SetWorkerCount(1);
            const Transcript plain = Run(unfiltered, colour);
            SupercompressPixelByPixel = 0;
            SetWorkerCount(c.workers);
            const Transcript rows = Run(unfiltered, colour);
            // The search after this starts at byte 1,064, behind the 40 byte header and 256 table
            // entries of four bytes, so that the transparent index is looked for among the pixels.
            // It begins with frame 1 because frame 0 has no earlier picture to repeat.
            ExpectSame(plain, rows);
            // Some pixels of every later frame are marked, so the comparison covers masks.
            for (size_t i = 1; i < rows.frames.size(); ++i)
                EXPECT_NE(std::memchr(rows.frames[i].data() + 40 + 4 * 256, rows.transparent[i],
                                      rows.frames[i].size() - 40 - 4 * 256),
                          nullptr)
                    << "frame " << i;
        }
        GlobalFree(SourceAnimation);
        // Cleared so that the next Source starts fresh and TearDown does not free the block a
        // second time.
        SourceAnimation = nullptr;
    }
}

// A failing allocation anywhere in a build on eight workers leaves nothing behind. (A build
// that loaded only some frames still succeeds with those, as one worker does.)
TEST_F(ParallelBuildTest, AllocationFailuresOnEightWorkersLeaveNothing) {
    Source(5, 24, 18);
    const EffectEntry *swirl = EffectAt(EffectIndexByName("Swirl"));
    ASSERT_NE(swirl, nullptr);
    SetWorkerCount(8);
    // Taken after the source exists, so the source is part of the count that each run must return
    // to.
    const long live = PlatformLiveBlocks();
    bool consumed = true;
    int32_t failures = 0;
    // Each round moves the failure one allocation further on. The loop ends with the first build
    // that finishes without reaching it; the limit only keeps a build that never gets there from
    // looping forever.
    for (long n = 0; consumed && n < 100000; ++n) {
        PlatformFailAllocationAfter(n);
        const Transcript t = Run(swirl, kColourOptions[0]);
        // Has to be read before the next line disarms the failure, or it would say nothing about
        // this run.
        consumed = !PlatformFailurePending();
        PlatformFailAllocationAfter(-1);
        // The recorder still holds the frames of this run, which would otherwise show up as live
        // blocks in the comparison.
        ResetTaskRecorder(&recorder);
        ASSERT_EQ(PlatformLiveBlocks(), live) << "allocation " << n;
        if (t.result)
            EXPECT_FALSE(t.frames.empty()) << "allocation " << n;
        else
            ++failures;
    }
    EXPECT_FALSE(consumed) << "the last run still met the failing allocation";
    // At least one build must really have failed, or the sweep would have tested only successful
    // ones.
    EXPECT_GT(failures, 0);
}

}  // namespace
