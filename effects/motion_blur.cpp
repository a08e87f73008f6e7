// Motion Blur: a half-Gaussian weighted mean along a line in a chosen direction.
#include "effects/motion_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/effect_framework.h"
#include "effects/param_declarations.h"

namespace {

// Blurs by replacing each pixel with a weighted sum of n taps along a line.
// MotionBlurWithBackground gets the weights and tap offsets once per run, then MotionBlurReference
// or MotionBlurFast applies them to every pixel, reading the source and writing a separate result
// so that no tap sees a blurred pixel. Both add the taps in the same order in double precision and
// truncate at the end, which keeps their bytes equal.
const double kPi = 3.14159265358979323846;

void MotionBlurReference(const DibCallPixels &from, const DibCallPixels &to, int32_t n, const double *weights,
                         const int32_t *columns, const int32_t *rows, COLORREF background) {
    WriteEachPixel(to, [&](int32_t y) {
        return [&, y](int32_t x) {
            double red = 0, green = 0, blue = 0;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t value = from.Get(x + columns[i], y - rows[i]);  // -1 outside
                // Taps outside count with their full weight in the background colour, so no sum
                // needs rescaling at the border.
                const uint32_t tap = value == -1 ? background : (uint32_t)value;
                red += (double)(tap & 0xFF) * weights[i];
                green += (double)(tap >> 8 & 0xFF) * weights[i];
                blue += (double)(tap >> 16 & 0xFF) * weights[i];
            }
            return (uint32_t)RGB((int32_t)red, (int32_t)green, (int32_t)blue);
        };
    });
}

// Tables of every product channel x weight (the same doubles the plain sums add) and, away
// from the border, taps addressed by fixed steps through the stored rows.
bool MotionBlurFast(const Row24Pixels &from, const Row24Pixels &to, int32_t n, const double *weights,
                    const int32_t *columns, const int32_t *rows, COLORREF background) {
    // Per tap 256 doubles and one step: radius 300 gives 601 taps and 601 * 2056 = 1235656 bytes.
    WorkBlock work((SIZE_T)n * (256 * sizeof(double) + sizeof(int64_t)));
    if (!work.data()) return false;
    double *products = static_cast<double *>(work.data());  // [tap][channel value]
    int64_t *steps = reinterpret_cast<int64_t *>(products + (size_t)n * 256);
    int32_t left = 0, right = 0, below = 0, above = 0;
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t c = 0; c < 256; ++c) products[(size_t)i * 256 + c] = (double)c * weights[i];
        // With a stride of 2400, a tap 2 columns right and 2 rows up lies 4806 bytes further on.
        steps[i] = (int64_t)rows[i] * from.stride + 3 * (int64_t)columns[i];  // row y - rows[i] is stored higher
        left = std::min(left, columns[i]), right = std::max(right, columns[i]);
        below = std::min(below, rows[i]), above = std::max(above, rows[i]);
    }
    // Kept in the stored blue, green, red order so that the sums below read it like any other tap.
    uint8_t fallback[3];
    WriteColour24(fallback, background);
    WriteEachPixel(to, [&](int32_t y) {
        // The extreme offsets bound the whole line, so one test per row and one per column clear
        // all taps of a pixel. With offsets reaching 7 right and 7 up, only rows 0 to 6 and the
        // last 7 columns need the test per tap.
        const bool rowInside = y - above >= 0 && y - below < from.height;
        return [&, y, rowInside](int32_t x) {
            const uint8_t *centre = from.At(x, y);
            const bool inside = rowInside && x + left >= 0 && x + right < from.width;
            double red = 0, green = 0, blue = 0;
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t *tap = inside ? centre + steps[i]
                                   : from.Inside(x + columns[i], y - rows[i]) ? from.At(x + columns[i], y - rows[i])
                                                                              : fallback;
                const double *share = products + (size_t)i * 256;
                red += share[tap[2]];
                green += share[tap[1]];
                blue += share[tap[0]];
            }
            return (uint32_t)RGB((int32_t)red, (int32_t)green, (int32_t)blue);
        };
    });
    return true;
}

HGLOBAL ApplyMotionBlur(HGLOBAL source, const int32_t *values) {
    // Values in declaration order: Angle, Depth, Radius; the kernel takes depth, radius, angle.
    return MotionBlurKernel(source, values[1], values[2], values[0]);
}

}  // namespace

int32_t MotionBlurWeights(int32_t n, double sigma, HGLOBAL *weights) {
    if (n < 1) n = 3;
    // GHND memory starts zeroed, which the += below relies on.
    LockedBlock block = LockedBlock::Fresh(GlobalAlloc(GHND, (SIZE_T)n * sizeof(double)));
    double *w = block.as<double>();
    *weights = nullptr;
    if (!w) return 0;
    // Three samples of the bell per tap, at thirds of a tap.
    for (int32_t k = 0; k < 3 * n; ++k) w[k / 3] += std::exp(-(double)(k * k) / (18 * (sigma * sigma)));
    double total = 0;
    for (int32_t i = 0; i < n; ++i) total += w[i];
    for (int32_t i = 0; i < n; ++i) w[i] /= total;
    *weights = block.Keep();
    return n;
}

void MotionBlurOffsets(int32_t n, int32_t angle, int32_t *columns, int32_t *rows) {
    const double theta = angle * kPi / 180;
    // Sine gives the column and cosine the row because the angle runs clockwise from up. For n =
    // 11 at 45 degrees both are 7.78, truncated to 7, and the line follows that whole-number
    // vector.
    const int32_t x = (int32_t)(n * std::sin(theta)), y = (int32_t)(n * std::cos(theta));
    const double h = std::sqrt((double)(x * x + y * y));
    // Each tap goes one pixel length further and is truncated, so neighbours can coincide: for the
    // vector (7, 7), taps 0 to 4 get columns 0, 0, 1, 2, 2.
    for (int32_t i = 0; i < n; ++i) {
        // A single tap can have x = y = 0; it is the pixel itself.
        columns[i] = h == 0 ? 0 : (int32_t)((double)(i * x) / h);
        rows[i] = h == 0 ? 0 : (int32_t)((double)(i * y) / h);
    }
}

HGLOBAL MotionBlurKernel(HGLOBAL image, int32_t depth, int32_t radius, int32_t angle) {
    return MotionBlurWithBackground(image, depth, radius, angle, EffectBackgroundColor());
}

HGLOBAL MotionBlurWithBackground(HGLOBAL image, int32_t depth, int32_t radius, int32_t angle, COLORREF background,
                                 KernelForm form) {
    return FilterInto(image, [&](void *source, void *target) {
        std::memcpy(DibPixels(target), DibPixels(source), DibPixelBytes(source));
        HGLOBAL weightBlock;
        // depth is the sigma of the bell; radius only sets the tap count, 5 giving 11 taps, all on
        // one side of the pixel.
        const int32_t n = MotionBlurWeights(2 * radius + 1, depth, &weightBlock);
        if (!n) return false;
        const WorkBlock offsets(2 * (SIZE_T)n * sizeof(int32_t));
        // Takes ownership before the check below, so the weights are freed even when the offsets
        // could not be allocated.
        const LockedBlock weightGuard = LockedBlock::Fresh(weightBlock);
        const double *weights = weightGuard.as<const double>();
        if (!offsets || !weights) return false;
        int32_t *columns = offsets.as<int32_t>(), *rows = columns + n;
        MotionBlurOffsets(n, angle, columns, rows);
        if (UseRows(form, source))
            return MotionBlurFast(Row24Pixels(source), Row24Pixels(target), n, weights, columns, rows, background);
        MotionBlurReference(DibCallPixels(source), DibCallPixels(target), n, weights, columns, rows, background);
        return true;
    });
}

// Settings of "Motion Blur", in settings-file order.
#define MOTION_BLUR_PARAMS(PARAM)                                        \
    PARAM(Style014Angle, ScrollBar(2, "Angle", "Angle:", 0, 359, 45))    \
    PARAM(Style014Depth, ScrollBar(0, "Depth", "Depth:", 5, 50, 25))     \
    PARAM(Style014Radius, ScrollBar(1, "Radius", "Radius:", 5, 300, 5))
// The number that opens each ScrollBar runs in another order than the PARAM lines; ApplyMotionBlur
// goes by the lines, with Angle at index 0.
DECLARE_EFFECT_PARAMS(kMotionBlurParams, 184, MOTION_BLUR_PARAMS);

const EffectEntry MotionBlurEffect = DeclaredEffect("Motion Blur", 14, kMotionBlurParams, ApplyMotionBlur);
