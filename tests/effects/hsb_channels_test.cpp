/*
 * Checks an effect that can invert a picture, exchange its channels and then turn its hue and
 * scale its saturation and brightness, each step behind its own flag. Single pixels with worked
 * results fix the arithmetic for both kernel forms, and larger pictures then compare the forms
 * with each other. The remaining tests cover truncation at neutral settings, the plain copy when
 * no flag is set, the order of the entry's values and failed allocations.
 */
#include "effects/hsb_channels.h"

#include "effects/effect.h"
#include "tests/effects/effect_test_support.h"

namespace {

class HsbChannels : public LeakCheck {};

struct HsbCase {
    const char *what;
    uint32_t colour;
    // Hue is a turn measured from 180, so 180 leaves it alone and 0 or 360 turn it by half a
    // circle. Saturation and brightness are percentages with 100 as neutral.
    int32_t hue, saturation, brightness;
    bool hsb;
    // With input 10, 20, 30 each output value tells which channel it came from. Options 0 to 2
    // exchange two channels: red and blue, red and green, green and blue. Options 3 to 6 copy one
    // channel over another, so one input value is lost: 3 and 4 drop blue, 5 and 6 drop red.
    int32_t option;
    bool channels, invert;
    uint32_t expected;
};

TEST_F(HsbChannels, SinglePixels) {
    // The brightness cap acts on the largest channel before the others are rebuilt, so the colour
    // keeps its proportions: 200 doubled is held at 255, and 100 becomes 255 * 100 / 200 = 127,
    // where clipping each channel by itself would give 200. In the wrapping case the hue of 62, 3,
    // 2 is 60 * (3 - 2) / 60 = 1 degree and the setting 179 turns it by -1, right onto the seam
    // between 360 and 0.
    const HsbCase cases[] = {
        {"saturation 0 gives the largest channel", RGB(10, 200, 30), 180, 0, 100, true, 0, false, false, RGB(200, 200, 200)},
        {"brightness 200 doubles", RGB(100, 50, 25), 180, 100, 200, true, 0, false, false, RGB(200, 100, 50)},
        {"brightness 200 caps at 255", RGB(200, 100, 50), 180, 100, 200, true, 0, false, false, RGB(255, 127, 63)},
        {"hue 0 turns red to cyan", RGB(255, 0, 0), 0, 100, 100, true, 0, false, false, RGB(0, 255, 255)},
        {"hue 360 turns blue to yellow", RGB(0, 0, 255), 360, 100, 100, true, 0, false, false, RGB(255, 255, 0)},
        {"black stays black", RGB(0, 0, 0), 90, 200, 100, true, 0, false, false, RGB(0, 0, 0)},
        {"a hue rounding to 360 wraps to 0", RGB(62, 3, 2), 179, 100, 100, true, 0, false, false, RGB(62, 1, 1)},
        {"invert, swap, then HSB", RGB(255, 0, 0), 180, 100, 100, true, 0, true, true, RGB(255, 255, 0)},
        {"option 0", RGB(10, 20, 30), 180, 100, 100, false, 0, true, false, RGB(30, 20, 10)},
        {"option 1", RGB(10, 20, 30), 180, 100, 100, false, 1, true, false, RGB(20, 10, 30)},
        {"option 2", RGB(10, 20, 30), 180, 100, 100, false, 2, true, false, RGB(10, 30, 20)},
        {"option 3", RGB(10, 20, 30), 180, 100, 100, false, 3, true, false, RGB(20, 10, 10)},
        {"option 4", RGB(10, 20, 30), 180, 100, 100, false, 4, true, false, RGB(10, 20, 20)},
        {"option 5", RGB(10, 20, 30), 180, 100, 100, false, 5, true, false, RGB(30, 30, 20)},
        {"option 6", RGB(10, 20, 30), 180, 100, 100, false, 6, true, false, RGB(20, 20, 30)},
        {"no selection acts as option 0", RGB(10, 20, 30), 180, 100, 100, false, -1, true, false, RGB(30, 20, 10)},
        {"an option above 6 acts as option 0", RGB(10, 20, 30), 180, 100, 100, false, 7, true, false, RGB(30, 20, 10)},
        {"channels flag clear ignores the option", RGB(10, 20, 30), 180, 100, 100, false, 3, false, false, RGB(10, 20, 30)},
        {"invert alone", RGB(10, 20, 30), 180, 100, 100, false, 0, false, true, RGB(245, 235, 225)},
    };
    for (const HsbCase &c : cases) {
        HGLOBAL source = SolidDib24(1, 1, c.colour);
        // Both forms read the same source block, so a form that wrote into its input would spoil
        // the other's result.
        for (KernelForm form : {KernelForm::Fast, KernelForm::Plain}) {
            HGLOBAL result = HsbChannelsKernel(source, c.hue, c.saturation, c.brightness, c.hsb, c.option, c.channels,
                                               c.invert, form);
            ASSERT_NE(result, nullptr) << c.what;
            EXPECT_EQ((uint32_t)PixelAt(result, 0, 0), c.expected) << c.what;
            GlobalFree(result);
        }
        GlobalFree(source);
    }
}

TEST_F(HsbChannels, NeutralSettingsNeverRaiseAChannelAndKeepGreys) {
    HGLOBAL source = MakeDib24(64, 64, [](int32_t x, int32_t y) {
        const uint32_t r = (uint32_t)(x * 4), g = (uint32_t)(y * 4), b = (uint32_t)((x * 7 + y * 13) % 256);
        // Each ninth diagonal is grey, which gives the stricter check below some pixels to work
        // on.
        return (x + y) % 9 == 0 ? RGB(r, r, r) : RGB(r, g, b);
    });
    HGLOBAL result = HsbChannelsKernel(source, 180, 100, 100, true, 0, false, false);
    ASSERT_NE(result, nullptr);
    int32_t lowered = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const uint32_t before = (uint32_t)PixelAt(source, x, y), after = (uint32_t)PixelAt(result, x, y);
            EXPECT_TRUE(EqualOrOneLower(before, after)) << x << "," << y;
            lowered += after != before;
            // A grey has saturation 0, so its three channels equal the brightness and no fraction
            // arises that could be cut off.
            if (GetRValue(before) == GetGValue(before) && GetGValue(before) == GetBValue(before)) {
                EXPECT_EQ(after, before) << "grey at " << x << "," << y;
            }
        }
    EXPECT_GT(lowered, 0) << "truncation lowers some channels";
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(HsbChannels, AllFlagsClearGiveAnUnchangedCopy) {
    HGLOBAL source = MakeRandomDib24(13, 7, 5);
    // The values are far from neutral on purpose: only the cleared flags can keep the picture as
    // it was.
    HGLOBAL result = HsbChannelsKernel(source, 30, 10, 190, false, 2, false, false);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result, source);
    EXPECT_TRUE(BlocksEqual(result, source));
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(HsbChannels, FormsAgree) {
    // The last row clears the HSB flag while saturation and brightness are 0, so a form that
    // applied them anyway would turn the picture black.
    const struct {
        int32_t hue, saturation, brightness;
        bool hsb;
        int32_t option;
        bool channels, invert;
    } settings[] = {{180, 100, 100, true, 0, false, false}, {0, 200, 50, true, 3, true, true},
                    {359, 37, 200, true, 6, true, false}, {90, 0, 0, false, 5, true, true}};
    for (const auto &s : settings)
        ExpectFormsAgree([&](HGLOBAL source, KernelForm form) {
            return HsbChannelsKernel(source, s.hue, s.saturation, s.brightness, s.hsb, s.option, s.channels, s.invert,
                                     form);
        });
}

// Frames repeating a few thousand colours: remembered results must serve every repeat and
// colours sharing a remembered place must not take each other's results.
TEST_F(HsbChannels, FormsAgreeWhereColoursRepeat) {
    // The frame has 160 * 120 = 19200 pixels, so even 9000 colours come back about twice on
    // average, while 3 colours repeat almost at once.
    for (const uint32_t colours : {3u, 700u, 9000u}) {
        SCOPED_TRACE(colours);
        HGLOBAL source = MakeDib24(160, 120, [colours](int32_t x, int32_t y) {
            // The unsigned product wraps, and its upper 24 bits become the colour, so neighbouring
            // numbers land far apart: 0 gives black and 1 gives 0x9E3779.
            const uint32_t k = ((uint32_t)(x * 131 + y * 17) % colours) * 2654435761u;
            return k >> 8 & 0xFFFFFFu;
        });
        HGLOBAL fast = AdjustHsb(source, 250, 140, 90, KernelForm::Fast);
        HGLOBAL reference = AdjustHsb(source, 250, 140, 90, KernelForm::Plain);
        ASSERT_NE(fast, nullptr);
        ASSERT_NE(reference, nullptr);
        EXPECT_TRUE(BlocksEqual(fast, reference));
        GlobalFree(fast);
        GlobalFree(reference);
        GlobalFree(source);
    }
}

// The entry has to bring option 9 down to 6 itself, because the kernel treats anything above 6 as
// option 0 and would exchange red and blue instead.
TEST_F(HsbChannels, EntryPassesValuesInKernelOrderAndLowersTheOption) {
    // Declaration order: Bri, ChannelsEnable, ChannelsOption, HSBEnable, Hue, InvertColors, Sat.
    ExpectEntryCallsKernel(
        HsbChannelsEffect, {150, 1, 9, 1, 100, 1, 50},
        [](HGLOBAL s) { return HsbChannelsKernel(s, 100, 50, 150, true, 6, true, true); },
        [](HGLOBAL s) { return HsbChannelsKernel(s, 100, 50, 150, true, 5, true, true); });
    // The two kernels compared here differ only by the one level that neutral HSB settings cut
    // from some channels, so the source must contain colours that lose it.
    ExpectEntryCallsKernel(HsbChannelsEffect, {100, 0, -1, 1, 180, 0, 100},
                           [](HGLOBAL s) { return HsbChannelsKernel(s, 180, 100, 100, true, 0, false, false); },
                           [](HGLOBAL s) { return HsbChannelsKernel(s, 180, 100, 100, false, 0, false, false); });
}

TEST_F(HsbChannels, AllocationFailureReturnsNull) {
    ExpectAllocationFailuresReturnNull(
        [](HGLOBAL source, KernelForm form) { return HsbChannelsKernel(source, 10, 150, 80, true, 2, true, true, form); });
}

}  // namespace
