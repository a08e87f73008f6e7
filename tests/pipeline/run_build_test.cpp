// RunBuild against a recording host: calling order, the records' bytes, palettes,
// supercompression, failures and an allocation-failure sweep over a whole build.
#include "pipeline/run_build.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/animation.h"
#include "formats/animation_writer.h"
#include "apps/common/task_recorder.h"
#include "image/palette.h"
#include "tests/support/test_support.h"

namespace {

// An effect that leaves every frame as it is: the standard build only loads the frames.
const EffectEntry kUnfiltered = {"Unfiltered", 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr};

// The raw bytes of the records as the host saw them.
std::vector<uint8_t> taskBytes;
// Holds one entry for each AddImage record, in calling order. SetUp empties it, but
// ResetTaskRecorder cannot reach it, so after two runs in one test it holds the records of both.
std::vector<std::vector<uint8_t>> imageBytes;

// Copies the raw record before passing the call on, so the tests can check offsets after RunBuild
// has returned. The recorder's own result goes back unchanged, which lets failCode and
// failAddImageAt still take effect.
intptr_t CapturingCallback(TaskRecord *task, uint32_t code, int64_t a, void *b) {
    if ((code == CreateTask || code == CreateTestTask) && b)
        taskBytes.assign(static_cast<uint8_t *>(b), static_cast<uint8_t *>(b) + TaskRecordSize);
    if (code == AddImage && b)
        imageBytes.emplace_back(static_cast<uint8_t *>(b), static_cast<uint8_t *>(b) + ImageRecordSize);
    return TaskRecorderCallback(task, code, a, b);
}

// Goes through memcpy because the bytes carry no alignment guarantee for a uint32_t. The value is
// in the machine's own byte order, and the caller must keep at + 4 within the vector.
uint32_t U32(const std::vector<uint8_t> &bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

// The range is half open: AllZero(r, 16, 32) reads bytes 16 to 31.
bool AllZero(const std::vector<uint8_t> &bytes, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (bytes[i]) return false;
    return true;
}

bool SameColour(const RgbTriple &t, COLORREF c) {
    return t.red == GetRValue(c) && t.green == GetGValue(c) && t.blue == GetBValue(c);
}

// Colour i of a set of distinct colours, none of them white.
COLORREF Distinct(int32_t i) { return RGB((i * 7) & 0xFF, (i * 13 + 5) & 0xFF, i & 0xFF); }

// Runs RunBuild against a recorder standing in for the host. A test calls Source to fill the
// global SourceAnimation, adjusts options, calls Run, then reads the recorder and the lists of
// messages, numbers and cursor changes. The recorder keeps its calls between runs, so a test that
// builds twice calls ResetTaskRecorder in between.
class RunBuildTest : public LeakCheck {
protected:
    void SetUp() override {
        LeakCheck::SetUp();
        taskBytes.clear();
        imageBytes.clear();
        InitTaskRecorder(&recorder, nullptr);
        BindTaskRecorder(&recorder, &host, HostAllowsSupercompression | HostAllowsTrueColour);
        // Set after BindTaskRecorder, so the binding cannot replace it. CapturingCallback forwards
        // to the recorder itself.
        host.HostCallback = CapturingCallback;
        // The values are positional, so they must follow the field order of BuildOptions. The 6 is
        // the fixed palette that CallingOrderAndRecordBytes fetches again to compare with the task
        // record.
        options = BuildOptions{&kUnfiltered, values, 0, 0, 0, 0, 6, 1, DitherFloor};
    }
    // Releases the recorder's frames and the source before the base class finishes, since
    // LeakCheck would otherwise still see them as live blocks.
    void TearDown() override {
        ResetTaskRecorder(&recorder);
        if (SourceAnimation) GlobalFree(SourceAnimation);
        SourceAnimation = nullptr;
        LeakCheck::TearDown();
    }

    // The source: one frame per function, each of its size, delays 10, 20, 30, ...
    void Source(const std::vector<std::function<uint32_t(int32_t, int32_t)>> &frames, int32_t width = 8,
                int32_t height = 6, const std::vector<RgbTriple> &palette = {},
                const std::vector<std::pair<int32_t, int32_t>> &sizes = {}) {
        std::vector<AnimationFrameSource> sources;
        for (size_t i = 0; i < frames.size(); ++i) {
            // A frame takes its own size from sizes if it has an entry there, otherwise the common
            // width and height.
            const int32_t w = i < sizes.size() ? sizes[i].first : width, h = i < sizes.size() ? sizes[i].second : height;
            sources.push_back({MakeDib24(w, h, frames[i]), 0, 0, (uint32_t)(10 * (i + 1)), 0});
        }
        AnimationHeaderSource header{0, 0, palette.empty() ? nullptr : palette.data(), (int32_t)palette.size(), 0, 0};
        SourceAnimation = CreateAnimationObject(&header, sources.data(), (int32_t)sources.size());
        // The images are freed as soon as the object exists, so the animation must not depend on
        // them. This comes before the assertion so that a failed creation does not leak them. The
        // assertion leaves only Source, not the calling test.
        for (auto &s : sources) GlobalFree(s.image);
        ASSERT_NE(SourceAnimation, nullptr);
    }

    // Returns RunBuild's result: 1 for a finished build, 0 for a failed one. The three lists are
    // emptied first and so describe the last run alone.
    int32_t Run(int32_t mode = BuildModeBuild) {
        messages.clear();
        numbers.clear();
        cursor.clear();
        // The fixture travels as the untyped context pointer because lambdas without captures are
        // what converts to plain function pointers. ui lives on the stack, so it is valid just for
        // the duration of this call.
        const BuildUi ui{this,
                         [](void *c, int32_t number, const char *text) {
                             static_cast<RunBuildTest *>(c)->numbers.push_back(number);
                             static_cast<RunBuildTest *>(c)->messages.push_back(text);
                         },
                         [](void *c, int32_t on) { static_cast<RunBuildTest *>(c)->cursor.push_back(on); }};
        return RunBuild(&host, &host, mode, &options, &ui);
    }

    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> codes;
        for (const RecordedCall &call : recorder.calls) codes.push_back(call.code);
        return codes;
    }
    // The status texts are how the tests learn which stages ran: "Quantizing" for an adaptive
    // palette, "Supercompressing" for the marking of unchanged pixels.
    bool SawStatus(const char *text) const {
        for (const RecordedCall &call : recorder.calls)
            if (call.code == StatusText && call.text == text) return true;
        return false;
    }
    // Gives a table index for a palette frame but a colour for a 24-bit frame, as
    // TrueColourTurnsSupercompressionOff relies on.
    int32_t FramePixel(size_t frame, int32_t x, int32_t y) const { return PixelAt(recorder.frames[frame].image, x, y); }
    // Copies the table while the block is locked and returns the entry by value, so nothing points
    // into the block after the unlock.
    RgbTriple FrameTableEntry(size_t frame, int32_t index) const {
        RgbPalette table;
        const void *p = GlobalLock(recorder.frames[frame].image);
        DibColourTable(p, table);
        GlobalUnlock(recorder.frames[frame].image);
        return table[index];
    }

    TaskRecorder recorder;
    HostRecord host;
    // options keeps a pointer to this array, so both live in the fixture.
    int32_t values[MaxEffectParams] = {};
    BuildOptions options;
    std::vector<std::string> messages;
    std::vector<int32_t> numbers;  // the plug-in window shows text 6 for BuildMemoryError
    std::vector<int32_t> cursor;
    // The allocation sweep saves these three before it resets the recorder, because its checking
    // function runs after the reset.
    size_t lastFrames = 0;
    int64_t lastEnd = -1;
    uint32_t lastCreated = 0;
};

const auto kRed = [](int32_t, int32_t) -> uint32_t { return RGB(255, 0, 0); };
// Even columns are green and odd columns blue, so pixel (1, 1) is blue.
const auto kStripes = [](int32_t x, int32_t) -> uint32_t { return x & 1 ? RGB(0, 0, 255) : RGB(0, 255, 0); };

TEST_F(RunBuildTest, CallingOrderAndRecordBytes) {
    Source({kRed, kStripes, kRed});
    ASSERT_EQ(Run(), 1);
    const std::vector<uint32_t> expected = {
        Progress, StatusText, StatusText, Progress, Progress, Progress,  // effect build, 3 frames
        Progress, Progress, Progress,                                    // stage ends, no adaptive palette
        StatusText, Progress, Progress, Progress,                        // remapping
        Progress, CreateTask, AddImage, AddImage, AddImage, AddComment, EndTask};
    EXPECT_EQ(Codes(), expected);
    // The last call is EndTask, and its argument tells the host how the build went: 1 here, 0
    // after a failed AddImage.
    EXPECT_EQ(recorder.calls.back().a, 1);
    EXPECT_EQ(cursor, (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(recorder.comment, BuildCommentText);
    EXPECT_NE(recorder.comment.find("\r\n    https://"), std::string::npos);
    EXPECT_EQ(recorder.comment.substr(recorder.comment.size() - 21), "for more information.");

    ASSERT_EQ(taskBytes.size(), (size_t)TaskRecordSize);
    // These offsets are the layout the host reads, so moving a field breaks the host even if the
    // code still compiles. The window pointer fills bytes 8 to 15, which assumes 8-byte pointers.
    // The 8 by 6 source shows up at offsets 24 and 28.
    EXPECT_EQ(U32(taskBytes, 0), 1080u);
    EXPECT_EQ(U32(taskBytes, 4), 4096u);
    void *window;
    std::memcpy(&window, &taskBytes[8], sizeof window);
    EXPECT_EQ(window, &host);
    EXPECT_EQ(U32(taskBytes, 16), 0u);
    EXPECT_EQ(U32(taskBytes, 20), 8u);
    EXPECT_EQ(U32(taskBytes, 24), 8u);
    EXPECT_EQ(U32(taskBytes, 28), 6u);
    RgbPalette fixed;
    uint32_t bits;
    GetFixedPalette(fixed, &bits, 6);
    // 256 entries of 3 bytes make 768, so the palette ends at 32 + 768 = 800, exactly where the
    // next field starts.
    EXPECT_EQ(std::memcmp(&taskBytes[32], fixed, 768), 0);
    EXPECT_EQ(U32(taskBytes, 800), 0u);
    EXPECT_EQ(U32(taskBytes, 804), 3u);
    // The tail of 1080 - 808 = 272 bytes must reach the host as zeros, not as leftover stack or
    // heap contents.
    EXPECT_TRUE(AllZero(taskBytes, 808, 1080));

    ASSERT_EQ(imageBytes.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // Bytes 8 to 15 are left out of the comparison. Offset 32 holds the delays 10, 20 and 30
        // set by Source, and offset 36 counts the frames from 0.
        const std::vector<uint8_t> &r = imageBytes[i];
        EXPECT_EQ(U32(r, 0), 112u);
        EXPECT_EQ(U32(r, 4), 4096u);
        EXPECT_TRUE(AllZero(r, 16, 32));
        EXPECT_EQ(U32(r, 32), 10 * (i + 1)) << "the frame's delay";
        EXPECT_EQ(U32(r, 36), i);
        EXPECT_EQ((int32_t)U32(r, 40), -1);
        EXPECT_TRUE(AllZero(r, 44, 112));
    }
    // Red and the stripes reduced to the fixed palette's own entries.
    const RgbTriple red = FrameTableEntry(0, FramePixel(0, 3, 3));
    // The pixel is looked up through the frame's own table, so the test does not depend on which
    // index red received.
    EXPECT_EQ(red.red, 255);
    EXPECT_EQ(red.green + red.blue, 0);
}

TEST_F(RunBuildTest, TestSendsCreateTestTaskAndBuildCreateTask) {
    Source({kRed});
    for (int32_t mode : {BuildModeTest, BuildModeBuild}) {
        // Without the reset, createdBy would still hold the code from the previous mode.
        ResetTaskRecorder(&recorder);
        ASSERT_EQ(Run(mode), 1);
        EXPECT_EQ(recorder.createdBy, mode == BuildModeTest ? (uint32_t)CreateTestTask : (uint32_t)CreateTask);
    }
}

TEST_F(RunBuildTest, OneFrameWithSupercompressAsksForAllColoursAndSkipsTheStage) {
    // 256 colours fit a 256-colour request exactly; 255 would have been merged by the tree.
    Source({[](int32_t x, int32_t y) { return Distinct(y * 16 + x); }}, 16, 16);
    // With a single frame there is nothing to compare against, so no entry is set aside for
    // transparency and the palette may use all 256.
    options.customPalette = 1;
    options.supercompress = 1;
    ASSERT_EQ(Run(), 1);
    EXPECT_FALSE(SawStatus("Supercompressing"));
    EXPECT_TRUE(SawStatus("Quantizing"));
    EXPECT_EQ(recorder.frames[0].transparentIndex, -1);
    int found = 0;
    // The inner loop stops at the first match, so a colour counts once even if the table holds it
    // twice. All 256 entries are taken, so white has to replace one: Distinct(255) is RGB(249,
    // 248, 255), just 6, 7 and 0 away from white. That leaves 256 - 1 = 255.
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t e = 0; e < 256; ++e)
            if (SameColour(recorder.palette[e], Distinct(i))) {
                ++found;
                break;
            }
    EXPECT_EQ(found, 255) << "every colour but the one nearest white, which became white";
}

TEST_F(RunBuildTest, TrueColourTurnsSupercompressionOff) {
    Source({kRed, kRed});
    // True colour wins over both options set below it. Two frames are used because a single one
    // would skip supercompression anyway.
    options.trueColour = 1;
    options.customPalette = 1;
    options.supercompress = 1;
    ASSERT_EQ(Run(), 1);
    EXPECT_FALSE(SawStatus("Supercompressing"));
    EXPECT_FALSE(SawStatus("Quantizing"));
    for (const RecordedFrame &frame : recorder.frames) {
        EXPECT_EQ(frame.transparentIndex, -1);
        const void *p = GlobalLock(frame.image);
        EXPECT_EQ(DibHeader(p)->biBitCount, 24);
        GlobalUnlock(frame.image);
    }
    EXPECT_EQ(FramePixel(1, 2, 2), (int32_t)RGB(255, 0, 0));
}

TEST_F(RunBuildTest, TwoHundredColoursGainWhiteLast) {
    // 20 by 10 pixels show each of the 200 colours exactly once.
    const auto colours200 = [](int32_t x, int32_t y) { return Distinct((y * 20 + x) % 200); };
    for (uint32_t supercompress : {0u, 1u}) {
        SCOPED_TRACE(supercompress);
        // Source overwrites the global without freeing it, so the animation of the previous round
        // has to go first.
        if (SourceAnimation) GlobalFree(SourceAnimation);
        Source({colours200, colours200}, 20, 10);
        ResetTaskRecorder(&recorder);
        options.customPalette = 1;
        options.supercompress = supercompress;
        ASSERT_EQ(Run(), 1);
        EXPECT_EQ(recorder.bits, 8u);
        // The 200 colours take entries 0 to 199 in order of rising grey level, and the added white
        // follows at 200.
        EXPECT_TRUE(SameColour(recorder.palette[200], 0xFFFFFF)) << "white sorts last";
        for (int32_t e = 1; e < 200; ++e)
            EXPECT_LE(GreyLevel(recorder.palette[e - 1].red, recorder.palette[e - 1].green, recorder.palette[e - 1].blue),
                      GreyLevel(recorder.palette[e].red, recorder.palette[e].green, recorder.palette[e].blue));
        // Supercompression adds a second white at 201. Its index marks transparent pixels, while
        // entry 200 stays an ordinary white for the picture itself.
        if (supercompress) {
            EXPECT_TRUE(SameColour(recorder.palette[201], 0xFFFFFF));
            for (const RecordedFrame &frame : recorder.frames) EXPECT_EQ(frame.transparentIndex, 201);
            EXPECT_TRUE(SameColour(FrameTableEntry(1, 201), 0xFFFFFF));
            // The second frame equals the first: every pixel is transparent.
            for (int32_t y = 0; y < 10; ++y)
                for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(FramePixel(1, x, y), 201);
        } else {
            EXPECT_TRUE(SameColour(recorder.palette[201], 0)) << "C = 201: nothing beyond it";
            EXPECT_EQ(recorder.frames[0].transparentIndex, -1);
        }
    }
}

TEST_F(RunBuildTest, TwoHundredFiftyFiveColoursGiveTheEntryNearestWhite) {
    // 256 pixels modulo 255 give 255 colours; the last pixel repeats colour 0.
    Source({[](int32_t x, int32_t y) { return Distinct((y * 16 + x) % 255); }}, 16, 16);
    options.customPalette = 1;
    ASSERT_EQ(Run(), 1);
    int whites = 0;
    // Exactly one white among the 255 entries shows that white replaced a colour instead of being
    // appended, as happens with 200 colours.
    for (int32_t e = 0; e < 255; ++e) whites += SameColour(recorder.palette[e], 0xFFFFFF);
    EXPECT_EQ(whites, 1);
    EXPECT_TRUE(SameColour(recorder.palette[255], 0)) << "C stays 255";
    EXPECT_EQ(recorder.bits, 8u);
}

TEST_F(RunBuildTest, MatchOriginalWithoutSourcePaletteBuildsAnAdaptivePalette) {
    Source({kStripes, kRed});
    options.palette = FixedPaletteMatchOriginal;
    // The option for a custom palette is off, so it is the missing source palette alone that leads
    // to quantizing.
    options.customPalette = 0;
    ASSERT_EQ(Run(), 1);
    EXPECT_TRUE(SawStatus("Quantizing"));
    // Green, blue and red plus the added white make 4 entries, with white last at index 3.
    EXPECT_EQ(recorder.bits, BitsForColourCount(4)) << "three colours and white";
    EXPECT_TRUE(SameColour(recorder.palette[3], 0xFFFFFF));
}

TEST_F(RunBuildTest, MatchOriginalTakesTheSourcePalette) {
    std::vector<RgbTriple> palette;
    for (int i = 0; i < 20; ++i) palette.push_back({(uint8_t)(i * 10), (uint8_t)(255 - i), 7});
    Source({kStripes}, 8, 6, palette);
    options.palette = FixedPaletteMatchOriginal;
    ASSERT_EQ(Run(), 1);
    EXPECT_FALSE(SawStatus("Quantizing"));
    EXPECT_EQ(recorder.bits, BitsForColourCount(20));
    // 20 entries of 3 bytes are 60: the source palette arrives in its own order, with no white
    // added, and the entry after it stays black.
    EXPECT_EQ(std::memcmp(recorder.palette, palette.data(), 60), 0);
    EXPECT_TRUE(SameColour(recorder.palette[20], 0));
}

TEST_F(RunBuildTest, MatchOriginalReadsAtMost256SourceColours) {
    // A header that counts 300 colours: the 256 read make an 8-bit palette.
    std::vector<RgbTriple> palette(256, RgbTriple{9, 9, 9});
    // Only the last entry is red, so a red pixel with index 255 proves that the 256th colour was
    // read.
    palette[255] = {255, 0, 0};
    Source({kRed}, 8, 6, palette);
    uint8_t *p = static_cast<uint8_t *>(GlobalLock(SourceAnimation));
    const uint16_t counted = 300;
    // Overwrites the 16-bit colour count inside the finished object. The object was created with
    // 256 colours, so a build that believed the 300 would read 44 entries too many.
    std::memcpy(p + 36, &counted, 2);
    GlobalUnlock(SourceAnimation);
    options.palette = FixedPaletteMatchOriginal;
    ASSERT_EQ(Run(), 1) << (messages.empty() ? std::string() : messages[0]);
    EXPECT_EQ(recorder.bits, 8u);
    EXPECT_EQ(FramePixel(0, 1, 1), 255);
}

TEST_F(RunBuildTest, SixteenSourceColoursWithoutBlackKeepDarkPixelsOnTheirNearestEntry) {
    // Sixteen light greys: no entry of the 4-bit table is black, so a black pixel belongs on
    // the darkest of them (entry 0, grey 40), never on an entry beyond the table.
    std::vector<RgbTriple> palette;
    for (int i = 0; i < 16; ++i) palette.push_back({(uint8_t)(40 + 10 * i), (uint8_t)(40 + 10 * i), (uint8_t)(40 + 10 * i)});
    // The loop gave entry 0 grey 40 and entry 15 grey 190. These two lines put white at 0 and grey
    // 40 at 15, so black must map to the last index that 4 bits can hold.
    palette[0] = {255, 255, 255};
    palette[15] = {40, 40, 40};
    Source({[](int32_t x, int32_t) { return x < 4 ? RGB(0, 0, 0) : RGB(255, 255, 255); }}, 8, 6, palette);
    options.palette = FixedPaletteMatchOriginal;
    // Both ways of reducing the colours must give the same answer for these pixels.
    for (uint32_t dither : {0u, 1u}) {
        SCOPED_TRACE(dither);
        ResetTaskRecorder(&recorder);
        options.dither = dither;
        ASSERT_EQ(Run(), 1);
        EXPECT_EQ(recorder.bits, 4u);
        EXPECT_EQ(FramePixel(0, 0, 0), 15) << "the darkest grey, not white";
        EXPECT_EQ(FramePixel(0, 6, 3), 0);
    }
}

TEST_F(RunBuildTest, SupercompressionMarksPixelsUnchangedSinceTheRunningPicture) {
    // Frame 0: white at (0, 0) and red elsewhere. Frame 1 changes (1, 0) to blue. Frame 2
    // puts red back at (1, 0): it differs from the running picture, so it stays.
    Source({[](int32_t x, int32_t y) { return x == 0 && y == 0 ? RGB(255, 255, 255) : RGB(255, 0, 0); },
            [](int32_t x, int32_t y) { return x == 1 && y == 0 ? RGB(0, 0, 255) : RGB(255, 0, 0); },
            [](int32_t, int32_t) { return RGB(255, 0, 0); }},
           4, 4);
    options.customPalette = 1;
    options.supercompress = 1;
    ASSERT_EQ(Run(), 1);
    EXPECT_TRUE(SawStatus("Supercompressing"));
    // The palette holds two whites, so this index, not the colour, tells a transparent pixel from
    // a white one.
    const int32_t x = recorder.frames[0].transparentIndex;
    ASSERT_GE(x, 0);
    EXPECT_TRUE(SameColour(FrameTableEntry(0, x), 0xFFFFFF));
    EXPECT_EQ(FramePixel(0, 0, 0), x) << "the key colour moves to X in the first frame";
    EXPECT_NE(FramePixel(0, 1, 0), x);
    // Frame 1 paints red over the white of frame 0. Marking it transparent would leave the white
    // showing.
    EXPECT_NE(FramePixel(1, 0, 0), x) << "red differs from the white it replaces";
    EXPECT_NE(FramePixel(1, 1, 0), x);
    EXPECT_EQ(FramePixel(1, 2, 2), x);
    EXPECT_NE(FramePixel(2, 1, 0), x);
    EXPECT_EQ(FramePixel(2, 0, 0), x) << "unchanged since frame 1 set it";
    // In frame 1 this pixel was itself stored as transparent. It matches here because the
    // comparison uses the picture built up so far, in which it is still red, not the stored
    // indices of frame 1.
    EXPECT_EQ(FramePixel(2, 3, 3), x);
}

TEST_F(RunBuildTest, LargerFrameBeyondTheFirstBecomesTransparent) {
    // The common size of 0 by 0 is never used, as both frames bring their own. The build takes 6
    // by 5 although the first frame is 4 by 4.
    Source({kRed, kStripes}, 0, 0, {}, {{4, 4}, {6, 5}});
    options.customPalette = 1;
    options.supercompress = 1;
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(recorder.width, 6u);
    EXPECT_EQ(recorder.height, 5u);
    const int32_t x = recorder.frames[1].transparentIndex;
    // Both (5, 0) and (0, 4) lie outside the first frame's 4 by 4 area and become transparent,
    // whatever the stripes hold there. (1, 1) lies inside and turns from red to blue, so it is
    // kept.
    EXPECT_EQ(FramePixel(1, 5, 0), x);
    EXPECT_EQ(FramePixel(1, 0, 4), x);
    EXPECT_NE(FramePixel(1, 1, 1), x);
}

TEST_F(RunBuildTest, SupercompressWithAFixedPaletteHandsOverCompleteFrames) {
    Source({kRed, kRed});
    // customPalette stays 0, so the fixed palette is used and the request for supercompression has
    // no effect, even with two equal frames.
    options.supercompress = 1;
    ASSERT_EQ(Run(), 1);
    EXPECT_FALSE(SawStatus("Supercompressing"));
    for (const RecordedFrame &frame : recorder.frames) EXPECT_EQ(frame.transparentIndex, -1);
    EXPECT_EQ(FramePixel(1, 1, 1), FramePixel(0, 1, 1));
}

TEST_F(RunBuildTest, FailuresReportTheirMessageAndEndTheTaskAsTheHostExpects) {
    Source({kRed, kRed, kRed});
    recorder.failCode = CreateTask;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(messages, std::vector<std::string>{BuildTaskErrorText});
    // A task that was never created must not be ended, so CreateTask stays the last call. The
    // cursor is still switched back.
    EXPECT_EQ(Codes().back(), (uint32_t)CreateTask);
    EXPECT_EQ(cursor, (std::vector<int32_t>{1, 0}));

    ResetTaskRecorder(&recorder);
    recorder.failCode = 0;
    // The position counts from 0: the first image is accepted and the second refused, which leaves
    // one recorded frame. The task already exists by then, so it is closed with EndTask and result
    // 0.
    recorder.failAddImageAt = 1;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(messages, std::vector<std::string>{BuildAddImageErrorText});
    EXPECT_EQ(Codes().back(), (uint32_t)EndTask);
    EXPECT_EQ(recorder.calls.back().a, 0);
    EXPECT_EQ(recorder.frames.size(), 1u);

    ResetTaskRecorder(&recorder);
    recorder.failAddImageAt = -1;
    options.effect = nullptr;
    EXPECT_EQ(Run(), 0) << "no effect selected: no frames";
    EXPECT_EQ(numbers, std::vector<int32_t>{BuildMemoryError});
    EXPECT_EQ(messages, std::vector<std::string>{BuildNoEffectText}) << "our hosts name the reason";
    EXPECT_EQ(recorder.createdBy, 0u);
}

// The plug-in window shows its memory error for an empty source; our hosts, the reason.
TEST_F(RunBuildTest, EmptySourceIsAMemoryErrorNamedForOurHosts) {
    // Creating an animation without frames succeeds, as Source asserts; it is RunBuild that
    // refuses it, before any task is created.
    Source({});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(numbers, std::vector<int32_t>{BuildMemoryError});
    EXPECT_EQ(messages, std::vector<std::string>{BuildNoFramesText});
    EXPECT_EQ(recorder.createdBy, 0u);
}

// A build hook that stops for the reason the test sets.
Result failedBuildReason = Result::Ok;
// Does no work and leaves the request alone, so the returned reason is the one thing RunBuild can
// go by.
Result FailingBuild(const EffectEntry *, BuildRequest *, const int32_t *) { return failedBuildReason; }
const EffectEntry kFailing = {"Failing", 0, 0, 0, nullptr, 0, nullptr, FailingBuild, nullptr};

// The effect's own reason reaches the message: the memory text only when memory ran out.
TEST_F(RunBuildTest, AFailedEffectBuildNamesItsReason) {
    options.effect = &kFailing;
    const struct {
        Result reason;
        const char *text;
    } cases[] = {{Result::OutOfMemory, BuildMemoryErrorText},
                 {Result::BadInput, ResultText(Result::BadInput)},
                 {Result::Cancelled, ResultText(Result::Cancelled)}};
    for (const auto &c : cases) {
        Source({kRed});
        failedBuildReason = c.reason;
        EXPECT_EQ(Run(), 0);
        // The number is the same for all three reasons; the text is what tells them apart.
        EXPECT_EQ(numbers, std::vector<int32_t>{BuildMemoryError}) << c.text;
        EXPECT_EQ(messages, std::vector<std::string>{c.text});
        EXPECT_EQ(recorder.createdBy, 0u) << c.text;
        GlobalFree(SourceAnimation);
        // Cleared so that TearDown does not free the last animation a second time.
        SourceAnimation = nullptr;
        ResetTaskRecorder(&recorder);
    }
}

TEST_F(RunBuildTest, AllocationFailureSweepOverAWholeBuild) {
    Source({kStripes, kRed, [](int32_t x, int32_t y) { return Distinct(x * 3 + y); }});
    // These options bring quantizing, supercompression and dithering into the build, so their
    // allocations are part of the sweep too.
    options.customPalette = 1;
    options.supercompress = 1;
    options.dither = 1;
    AllocationFailureSweep(
        [&] {
            ResetTaskRecorder(&recorder);
            const bool ok = Run() == 1;
            const bool wasComplete = TaskRecorderComplete(&recorder);
            // Saved before the reset below, which releases the recorder's frames so that they do
            // not outlast the run.
            lastFrames = recorder.frames.size();
            lastEnd = recorder.ended ? recorder.endResult : -1;
            lastCreated = recorder.createdBy;
            ResetTaskRecorder(&recorder);
            return ok && wasComplete;
        },
        [&](int n, bool ok) {
            SCOPED_TRACE(n);
            // Failures the build tolerates: a frame that does not load (the build goes on
            // with the frames it has) or the key index of the first frame (it stays as reduced).
            if (ok) {
                EXPECT_LE(lastFrames, 3u);
                return;
            }
            // A failed run reports once, never twice and never silently.
            ASSERT_EQ(messages.size(), 1u);
            if (messages[0] == BuildAddImageErrorText) {  // the host's copy failed
                EXPECT_EQ(lastEnd, 0);
                return;
            }
            EXPECT_EQ(messages[0], BuildMemoryErrorText);
            EXPECT_EQ(numbers[0], BuildMemoryError);
            // Holds as long as RunBuild makes its own allocations before it creates the task. An
            // allocation moved behind CreateTask would leave the host with an open task.
            EXPECT_EQ(lastCreated, 0u) << "no task after a memory error";
        });
}

}  // namespace
