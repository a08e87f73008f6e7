// Lens Flare: a flare of discs, a halo and reflections that lighten the frame toward white.
#include "effects/lens_flare.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/param_declarations.h"

namespace {

// Lightens a copied picture with 24 soft shapes whose sizes, places and colours come from two
// constant tables. LensFlareKernel copies the pixels, turns the settings into a centre and a size
// unit, expands the tables into FlareElement values and hands them to a plain or a row-walking
// mixer. Both mixers take the elements in table order and get their weights from FlareWeight. Each
// mix starts from the truncated result of the one before, so the order of the elements is part of
// the result.
struct ElementRecipe {
    FlareShape shape;
    // A share of the size unit from LensFlareCentre: at unit 400 the halo's 0.084375 gives 33.75
    // pixels.
    double sizeFactor;
    double positionFactor;  // reflections: along the line through the middle; unused by the main elements
    // Strength of the pull toward white per channel, 255 being the full pull; unequal values are
    // what tint an element.
    uint8_t red, green, blue;
};

const ElementRecipe kMainElements[] = {
    {FlareSquaredDisc, 0.0375, 0, 239, 239, 239},     // core
    {FlareSquaredDisc, 0.078125, 0, 245, 245, 245},   // glow
    {FlareSquaredDisc, 0.1796875, 0, 255, 38, 43},    // inner disc
    {FlareLinearDisc, 0.3359375, 0, 69, 59, 64},      // outer disc
    {FlareHalo, 0.084375, 0, 80, 15, 4},              // halo
};

// A positionFactor of 0 is the middle of the frame, -1 the flare centre and 1 its mirror point.
// Entries with equal factors land on the same pixel, which lets FlareFast share their distance.
const ElementRecipe kReflections[] = {
    {FlareSoftDisc, 0.027, 0.6699, 0, 14, 113},   {FlareSoftDisc, 0.01, 0.2692, 90, 181, 142},
    {FlareSoftDisc, 0.005, -0.0112, 56, 140, 106}, {FlareFlatDisc, 0.031, 0.649, 9, 29, 19},
    {FlareFlatDisc, 0.015, 0.4696, 24, 14, 0},    {FlareFlatDisc, 0.037, 0.4087, 24, 14, 0},
    {FlareFlatDisc, 0.022, -0.2003, 42, 19, 0},   {FlareFlatDisc, 0.025, -0.4103, 0, 9, 17},
    {FlareFlatDisc, 0.058, -0.4503, 0, 4, 10},    {FlareFlatDisc, 0.017, -0.5112, 5, 5, 14},
    {FlareFlatDisc, 0.2, -1.496, 9, 4, 0},        {FlareFlatDisc, 0.5, -1.496, 9, 4, 0},
    {FlareRimmedDisc, 0.075, 0.4487, 34, 19, 0},  {FlareRimmedDisc, 0.1, 1, 14, 26, 0},
    {FlareRimmedDisc, 0.039, -1.301, 10, 25, 13}, {FlareThinRing, 0.19, 1.309, 9, 0, 17},
    {FlareThinRing, 0.195, 1.309, 9, 16, 5},      {FlareThinRing, 0.2, 1.309, 17, 4, 0},
    {FlareThinRing, 0.038, -1.301, 17, 4, 0},
};
// LensFlareElements fills the caller's array without a bound of its own, so 5 main elements and 19
// reflections have to add up to the size callers allocate.
static_assert(sizeof kMainElements / sizeof kMainElements[0] + sizeof kReflections / sizeof kReflections[0] ==
                  FlareElementCount,
              "24 flare elements");
// Counts from 0 within kReflections; in the finished element array the same reflection has index
// 18, after the five main elements.
const int32_t kUnitReflection = 13;  // k = 1: placed with integer arithmetic

FlareElement MakeElement(const ElementRecipe &recipe, int32_t unit, int32_t x, int32_t y) {
    FlareElement element;
    element.shape = recipe.shape;
    element.factor[0] = (float)recipe.red / 255;
    element.factor[1] = (float)recipe.green / 255;
    element.factor[2] = (float)recipe.blue / 255;
    element.size = (float)(recipe.sizeFactor * unit);
    element.x = x;
    element.y = y;
    return element;
}

// The element's weight at distance hyp (double) from its position; false where it adds nothing.
inline bool FlareWeight(const FlareElement &element, double hyp, float *weight) {
    const float s = element.size;
    float p;
    switch (element.shape) {
    case FlareSquaredDisc:
    case FlareLinearDisc:
        // Falls from 1 at the centre to 0 at distance s. hyp becomes a float before the
        // subtraction here, while the reflections subtract in double first; moving a cast can
        // change the last bit of a weight and with it a truncated channel.
        p = (s - (float)hyp) / s;
        // Written as a negation so that NaN is refused too: a 1 x 1 frame at depth 50 has unit 0,
        // and its pixel gives 0 / 0.
        if (!(p > 0)) return false;
        *weight = element.shape == FlareSquaredDisc ? p * p : p;
        return true;
    case FlareHalo:
        // Signed distance from the circle of radius s, in units of 7 % of s: with s = 100, a
        // distance of 103.5 gives p = 0.5 and weight 0.5.
        p = (float)((double)((float)hyp - s) / (s * 0.07));
        if (!(std::fabs(p) < 1)) return false;
        *weight = 1 - std::fabs(p);
        return true;
    case FlareSoftDisc:
        p = (float)(s - hyp) / s;
        if (!(p > 0)) return false;
        *weight = p * p;
        return true;
    case FlareFlatDisc:
    case FlareRimmedDisc: {
        const double rim = element.shape == FlareFlatDisc ? 0.15 : 0.12;
        p = (float)((double)(float)(s - hyp) / (s * rim));
        if (!(p > 0)) return false;
        // The flat disc stays at 1 from 0.85 s inward. The rimmed disc peaks at 0.88 s, drops
        // there from 1 to 0.88 and fades to about 0 at the centre, where p is 1 / 0.12.
        if (element.shape == FlareFlatDisc)
            *weight = std::min(p, 1.0f);
        else
            *weight = p <= 1 ? p : (float)(1 - 0.12 * p);
        return true;
    }
    case FlareThinRing:
        p = (float)((double)(float)(hyp - s) / (s * 0.04));
        if (!(std::fabs(p) < 1)) return false;
        *weight = 1 - std::fabs(p);
        return true;
    }
    return false;
}

// One channel moved toward 255 by weight times factor; truncated, low 8 bits kept.
inline uint32_t MixChannel(uint32_t channel, float weight, float factor) {
    // Channel 100, weight 0.5 and factor 239 / 255 give 155 * 0.5 * 0.937 + 100 = 172.6, stored as
    // 172. Weight and factor are at most 1, so the sum does not pass 255 and a white channel stays
    // white.
    const float mixed = (float)(255 - (int32_t)channel) * weight * factor + (float)channel;
    return (uint32_t)(int32_t)mixed & 0xFF;
}

// FlareMix on a pixel value: red from the low byte.
inline uint32_t FlareMix(uint32_t colour, float weight, const float *factor) {
    return MixChannel(colour & 0xFF, weight, factor[0]) | MixChannel(colour >> 8 & 0xFF, weight, factor[1]) << 8 |
           MixChannel(colour >> 16 & 0xFF, weight, factor[2]) << 16;
}

// FlareMix one channel after another.
struct FlareChannels {
    explicit FlareChannels(uint32_t colour) : value(colour) {}
    void Mix(float weight, const float *factor) { value = FlareMix(value, weight, factor); }
    uint32_t Value() const { return value; }
    uint32_t value;
};

#if defined(__SSE2__)
// FlareMix over the three channels at once, held as 32-bit lanes (red first, a fourth lane
// of zero) from one element to the next: lane by lane the same single-precision steps.
struct FlareLanes {
    explicit FlareLanes(uint32_t colour)
        : lanes(_mm_set_epi32(0, (int32_t)(colour >> 16 & 0xFF), (int32_t)(colour >> 8 & 0xFF), (int32_t)(colour & 0xFF))) {}
    void Mix(float weight, const float *factor) {
        const __m128 factors = _mm_set_ps(0, factor[2], factor[1], factor[0]);
        __m128 mixed = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_set1_epi32(255), lanes));
        // Weight first and factor second, as in MixChannel; another grouping could round
        // differently and break the match between the forms.
        mixed = _mm_mul_ps(_mm_mul_ps(mixed, _mm_set1_ps(weight)), factors);
        mixed = _mm_add_ps(mixed, _mm_cvtepi32_ps(lanes));
        // The conversion truncates like the scalar cast, and the mask leaves each lane within 0 to
        // 255 for the next Mix.
        lanes = _mm_and_si128(_mm_cvttps_epi32(mixed), _mm_set1_epi32(0xFF));
    }
    uint32_t Value() const {
        // Narrows 32 to 16 to 8 bits; the lanes are already 0 to 255, so saturation changes
        // nothing. Lanes 10, 20, 30 come out as 0x1E140A.
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(lanes, lanes), lanes);
        return (uint32_t)_mm_cvtsi128_si32(packed) & 0xFFFFFF;
    }
    __m128i lanes;
};
#else
using FlareLanes = FlareChannels;
#endif

inline double Distance(int32_t x, int32_t y, int32_t toX, int32_t toY) {
    // Widened before subtracting, so far-off positions cannot overflow an int32_t.
    const double dx = (double)x - toX, dy = (double)y - toY;
    return std::sqrt(dx * dx + dy * dy);
}

void FlareReference(void *image, const FlareElement *elements) {
    const DibCallPixels pixels(image);
    for (int32_t y = 0; y < pixels.height; ++y)
        for (int32_t x = 0; x < pixels.width; ++x)
            for (int32_t e = 0; e < FlareElementCount; ++e) {
                const FlareElement &element = elements[e];
                float weight;
                if (FlareWeight(element, Distance(x, y, element.x, element.y), &weight))
                    pixels.Set(x, y, FlareMix((uint32_t)pixels.Get(x, y), weight, element.factor));
            }
}

// Beyond this distance an element adds nothing (the thin ring and the halo reach 4 % and 7 %
// past their size); the margin covers rounding.
int64_t ElementReach(const FlareElement &element) {
    // A size of 33.75 gives ceil(37.125) + 2 = 40, while a halo of that size ends near 36.1.
    return (int64_t)std::ceil((double)element.size * 1.1) + 2;
}

template <class Colour>
void FlareFast(void *image, const FlareElement *elements) {
    const Row24Pixels pixels(image);
    int64_t reach[FlareElementCount];
    int32_t group[FlareElementCount];  // the first element at the same position
    for (int32_t e = 0; e < FlareElementCount; ++e) {
        reach[e] = ElementReach(elements[e]);
        // The five main elements all end up in group 0. With the flare at 50, 50 every element
        // sits in the middle, so one distance serves all 24.
        group[e] = e;
        for (int32_t f = 0; f < e; ++f)
            if (elements[f].x == elements[e].x && elements[f].y == elements[e].y) {
                group[e] = f;
                break;
            }
    }
    int32_t active[FlareElementCount], activeCount = 0;
    double groupDistance[FlareElementCount];
    int32_t distanceAt[FlareElementCount];
    WriteEachPixel(pixels, [&](int32_t y) {
        activeCount = 0;
        // The row distance alone is never more than the true distance, so an element dropped here
        // could not have contributed. Indices go in rising, which keeps the mixing order.
        for (int32_t e = 0; e < FlareElementCount; ++e)
            if (std::llabs((int64_t)y - elements[e].y) <= reach[e]) active[activeCount++] = e;
        // x starts again at 0 on each row, so without this reset a distance from the row above
        // could pass for a current one; -1 matches no column.
        std::fill(distanceAt, distanceAt + FlareElementCount, -1);
        return [&, y](int32_t x) {
            Colour colour(ReadColour24(pixels.At(x, y)));
            for (int32_t a = 0; a < activeCount; ++a) {
                const int32_t e = active[a];
                const FlareElement &element = elements[e];
                if (std::llabs((int64_t)x - element.x) > reach[e]) continue;
                const int32_t g = group[e];
                // The slot belongs to the group's first element, but whichever member reaches the
                // pixel first fills it, even when that first element is itself out of reach.
                if (distanceAt[g] != x) {
                    groupDistance[g] = Distance(x, y, element.x, element.y);
                    distanceAt[g] = x;
                }
                float weight;
                if (FlareWeight(element, groupDistance[g], &weight)) colour.Mix(weight, element.factor);
            }
            return colour.Value();
        };
    });
}

HGLOBAL ApplyLensFlare(HGLOBAL source, const int32_t *values) {
    // Values in declaration order: CenterX, CenterY, Intensity (the depth).
    return LensFlareKernel(source, values[0], values[1], values[2]);
}

}  // namespace

FlareCentre LensFlareCentre(int32_t width, int32_t height, int32_t centerX, int32_t centerY, int32_t depth) {
    FlareCentre centre;
    // For 800 x 600 at centerX 25 and depth 175, x is 400 + (-25 * 800) / 100 = 200 and unit is
    // 800 * 175 / 100 = 1400. The products are 64-bit so that large frames do not overflow them.
    centre.x = (int32_t)(width / 2 + ((int64_t)(centerX - 50) * width) / 100);
    centre.y = (int32_t)(height / 2 + ((int64_t)(centerY - 50) * height) / 100);
    centre.unit = (int32_t)(((int64_t)std::max(width, height) * depth) / 100);
    return centre;
}

void LensFlareElements(int32_t width, int32_t height, FlareCentre centre, FlareElement *elements) {
    int32_t count = 0;
    for (const ElementRecipe &recipe : kMainElements)
        elements[count++] = MakeElement(recipe, centre.unit, centre.x, centre.y);
    const int32_t halfW = width / 2, halfH = height / 2;
    // The vector from the flare centre to the middle. With the middle at 400 and the centre at
    // 200, k = -1.496 gives 400 - 299.2, truncated to 100, and k = 1.309 gives 661 on the far
    // side. Positions may lie outside the frame.
    const int32_t towardX = halfW - centre.x, towardY = halfH - centre.y;
    for (int32_t r = 0; r < (int32_t)(sizeof kReflections / sizeof kReflections[0]); ++r) {
        const double k = kReflections[r].positionFactor;
        int32_t x = (int32_t)(halfW + k * towardX), y = (int32_t)(halfH + k * towardY);
        if (r == kUnitReflection) x = towardX + halfW, y = towardY + halfH;
        elements[count++] = MakeElement(kReflections[r], centre.unit, x, y);
    }
}

HGLOBAL LensFlareKernel(HGLOBAL image, int32_t centerX, int32_t centerY, int32_t depth, KernelForm form) {
    return FilterInto(image, [&](void *source, void *target) {
        const BITMAPINFOHEADER *header = DibHeader(source);
        const int32_t width = header->biWidth, height = header->biHeight;
        FlareElement elements[FlareElementCount];
        LensFlareElements(width, height, LensFlareCentre(width, height, centerX, centerY, depth), elements);
        // The mixers work in place on the target, so it has to hold the picture before they start.
        std::memcpy(DibPixels(target), DibPixels(source), DibPixelBytes(source));
        // The target has the source's depth, so testing the source is enough. Avx2 has no variant
        // of its own here and takes the lane version.
        if (UseRows(form, source))
            KernelVectorPath() == VectorPath::Scalar ? FlareFast<FlareChannels>(target, elements)
                                                     : FlareFast<FlareLanes>(target, elements);
        else
            FlareReference(target, elements);
        return true;
    });
}

// Settings of "Lens Flare", in settings-file order.
#define LENS_FLARE_PARAMS(PARAM)                                                 \
    PARAM(Style001CenterX, ScrollBar(0, "CenterX", "Center X:", 1, 99, 50))      \
    PARAM(Style001CenterY, ScrollBar(1, "CenterY", "Center Y:", 1, 99, 50))      \
    PARAM(Style001Intensity, ScrollBar(2, "Intensity", "Depth:", 50, 300, 175))
// ApplyLensFlare picks values by position, so the order of the PARAM lines and its indices have to
// change together.
DECLARE_EFFECT_PARAMS(kLensFlareParams, 106, LENS_FLARE_PARAMS);

const EffectEntry LensFlareEffect = DeclaredEffect("Lens Flare", 1, kLensFlareParams, ApplyLensFlare);
