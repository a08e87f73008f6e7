/*
 * Checks the stretching of brightness to the full range, from the level table up to a whole build.
 * A histogram of luminances and a pixel count give a low and a high limit, BuildLevelTable turns
 * these into 256 output levels, and the levels are then applied to the colour channels.
 * AccumulateLevels can gather several frames before ApplyLevelTable maps them, which is how a
 * distributed build gives all frames one table. RunBuild wraps such a build and passes its
 * progress to a log through the global CurrentLog.
 */
#include "effects/normalize.h"

#include <vector>

#include "effects/effect_framework.h"
#include "host/animation.h"
#include "formats/animation_writer.h"
#include "tests/effects/effect_test_support.h"

namespace {

class NormalizeTest : public LeakCheck {
protected:
    void TearDown() override {
        // The build tests leave their source animation in the global; it is released here before
        // the base TearDown runs.
        if (SourceAnimation) GlobalFree(SourceAnimation);
        SourceAnimation = nullptr;
        LeakCheck::TearDown();
    }
};

// The count sets the one percent threshold and is passed apart from the histogram, because the two
// need not agree: over several frames the histogram holds them all, the count only the last.
std::vector<uint32_t> LevelsOf(const uint32_t *histogram, uint32_t count) {
    std::vector<uint32_t> levels(256);
    BuildLevelTable(histogram, count, levels.data());
    return levels;
}

TEST_F(NormalizeTest, GreysSixtyAndTwoHundredStretchToTheFullRange) {
    HGLOBAL source = MakeDib24(10, 10, [](int32_t x, int32_t) { return x < 5 ? Grey(60) : Grey(200); });
    HGLOBAL result = NormalizeKernel(source);
    // The limits are luminances but the table is indexed by channel value. Grey 60 becomes (60 -
    // 59) * 254 / 139 = 1, not 0, and grey 200 lies above the high limit of 198, so it becomes
    // 255.
    EXPECT_EQ((uint32_t)PixelAt(result, 0, 0), Grey(1));  // luminances 59 and 198
    EXPECT_EQ((uint32_t)PixelAt(result, 9, 9), Grey(255));
    GlobalFree(result);
    GlobalFree(source);
    uint32_t histogram[256] = {0};
    histogram[59] = histogram[198] = 50;
    // (128 - 59) * 254 / 139 = 126, rounded down.
    EXPECT_EQ(LevelsOf(histogram, 100)[128], 126u);
}

TEST_F(NormalizeTest, LimitsCutOffMoreThanOnePercent) {
    uint32_t histogram[256] = {0};
    // 100 x 100 pixels: threshold 100. 100 pixels at 10 are not more than it; 101 at or
    // below 20 are.
    histogram[10] = 100;
    histogram[20] = 1;
    histogram[128] = 9798;
    histogram[240] = 101;
    const std::vector<uint32_t> levels = LevelsOf(histogram, 10000);
    EXPECT_EQ(levels[19], 0u);
    EXPECT_EQ(levels[20], 0u);
    // The high limit itself maps to 254; 255 is kept for values above it.
    EXPECT_EQ(levels[240], 254u);
    EXPECT_EQ(levels[241], 255u);
    EXPECT_EQ(levels[130], (uint32_t)((130 - 20) * 254 / 220));

    // Black and white above one percent each: limits 0 and 255, white becomes 254.
    uint32_t blackWhite[256] = {0};
    // The threshold for 100 pixels is 1, and 2 pixels at each end are more than that, so neither
    // end is cut off.
    blackWhite[0] = blackWhite[255] = 2;
    blackWhite[100] = 96;
    const std::vector<uint32_t> full = LevelsOf(blackWhite, 100);
    EXPECT_EQ(full[0], 0u);
    EXPECT_EQ(full[255], 254u);
    EXPECT_EQ(full[128], 128u * 254 / 255);
}

TEST_F(NormalizeTest, OneLuminanceOnlyLeavesThePictureUnchanged) {
    for (uint32_t colour : {0u, 0xFFFFFFu, 0x1080F0u}) {
        HGLOBAL source = MakeDib24(6, 4, [&](int32_t, int32_t) { return colour; });
        HGLOBAL result = NormalizeKernel(source);
        // With a single luminance there is no range to stretch, so even a coloured frame has to
        // come back byte for byte.
        EXPECT_TRUE(BlocksEqual(result, source)) << std::hex << colour;
        GlobalFree(result);
        GlobalFree(source);
    }
    // Limits equal at the 1% threshold fall back to the extremes that occur.
    uint32_t histogram[256] = {0};
    // The threshold is 10, so the single pixels at 40 and 200 are both passed over and both limits
    // would be 90. Using 40 and 200 instead gives 90 the level 50 * 254 / 160 = 79.
    histogram[40] = 1;
    histogram[90] = 998;
    histogram[200] = 1;
    const std::vector<uint32_t> levels = LevelsOf(histogram, 1000);
    EXPECT_EQ(levels[40], 0u);
    EXPECT_EQ(levels[90], 50u * 254 / 160);
    EXPECT_EQ(levels[200], 254u);
}

TEST_F(NormalizeTest, FastFormMatchesPlain) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        HGLOBAL source = MakeRandomDib24(33, 17, seed);
        EXPECT_TRUE(SameResult(NormalizeKernel(source), NormalizeKernel(source, KernelForm::Plain)));
        // The two stages are also compared on their own, with each form applying the table it
        // gathered itself. Both start from null pointers, as nothing has been accumulated yet.
        LevelTables fast = {nullptr, nullptr}, plain = {nullptr, nullptr};
        ASSERT_TRUE(AccumulateLevels(source, &fast));
        ASSERT_TRUE(AccumulateLevels(source, &plain, KernelForm::Plain));
        EXPECT_TRUE(SameResult(ApplyLevelTable(source, &fast), ApplyLevelTable(source, &plain, KernelForm::Plain)));
        FreeLevelTables(&fast);
        FreeLevelTables(&plain);
        GlobalFree(source);
    }
}

struct ProgressLog {
    std::vector<std::pair<int64_t, int64_t>> steps;
};
// Null means that progress is ignored. The host callback is given no log of its own, so RunBuild
// sets this just before the build and clears it right after.
ProgressLog *CurrentLog = nullptr;

intptr_t LogProgress(TaskRecord *, uint32_t code, int64_t a, void *b) {
    if (code == Progress && CurrentLog) CurrentLog->steps.push_back({a, (int64_t)(intptr_t)b});
    return 1;
}

// Builds the source animation from the frames (freed here) and runs the Normalize build.
std::vector<HGLOBAL> RunBuild(std::vector<HGLOBAL> frames, int32_t distributed, ProgressLog *log) {
    std::vector<AnimationFrameSource> sources;
    for (HGLOBAL frame : frames) sources.push_back({frame, 0, 0, 10, 0});
    AnimationHeaderSource header = {0, 0, nullptr, 0, 0, 0};
    // With no frame to take a size from, the header has to state one.
    if (frames.empty()) header.width = header.height = 8;
    // A test may call this more than once, so the animation of the previous run is released first.
    if (SourceAnimation) GlobalFree(SourceAnimation);
    SourceAnimation = CreateAnimationObject(&header, sources.data(), (int32_t)sources.size());
    for (HGLOBAL frame : frames) GlobalFree(frame);
    HostRecord host = {};
    host.HostCallback = LogProgress;
    FrameList list = {nullptr, 0};
    BuildRequest request = {nullptr, &list, &host};
    CurrentLog = log;
    const int32_t values[] = {distributed};
    EXPECT_TRUE(NormalizeEffect.build(&NormalizeEffect, &request, values) == Result::Ok);
    CurrentLog = nullptr;
    std::vector<HGLOBAL> images;
    for (int32_t i = 0; i < list.count; ++i) {
        FrameRecord record;
        ReadFrameRecord(&list, i, &record);
        // The list owns its images and is freed below, so the caller gets copies, which it must
        // free.
        images.push_back(DuplicateBlock(record.image));
    }
    FreeFrameList(&list);
    return images;
}

TEST_F(NormalizeTest, DistributedBuildMapsAllFramesWithOneTable) {
    // The dark frame runs from grey 20 to 56 and the bright one from 150 to 222. Their ranges do
    // not overlap, so one shared table gives a very different picture from one table per frame.
    auto dark = [] { return MakeDib24(10, 10, [](int32_t x, int32_t) { return Grey(20 + 4 * x); }); };
    auto bright = [] { return MakeDib24(10, 10, [](int32_t x, int32_t) { return Grey(150 + 8 * x); }); };

    ProgressLog log;
    std::vector<HGLOBAL> together = RunBuild({dark(), bright()}, 1, &log);
    ASSERT_EQ(together.size(), 2u);
    // Two frames report four steps, twice the frame count. No frame can be mapped before the last
    // one has been read, because the shared table depends on them all.
    const std::vector<std::pair<int64_t, int64_t>> expectedSteps = {{0, 4}, {1, 4}, {2, 4}, {3, 4}};
    EXPECT_EQ(log.steps, expectedSteps);
    // The expected table: the combined histogram, the threshold of the last frame.
    LevelTables tables = {nullptr, nullptr};
    HGLOBAL d = dark(), b = bright();
    ASSERT_TRUE(AccumulateLevels(d, &tables));
    ASSERT_TRUE(AccumulateLevels(b, &tables));
    EXPECT_TRUE(SameResult(together[0], ApplyLevelTable(d, &tables)));
    EXPECT_TRUE(SameResult(together[1], ApplyLevelTable(b, &tables)));
    FreeLevelTables(&tables);

    // With the setting off, each frame must equal what the kernel makes of it alone.
    std::vector<HGLOBAL> apart = RunBuild({dark(), bright()}, 0, nullptr);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_TRUE(SameResult(apart[0], NormalizeKernel(d)));
    EXPECT_TRUE(SameResult(apart[1], NormalizeKernel(b)));
    GlobalFree(d);
    GlobalFree(b);
}

TEST_F(NormalizeTest, KeptTablesTakeTheThresholdOfTheLastFrame) {
    // Frame 0 (200 pixels): 2 black, 10 grey 51 (luminance 50), 188 grey 200 (198); frame 1
    // (100 pixels): grey 200. The last frame's threshold is 1, so the low limit is 0 and grey
    // 51 maps to 51 * 254 / 198 = 65; the first frame's (2) or the total's (3) would give
    // the low limit 50 and (51 - 50) * 254 / 148 = 1.
    HGLOBAL first = MakeDib24(20, 10, [](int32_t x, int32_t y) {
        // Numbers the pixels row by row, so the 2 black and 10 darker grey ones all lie at the
        // start of row 0, where they are read back below.
        const int32_t i = 20 * y + x;
        return i < 2 ? 0u : i < 12 ? Grey(51) : Grey(200);
    });
    HGLOBAL last = MakeDib24(10, 10, [](int32_t, int32_t) { return Grey(200); });
    LevelTables tables = {nullptr, nullptr};
    // The order matters: with the larger frame accumulated last the threshold would be 2, the 2
    // black pixels would not be more than it, and the low limit would move to 50.
    ASSERT_TRUE(AccumulateLevels(first, &tables));
    ASSERT_TRUE(AccumulateLevels(last, &tables));
    HGLOBAL result = ApplyLevelTable(first, &tables);
    ASSERT_TRUE(result);
    EXPECT_EQ((uint32_t)PixelAt(result, 0, 0), 0u);
    EXPECT_EQ((uint32_t)PixelAt(result, 5, 0), Grey(65));
    EXPECT_EQ((uint32_t)PixelAt(result, 19, 9), Grey(255));
    GlobalFree(result);
    FreeLevelTables(&tables);
    GlobalFree(first);
    GlobalFree(last);
}

TEST_F(NormalizeTest, DistributedBuildWithoutFramesReportsNothing) {
    ProgressLog log;
    EXPECT_TRUE(RunBuild({}, 1, &log).empty());
    EXPECT_TRUE(log.steps.empty());
}

TEST_F(NormalizeTest, AllocationFailureLeavesNothing) {
    HGLOBAL source = MakeRandomDib24(12, 9, 6);
    AllocationFailureSweep([&] { return MakesImage([&] { return NormalizeKernel(source); }); });
    LevelTables tables = {nullptr, nullptr};
    AllocationFailureSweep([&] {
        // The same struct is used in every round without being reset, so FreeLevelTables must
        // leave it fit for another start, also after a failed accumulation.
        const Result accumulated = AccumulateLevels(source, &tables);
        EXPECT_TRUE(accumulated == Result::Ok || accumulated == Result::OutOfMemory) << ResultText(accumulated);
        // Applying is tried only after a successful accumulation, so a round counts as successful
        // only if both stages were.
        const bool ok = accumulated && MakesImage([&] { return ApplyLevelTable(source, &tables); });
        FreeLevelTables(&tables);
        return ok;
    });
    // No frame is bad input, not a want of memory.
    EXPECT_TRUE(AccumulateLevels(nullptr, &tables) == Result::BadInput);
    FreeLevelTables(&tables);
    // The build never fails: frames whose work cannot be done stay as they were.
    std::vector<AnimationFrameSource> frames = {{source, 0, 0, 10, 0}, {source, 0, 0, 10, 0}};
    AnimationHeaderSource header = {0, 0, nullptr, 0, 0, 0};
    SourceAnimation = CreateAnimationObject(&header, frames.data(), 2);
    HostRecord host = {};
    host.HostCallback = LogProgress;
    AllocationFailureSweep(
        [&] {
            // CurrentLog is null here, so the callback answers the host calls without recording
            // anything. The list is freed in every round, including those where an allocation
            // failed.
            FrameList list = {nullptr, 0};
            BuildRequest request = {nullptr, &list, &host};
            const int32_t values[] = {1};
            const bool ok = NormalizeEffect.build(&NormalizeEffect, &request, values) == Result::Ok;
            FreeFrameList(&list);
            return ok;
        },
        [](int, bool ok) { EXPECT_TRUE(ok); });
    GlobalFree(source);
}

}  // namespace
