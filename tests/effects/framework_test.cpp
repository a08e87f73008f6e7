#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "host/animation.h"
#include "formats/animation_writer.h"
#include "image/dib.h"
#include "tests/support/test_support.h"
#include "tests/settings/settings_test_support.h"

namespace {

// A kernel that inverts the image and fails on the frames whose first pixel is pure blue,
// recording the values it was given.
std::vector<std::vector<int32_t>> kernelCalls;
// A COLORREF is laid out as 0x00BBGGRR, so the blue byte is the high one of the three.
const COLORREF kFailingColour = 0xFF0000;

HGLOBAL InvertingKernel(HGLOBAL source, const int32_t *values) {
    // Recorded before the colour check, so that a call which then fails still counts. Two values
    // are read, so callers must pass an array of at least two.
    kernelCalls.push_back({values[0], values[1]});
    const void *pixels = GlobalLock(source);
    int32_t first = GetDibPixel(pixels, 0, 0);
    GlobalUnlock(source);
    if ((COLORREF)first == kFailingColour) return nullptr;
    // The inversion runs in a copy, which leaves the source frame as it was. The mask clears the
    // top byte that the complement sets: 0x102030 becomes 0xEFDFCF.
    HGLOBAL result = DuplicateBlock(source);
    if (!result) return nullptr;
    void *out = GlobalLock(result);
    const BITMAPINFOHEADER *header = DibHeader(out);
    for (int32_t y = 0; y < header->biHeight; y++)
        for (int32_t x = 0; x < header->biWidth; x++) SetDibPixel(out, x, y, ~(uint32_t)GetDibPixel(out, x, y) & 0xFFFFFF);
    GlobalUnlock(result);
    return result;
}

// Tests that need a missing kernel or a build hook change one member of a copy, so this entry
// stays the same for the others.
const EffectEntry kInvertEntry = {"Invert", 99, 0, 0, nullptr, 0, InvertingKernel, nullptr, nullptr};

std::vector<std::pair<int64_t, int64_t>> progressCalls;

intptr_t RecordingHost(TaskRecord *, uint32_t code, int64_t a, void *b) {
    // The total travels in the pointer argument as a plain number, so it is converted back and
    // never dereferenced.
    if (code == Progress) progressCalls.push_back({a, (int64_t)(intptr_t)b});
    return 1;
}

class FrameworkTest : public LeakCheck {
protected:
    void SetUp() override {
        LeakCheck::SetUp();
        // The logs are globals and outlive a test, so entries from an earlier one would break the
        // exact comparisons below.
        kernelCalls.clear();
        progressCalls.clear();
        host_.HostCallback = RecordingHost;
    }
    void TearDown() override {
        // Freed before the base TearDown runs, and reset so that the next test starts without a
        // source, which some of them rely on.
        if (SourceAnimation) GlobalFree(SourceAnimation);
        SourceAnimation = nullptr;
        LeakCheck::TearDown();
    }
    // A source animation of frames of one colour each.
    void LoadSource(const std::vector<COLORREF> &colours, const AnimationHeaderSource &header = {}) {
        std::vector<AnimationFrameSource> frames;
        for (COLORREF colour : colours) frames.push_back({MakeDib24(3, 2, [colour](int32_t, int32_t) { return colour; }), 0, 0, 0, 0});
        // Overwrites the global without freeing what it held, so a test that loads twice must call
        // GlobalFree on SourceAnimation in between. The frame images are released straight
        // afterwards, so the animation must not depend on their handles.
        SourceAnimation = CreateAnimationObject(&header, frames.data(), (int32_t)frames.size());
        for (auto &frame : frames) GlobalFree(frame.image);
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_NE(SourceAnimation, nullptr);
    }
    HostRecord host_ = {};
    // Tests overwrite the variables behind the settings. As a member, this is constructed before
    // SetUp and destroyed after TearDown, so its lifetime spans all those writes.
    SettingsSnapshot settings_;
};

TEST_F(FrameworkTest, ParamValuesComeFromTheVariablesAsTheControlsWouldShowThem) {
    // Each row stores one raw value and names the parameter to look at by its index. Scroll bars
    // clamp to their range (5000 becomes 2880, 2 becomes 4), a check box is on only for exactly 1,
    // and a list position outside 0 to 6 becomes -1 instead of being clamped.
    struct Case {
        const EffectEntry *entry;
        uint32_t *variable;
        uint32_t stored;
        int32_t index;
        int32_t expected;
    } cases[] = {
        {&SwirlEffect, SwirlEffect.params[0].variable, 1485, 0, 1485},
        {&SwirlEffect, SwirlEffect.params[0].variable, 5000, 0, 2880},          // above the range
        {&SwirlEffect, SwirlEffect.params[0].variable, (uint32_t)-1, 0, 0},     // read as a signed position
        {&EmbossEffect, EmbossEffect.params[1].variable, 2, 1, 4},             // below "4,45,5"
        {&HsbChannelsEffect, HsbChannelsEffect.params[1].variable, 1, 1, 1},   // check box
        {&HsbChannelsEffect, HsbChannelsEffect.params[1].variable, 2, 1, 0},   // checked only by 1
        {&HsbChannelsEffect, HsbChannelsEffect.params[2].variable, 6, 2, 6},   // list of 7 items
        {&HsbChannelsEffect, HsbChannelsEffect.params[2].variable, 7, 2, -1},
        {&HsbChannelsEffect, HsbChannelsEffect.params[2].variable, (uint32_t)-1, 2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.entry->name) + " " + std::to_string(c.stored));
        *c.variable = c.stored;
        int32_t values[MaxEffectParams];
        // The call fills in the values of all the entry's parameters and returns how many there
        // are; only the one at the row's index is compared.
        ASSERT_EQ(EffectParamValues(c.entry, values), c.entry->paramCount);
        EXPECT_EQ(values[c.index], c.expected);
    }
    int32_t values[MaxEffectParams];
    EXPECT_EQ(EffectParamValues(&BumpEffect, values), 0);
}

TEST_F(FrameworkTest, ScrollTemplatesAndListTexts) {
    struct Template {
        const char *text;
        int32_t parsed, minimum, maximum, defaultValue;
    } templates[] = {
        {"4,45,5", 1, 4, 45, 5}, {"0,2880,45", 1, 0, 2880, 45}, {"-5, 5,0", 1, -5, 5, 0},
        {"4,45", 0, 0, 0, 0},    {"", 0, 0, 0, 0},               {"a,b,c", 0, 0, 0, 0},
        {"4;45;5", 0, 0, 0, 0},  {nullptr, 0, 0, 0, 0},
    };
    for (const Template &t : templates) {
        SCOPED_TRACE(t.text ? t.text : "(null)");
        int32_t minimum = 0, maximum = 0, defaultValue = 0;
        ASSERT_EQ(ParseScrollTemplate(t.text, &minimum, &maximum, &defaultValue), t.parsed);
        // The three numbers are compared only when the template parses; for the others just the
        // return value of 0 matters.
        if (t.parsed) {
            EXPECT_EQ(std::vector<int32_t>({minimum, maximum, defaultValue}),
                      std::vector<int32_t>({t.minimum, t.maximum, t.defaultValue}));
        }
    }
    // A bar whose range cannot be read takes 0..100.
    EffectParam broken = {"X", ParamScrollBar, 900, nullptr, "oops", "X:", 0, 0};
    EXPECT_EQ(EffectParamValue(&broken, 150), 100);
    EXPECT_EQ(EffectParamValue(&broken, (uint32_t)-3), 0);

    // Empty items are not counted, so "a;b;;c" has 3. A run of 600 characters without a separator
    // counts as 3 items, while one of 260 still counts as a single item.
    std::string longItem(600, 'x');
    struct List {
        std::string text;
        int32_t items;
    } lists[] = {{"a;b;;c", 3}, {";;a;", 1}, {"", 0}, {longItem, 3}, {longItem.substr(0, 260) + ";b", 2}};
    for (const List &l : lists) EXPECT_EQ(CountListItems(l.text.c_str()), l.items) << l.text.substr(0, 20);
    EXPECT_EQ(CountListItems(HsbChannelsEffect.params[2].templateText), 7);
}

TEST_F(FrameworkTest, PreviewFiltersTheFirstFrameOrLeavesItUnfiltered) {
    PreviewRequest request = {};
    int32_t values[2] = {11, 22};
    // Without a source the preview still returns 1, so a caller has to look at request.image to
    // learn whether there is a picture.
    EXPECT_EQ(EffectPreview(&kInvertEntry, &request, values), 1);
    EXPECT_EQ(request.image, nullptr) << "no source, no preview";
    EXPECT_TRUE(kernelCalls.empty());

    LoadSource({0x102030, kFailingColour});
    EXPECT_EQ(EffectPreview(&kInvertEntry, &request, values), 1);
    ASSERT_NE(request.image, nullptr);
    EXPECT_EQ(PixelAt(request.image, 2, 1), 0xEFDFCF);
    // Exactly one call shows that the second frame was not filtered for the preview, and that the
    // values arrive unchanged.
    EXPECT_EQ(kernelCalls, (std::vector<std::vector<int32_t>>{{11, 22}}));
    GlobalFree(request.image);

    GlobalFree(SourceAnimation);
    LoadSource({kFailingColour});
    request.image = nullptr;
    EffectPreview(&kInvertEntry, &request, values);
    ASSERT_NE(request.image, nullptr);
    EXPECT_EQ((COLORREF)PixelAt(request.image, 0, 0), kFailingColour) << "a failing kernel leaves the frame";
    GlobalFree(request.image);

    // Without a kernel the preview still hands out an image, the first frame as it is, just as
    // when the kernel fails.
    EffectEntry withoutKernel = kInvertEntry;
    withoutKernel.apply = nullptr;
    request.image = nullptr;
    EffectPreview(&withoutKernel, &request, values);
    ASSERT_NE(request.image, nullptr);
    EXPECT_EQ((COLORREF)PixelAt(request.image, 0, 0), kFailingColour);
    GlobalFree(request.image);
}

TEST_F(FrameworkTest, BuildFiltersEveryFrameKeepsFailuresAndReportsProgress) {
    LoadSource({0x000000, kFailingColour, 0x101010});
    FrameList frames = {};
    BuildRequest request = {nullptr, &frames, &host_};
    int32_t values[2] = {5, 6};
    EXPECT_TRUE(EffectBuild(&kInvertEntry, &request, values) == Result::Ok);
    ASSERT_EQ(frames.count, 3);
    std::vector<COLORREF> expected = {0xFFFFFF, kFailingColour, 0xEFEFEF};
    for (int32_t i = 0; i < 3; i++) {
        FrameRecord record;
        ASSERT_EQ(ReadFrameRecord(&frames, i, &record), 1);
        EXPECT_EQ((COLORREF)PixelAt(record.image, 1, 1), expected[i]) << "frame " << i;
    }
    // Progress gives the zero-based frame index and the frame total, and the frame whose kernel
    // fails is reported like the others.
    EXPECT_EQ(progressCalls, (std::vector<std::pair<int64_t, int64_t>>{{0, 3}, {1, 3}, {2, 3}}));
    // Three equal entries, because the failing frame is recorded as well. As they are identical,
    // this says nothing about the order of the frames.
    EXPECT_EQ(kernelCalls, (std::vector<std::vector<int32_t>>(3, {5, 6})));
    FreeFrameList(&frames);
}

TEST_F(FrameworkTest, BuildWithoutFramesOrKernel) {
    LoadSource({});
    FrameList frames = {};
    BuildRequest request = {nullptr, &frames, &host_};
    int32_t values[2] = {};
    EXPECT_TRUE(EffectBuild(&kInvertEntry, &request, values) == Result::Ok);
    // An animation without frames is a successful build with an empty list and no progress report.
    EXPECT_EQ(frames.count, 0);
    EXPECT_TRUE(progressCalls.empty());

    GlobalFree(SourceAnimation);
    LoadSource({0x123456, 0x654321});
    EffectEntry withoutKernel = kInvertEntry;
    withoutKernel.apply = nullptr;
    // A missing kernel does not shorten the build: both frames reach the list unfiltered and both
    // are reported.
    EXPECT_TRUE(EffectBuild(&withoutKernel, &request, values) == Result::Ok);
    ASSERT_EQ(frames.count, 2);
    FrameRecord record;
    ASSERT_EQ(ReadFrameRecord(&frames, 1, &record), 1);
    EXPECT_EQ(PixelAt(record.image, 0, 0), 0x654321);
    EXPECT_EQ(progressCalls.size(), 2u);
    FreeFrameList(&frames);
}

int32_t hookCalls;
// Its result is one the standard build never gives, to show the hook's own reason comes back.
Result CountingBuildHook(const EffectEntry *entry, BuildRequest *request, const int32_t *values) {
    hookCalls++;
    // Success of the standard build is turned into Cancelled and failure into Ok, so the test sees
    // Cancelled only if the inner build worked and the hook's result was passed on. Calling
    // EffectBuild here instead would enter the hook again.
    return EffectStandardBuild(entry, request, values) ? Result::Cancelled : Result::Ok;
}

TEST_F(FrameworkTest, BuildHookRunsInPlaceOfTheStandardBuild) {
    LoadSource({0x111111});
    EffectEntry hooked = kInvertEntry;
    hooked.build = CountingBuildHook;
    FrameList frames = {};
    BuildRequest request = {nullptr, &frames, &host_};
    int32_t values[2] = {};
    hookCalls = 0;
    EXPECT_TRUE(EffectBuild(&hooked, &request, values) == Result::Cancelled);
    EXPECT_EQ(hookCalls, 1);
    // One frame, not two: the list was filled by the hook's own call and the standard build did
    // not run a second time.
    EXPECT_EQ(frames.count, 1);
    FreeFrameList(&frames);
}

TEST_F(FrameworkTest, BuildLeavesNothingBehindWhenAllocationsFail) {
    LoadSource({0x000000, 0x202020, 0x404040});
    int32_t values[2] = {};
    AllocationFailureSweep(
        [&] {
            // Each round gets a new list and frees it whatever the result, so anything still
            // allocated afterwards was left by the build.
            FrameList frames = {};
            BuildRequest request = {nullptr, &frames, &host_};
            const Result result = EffectBuild(&kInvertEntry, &request, values);
            FreeFrameList(&frames);
            return result == Result::Ok;
        },
        [](int, bool succeeded) { EXPECT_TRUE(succeeded) << "a build reports success even with frames left unfiltered"; });
}

TEST_F(FrameworkTest, BackgroundColourFollowsLocalBackgroundThenTheSource) {
    // The local colour wins whenever LocalBackgroundUse is 1, even over a source with its own
    // background. With it off, the source's colour counts only if its header flags one; otherwise
    // the result is 0x7F7F7F.
    LocalBackgroundColor = 0x123456;
    LocalBackgroundUse = 1;
    EXPECT_EQ(EffectBackgroundColor(), 0x123456u);
    LocalBackgroundUse = 0;
    EXPECT_EQ(EffectBackgroundColor(), 0x7F7F7Fu) << "no source";
    LoadSource({0x000000});
    EXPECT_EQ(EffectBackgroundColor(), 0x7F7F7Fu) << "source without background flag";
    GlobalFree(SourceAnimation);
    AnimationHeaderSource header = {};
    header.hasBackground = 1;
    header.background = 0xABCDEF;
    LoadSource({0x000000}, header);
    EXPECT_EQ(EffectBackgroundColor(), 0xABCDEFu);
    LocalBackgroundUse = 1;
    EXPECT_EQ(EffectBackgroundColor(), 0x123456u);
}

}  // namespace
