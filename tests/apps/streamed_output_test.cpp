// .anm outputs written piece by piece: the stream lays out what one block would hold, and a
// build handed to a streaming host gives the file a copying host writes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/animation_writer.h"
#include "apps/common/task_output.h"
#include "apps/common/task_recorder.h"
#include "host/animation.h"
#include "pipeline/run_build.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as no bytes rather than as an error, so a caller comparing
// two files also has to check that one of them is not empty.
std::vector<uint8_t> FileBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole allocation is taken, by GlobalSize, so a comparison with streamed bytes also fails
// when the block is merely longer than what was written.
std::vector<uint8_t> BlockBytes(HGLOBAL block) {
    const auto *p = static_cast<const uint8_t *>(GlobalLock(block));
    std::vector<uint8_t> bytes(p, p + GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

// A sink into memory that can be told to fail from its nth write on.
struct MemorySink {
    std::vector<uint8_t> bytes;
    // With failFrom at -1 the sink takes everything, and writes stays at 0 because the count is
    // only reached once failFrom is 0 or more.
    int32_t writes = 0, failFrom = -1;
    static int32_t Write(void *context, const void *data, size_t count) {
        auto *sink = static_cast<MemorySink *>(context);
        // The count is compared before it is raised: with failFrom 1 the first write sees 0 and
        // passes, the second sees 1 and is refused, as are all after it.
        if (sink->failFrom >= 0 && sink->writes++ >= sink->failFrom) return 0;
        sink->bytes.insert(sink->bytes.end(), static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + count);
        return 1;
    }
};

// Within the 5 x 3 frame the largest channel value is 80, so nothing wraps, and every pixel has
// its own colour, which makes a swapped or shifted row show up.
COLORREF Stripes(int32_t x, int32_t y) { return RGB(x * 20, y * 30, (x + y) * 10); }

// The fixture owns the image blocks in frames; the streams and animation objects built in the
// tests only get to read them.
class AnimationStreamTest : public LeakCheck {
protected:
    void SetUp() override {
        LeakCheck::SetUp();
        RgbPalette palette = {};
        palette[1] = {255, 255, 255};
        // The two frames differ in size, depth and palette, and both have rows that DIB alignment
        // pads: 5 pixels of 24 bits take 15 bytes in a row of 16, 7 pixels of 8 bits take 7 in a
        // row of 8.
        frames = {{MakeDib24(5, 3, Stripes), 0, 1, 10, 2}, {CreatePackedDib(7, 2, palette, 8), 3, 4, 20, 5}};
    }
    void TearDown() override {
        // The images go before the base class's TearDown, so they are no longer allocated when it
        // runs.
        for (const AnimationFrameSource &frame : frames) GlobalFree(frame.image);
        LeakCheck::TearDown();
    }
    std::vector<AnimationFrameSource> frames;
};

TEST_F(AnimationStreamTest, LaysOutWhatOneBlockHolds) {
    const RgbTriple palette[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // One header has no palette and one has three entries, so the layout is compared both with and
    // without the optional part.
    const AnimationHeaderSource headers[] = {{0, 0, nullptr, 0, 0, 0}, {9, 8, palette, 3, 1, RGB(1, 2, 3)}};
    for (const AnimationHeaderSource &header : headers) {
        HGLOBAL block = CreateAnimationObject(&header, frames.data(), (int32_t)frames.size());
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(IsValidAnimation(block));
        MemorySink memory;
        const AnimationSink sink{&memory, MemorySink::Write};
        AnimationStream stream;
        // Unlike CreateAnimationObject, which sees all the frames at once, the stream has to be
        // told the frame count and shown the first image before anything is appended.
        ASSERT_TRUE(BeginAnimationStream(&stream, &sink, &header, 2, frames[0].image, 0));
        for (const AnimationFrameSource &frame : frames) ASSERT_TRUE(AppendAnimationFrame(&stream, &frame));
        ASSERT_TRUE(EndAnimationStream(&stream));
        EXPECT_EQ(memory.bytes, BlockBytes(block)) << "palette of " << header.paletteCount;
        EXPECT_EQ(stream.written, memory.bytes.size());
        GlobalFree(block);
    }
}

TEST_F(AnimationStreamTest, KeepsHeaderField32) {
    const AnimationHeaderSource header{0, 0, nullptr, 0, 0, 0};
    MemorySink memory;
    const AnimationSink sink{&memory, MemorySink::Write};
    AnimationStream stream;
    // A stream of no frames may begin with a null first image and still end well. The last
    // argument has four different bytes, so their order in the output can be told: stored low byte
    // first, offset 32 holds 4 and offset 35 holds 1.
    ASSERT_TRUE(BeginAnimationStream(&stream, &sink, &header, 0, nullptr, 0x01020304u));
    ASSERT_TRUE(EndAnimationStream(&stream));
    // Offsets up to 35 are read below, so a shorter output has to stop the test here.
    ASSERT_GE(memory.bytes.size(), 36u);
    EXPECT_EQ(memory.bytes[32], 4);
    EXPECT_EQ(memory.bytes[35], 1);
}

TEST_F(AnimationStreamTest, RefusesWhatTheCountOrTheSinkDoesNotAllow) {
    struct Case {
        const char *name;
        // declared is the count given to BeginAnimationStream, appended the number of frames then
        // offered, and failFrom goes to the sink as it is.
        int32_t declared, appended, failFrom;
        bool appendsOk, endOk;
    };
    // Frames beyond the declared count are refused when appended and spoil the end as well; a
    // missing frame is noticed only at the end. In the last case the sink takes one write, which
    // has to be enough for BeginAnimationStream, as that call is asserted to succeed.
    const Case cases[] = {
        {"as counted", 2, 2, -1, true, true},
        {"one frame beyond the count", 1, 2, -1, false, false},
        {"one frame short", 2, 1, -1, true, false},
        {"sink fails at the first frame", 2, 2, 1, false, false},
    };
    const AnimationHeaderSource header{0, 0, nullptr, 0, 0, 0};
    for (const Case &c : cases) {
        MemorySink memory;
        memory.failFrom = c.failFrom;
        const AnimationSink sink{&memory, MemorySink::Write};
        AnimationStream stream;
        ASSERT_TRUE(BeginAnimationStream(&stream, &sink, &header, c.declared, frames[0].image, 0)) << c.name;
        bool appended = true;
        // The append stands to the left of &&, so each frame is still offered after an earlier one
        // was refused, and one refusal keeps the result false.
        for (int32_t i = 0; i < c.appended; ++i) appended = AppendAnimationFrame(&stream, &frames[(size_t)i]) && appended;
        EXPECT_EQ(appended, c.appendsOk) << c.name;
        EXPECT_EQ(EndAnimationStream(&stream) != 0, c.endOk) << c.name;
    }
}

// A build of a few frames handed once to a copying host and once to a streaming one.
class StreamedAnmTest : public LeakCheck {
protected:
    void SetUp() override {
        LeakCheck::SetUp();
        folder = fs::temp_directory_path() / ("vortica-streamed-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                              "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run with the same seed and test name may have left files here, which would
        // upset the counts of FilesInFolder.
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::vector<AnimationFrameSource> sources;
        // Frame i adds 9 to the red of the columns right of i, so frames i and i + 1 differ in
        // column i + 1 alone: a small change for supercompression to work on.
        for (int32_t i = 0; i < 4; ++i)
            sources.push_back({MakeDib24(12, 9, [i](int32_t x, int32_t y) { return (uint32_t)RGB(x * 20 + (x > i ? 9 : 0), y * 25, 90); }), 0, 0,
                               (uint32_t)(5 * (i + 1)), 0});
        const AnimationHeaderSource header{0, 0, nullptr, 0, 0, 0};
        SourceAnimation = CreateAnimationObject(&header, sources.data(), (int32_t)sources.size());
        // The animation object does not depend on the source images, which are freed here while it
        // stays in use. Freeing them before the assertion keeps a failed creation from leaking
        // them.
        for (const AnimationFrameSource &s : sources) GlobalFree(s.image);
        ASSERT_NE(SourceAnimation, nullptr);
        InitTaskRecorder(&recorder, nullptr);
        // Both permissions are given because the cases below ask for true colour as well as for
        // supercompression.
        BindTaskRecorder(&recorder, &host, HostAllowsSupercompression | HostAllowsTrueColour);
    }
    void TearDown() override {
        ResetTaskRecorder(&recorder);
        GlobalFree(SourceAnimation);
        // SourceAnimation is a global that outlives the fixture, so it must not keep pointing at
        // the freed block.
        SourceAnimation = nullptr;
        fs::remove_all(folder);
        LeakCheck::TearDown();
    }
    // The reset drops what the previous build recorded. It has to leave frameSink and
    // failAddImageAt alone, since the tests set both before they call Build.
    int32_t Build(const BuildOptions &options) {
        ResetTaskRecorder(&recorder);
        return RunBuild(nullptr, &host, BuildModeBuild, &options, nullptr);
    }
    size_t FilesInFolder() const { return (size_t)std::distance(fs::directory_iterator(folder), fs::directory_iterator()); }

    fs::path folder;
    TaskRecorder recorder;
    HostRecord host;
    int32_t values[MaxEffectParams] = {};
};

// Apart from its name every member is zero or null, so the builds do not hang on any registered
// effect or its parameters.
const EffectEntry kUnfiltered = {"Unfiltered", 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr};

TEST_F(StreamedAnmTest, WritesTheFileACopyingHostWrites) {
    struct Case {
        const char *name;
        uint32_t trueColour, customPalette, dither, supercompress, palette;
    };
    const Case cases[] = {
        {"true colour", 1, 0, 0, 0, 0},
        {"adaptive, dithered, supercompressed", 0, 1, 1, 1, 0},
        {"fixed palette", 0, 0, 0, 0, 3},
    };
    for (const Case &c : cases) {
        const BuildOptions options{&kUnfiltered, values, c.trueColour, c.customPalette, c.dither, c.supercompress, c.palette, 1,
                                   DitherFloor};
        // Without a sink the recorder keeps a copy of each frame, which WriteRecordedTask needs
        // afterwards. The sink is cleared in every round because the round before ran a streaming
        // build.
        recorder.frameSink = TaskFrameSink{nullptr, nullptr};
        ASSERT_TRUE(Build(options)) << c.name;
        std::string error;
        ASSERT_TRUE(WriteRecordedTask(&recorder, (folder / "copied.anm").string(), 3, &error)) << c.name << ": " << error;

        StreamedAnmOutput streamed;
        // The stream has to be started before the build, as frames go to the file while they are
        // made. The argument 3 must match the one given to WriteRecordedTask for the files to be
        // equal.
        ASSERT_TRUE(StartStreamedAnm(&streamed, &recorder, (folder / "streamed.anm").string(), 3, &error)) << error;
        ASSERT_TRUE(Build(options)) << c.name;
        for (const RecordedFrame &frame : recorder.frames) EXPECT_EQ(frame.image, nullptr) << c.name << ": a copy was kept";
        ASSERT_TRUE(FinishStreamedAnm(&streamed, &recorder, &error)) << c.name << ": " << error;

        const std::vector<uint8_t> copied = FileBytes(folder / "copied.anm");
        // Two files that are both missing would compare as equal, so the copied one must hold
        // something.
        EXPECT_FALSE(copied.empty()) << c.name;
        EXPECT_EQ(FileBytes(folder / "streamed.anm"), copied) << c.name;
        // Each case writes over the same two names, so the count stays 2 from round to round.
        EXPECT_EQ(FilesInFolder(), 2u) << c.name << ": a temporary file was left";
    }
}

TEST_F(StreamedAnmTest, LeavesNoFileBehindAnIncompleteTask) {
    const fs::path target = folder / "out.anm";
    {
        // The inner block closes this file before the stream starts, so its text is on disk as the
        // content that must survive.
        std::ofstream earlier(target, std::ios::binary);
        earlier << "earlier output";
    }
    const BuildOptions options{&kUnfiltered, values, 1, 0, 0, 0, 0, 0, DitherFloor};
    StreamedAnmOutput streamed;
    std::string error;
    ASSERT_TRUE(StartStreamedAnm(&streamed, &recorder, target.string(), 0, &error)) << error;
    // The source has four frames, so the build breaks off partway, with the stream already
    // started.
    recorder.failAddImageAt = 2;
    EXPECT_FALSE(Build(options));
    // Finishing is also what cleans up after a failed build: it reports the failure, removes the
    // temporary file and leaves the target untouched.
    EXPECT_FALSE(FinishStreamedAnm(&streamed, &recorder, &error));
    EXPECT_EQ(error, "the build did not complete");
    const std::vector<uint8_t> kept = FileBytes(target);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier output");
    EXPECT_EQ(FilesInFolder(), 1u) << "a temporary file was left";
}

TEST_F(StreamedAnmTest, SaysWhyTheFileCannotBeWrittenBeforeTheBuild) {
    StreamedAnmOutput streamed;
    std::string error;
    EXPECT_FALSE(StartStreamedAnm(&streamed, &recorder, (folder / "missing" / "out.anm").string(), 0, &error));
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix;
    // the next check wants a reason after it.
    EXPECT_EQ(error.rfind("cannot be written: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("cannot be written: ").size());
    // A start that failed must not leave a sink behind, or a later build would hand its frames to
    // an output that was never opened.
    EXPECT_EQ(recorder.frameSink.take, nullptr);
}

}  // namespace
