/*
 * Checks the lens flare in the order it is computed: LensFlareCentre turns percentages into a
 * pixel position and a size unit, LensFlareElements places the parts of the flare from these, and
 * LensFlareKernel adds their light to a frame. The first two are compared with hand-worked
 * numbers, where integer division and truncation toward zero decide the exact result. The kernel
 * is held to properties of added light, and its fast form to the plain one on each vector path.
 */
#include "effects/lens_flare.h"

#include "effects/effect.h"
#include "tests/effects/effect_test_support.h"

namespace {

class LensFlare : public LeakCheck {};

TEST_F(LensFlare, CentreAndSizeUnit) {
    // The unit is the depth taken as a percentage of the frame's width in these rows: 200 x 175 /
    // 100 = 350, and 99 x 300 / 100 = 297.
    const struct {
        int32_t width, height, centerX, centerY, depth;
        FlareCentre expected;
    } cases[] = {
        {200, 100, 50, 50, 175, {100, 50, 350}},
        {200, 100, 1, 50, 175, {2, 50, 350}},      // 100 + (-49 x 200) / 100
        {200, 100, 99, 1, 50, {198, 1, 100}},
        {99, 33, 1, 99, 300, {1, 32, 297}},        // 49 + (-4851 / 100 = -48, toward zero); 16 + 16
    };
    for (const auto &c : cases) {
        const FlareCentre centre = LensFlareCentre(c.width, c.height, c.centerX, c.centerY, c.depth);
        EXPECT_EQ(centre.x, c.expected.x) << c.width << " " << c.centerX;
        EXPECT_EQ(centre.y, c.expected.y) << c.height << " " << c.centerY;
        EXPECT_EQ(centre.unit, c.expected.unit);
    }
}

TEST_F(LensFlare, ElementsOfACentredFlareAllLieOnTheMiddle) {
    FlareElement elements[FlareElementCount];
    LensFlareElements(200, 100, LensFlareCentre(200, 100, 50, 50, 175), elements);
    // The elements are spread along the line from the flare's centre through the middle of the
    // frame. With the centre at 50 percent both ways that line has no length, so they all land on
    // one point.
    for (const FlareElement &e : elements) {
        EXPECT_EQ(e.x, 100);
        EXPECT_EQ(e.y, 50);
    }
    EXPECT_FLOAT_EQ(elements[0].size, (float)(0.0375 * 350));
    EXPECT_FLOAT_EQ(elements[16].size, (float)(0.5 * 350));  // reflection 11
    EXPECT_EQ(elements[2].factor[0], 1.0f);                  // inner disc 255, 38, 43
    // Colours are held as fractions of 255 per channel, so 255 becomes exactly 1.
    EXPECT_EQ(elements[2].factor[1], 38.0f / 255);
}

TEST_F(LensFlare, ReflectionPositionsTruncateTowardZero) {
    FlareElement elements[FlareElementCount];
    // fx = 198: W/2 - fx = -98.
    LensFlareElements(200, 100, LensFlareCentre(200, 100, 99, 50, 175), elements);
    const struct {
        int32_t reflection, x;
    } cases[] = {
        {0, 34},    // 100 + 0.6699 x -98 = 34.35
        {2, 101},   // 100 + 1.0976
        {10, 246},  // 100 + 146.608
        {13, 2},    // (100 - 198) + 100, in integers
        {15, -28},  // 100 - 128.282: toward zero, not -29
    };
    for (const auto &c : cases) {
        // Five elements come before the reflections in the array, so reflection 0 is element 5.
        // The height percentage is 50, so there is no vertical offset and y stays at 50.
        EXPECT_EQ(elements[5 + c.reflection].x, c.x) << "reflection " << c.reflection;
        EXPECT_EQ(elements[5 + c.reflection].y, 50);
    }
}

TEST_F(LensFlare, WhiteStaysWhiteAndNoChannelEverDarkens) {
    HGLOBAL white = SolidDib24(60, 40, 0xFFFFFF);
    HGLOBAL result = LensFlareKernel(white, 30, 60, 175);
    // Full channels have no room for more light, so the result must saturate at 255 and not wrap
    // round.
    EXPECT_TRUE(BlocksEqual(result, white));
    GlobalFree(result);
    GlobalFree(white);

    HGLOBAL source = MakeRandomDib24(60, 40, 9);
    result = LensFlareKernel(source, 30, 60, 175);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const uint32_t before = (uint32_t)PixelAt(source, x, y), after = (uint32_t)PixelAt(result, x, y);
            // Takes the three channels one at a time, since comparing whole pixels would let a
            // brighter high byte hide a darker low one.
            for (int32_t shift = 0; shift < 24; shift += 8)
                ASSERT_GE(after >> shift & 0xFF, before >> shift & 0xFF) << x << "," << y;
        }
    GlobalFree(result);
    GlobalFree(source);
}

TEST_F(LensFlare, BlackFrameShowsTheFlareAlone) {
    // Depth 50 on 200 x 100: M = 100, and nothing reaches the corners.
    HGLOBAL black = SolidDib24(200, 100, 0);
    HGLOBAL result = LensFlareKernel(black, 50, 50, 50);
    EXPECT_EQ(PixelAt(result, 0, 0), 0);
    EXPECT_EQ(PixelAt(result, 199, 99), 0);
    // The core alone gives 255 x 239 / 255 at full weight; later elements only add.
    const uint32_t centre = (uint32_t)PixelAt(result, 100, 50);
    // The core's 239 with one level of slack for rounding.
    EXPECT_GE(GetRValue(centre), 238);
    EXPECT_GE(GetGValue(centre), 238);
    EXPECT_GE(GetBValue(centre), 238);
    GlobalFree(result);
    GlobalFree(black);
}

TEST_F(LensFlare, FormsAgree) {
    // Centre x, centre y and depth. Centres at 1 and 99 percent push reflections past the frame's
    // edges, as the positions 246 and -28 above show, so clipping is compared as well.
    const int32_t settings[][3] = {{50, 50, 175}, {1, 99, 300}, {99, 1, 50}, {20, 70, 120}};
    ForEachVectorPath([&](const char *path) {
        SCOPED_TRACE(path);
        for (const auto &s : settings)
            ExpectFormsAgree([&](HGLOBAL source, KernelForm form) { return LensFlareKernel(source, s[0], s[1], s[2], form); },
                             {{1, 1}, {3, 2}, {47, 31}, {80, 120}});
    });
}

TEST_F(LensFlare, EntryPassesCentreAndDepth) {
    // The last call has the two centre values swapped. As 20 and 70 differ, its flare sits
    // elsewhere, which sets the wrong argument order apart from the right one.
    ExpectEntryCallsKernel(LensFlareEffect, {20, 70, 100},  // CenterX, CenterY, Intensity
                           [](HGLOBAL s) { return LensFlareKernel(s, 20, 70, 100); },
                           [](HGLOBAL s) { return LensFlareKernel(s, 70, 20, 100); });
}

TEST_F(LensFlare, AllocationFailureReturnsNull) {
    ExpectAllocationFailuresReturnNull([](HGLOBAL source, KernelForm form) { return LensFlareKernel(source, 50, 50, 175, form); });
}

}  // namespace
