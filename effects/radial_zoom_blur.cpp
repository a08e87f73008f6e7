// Radial Blur and Zoom Blur: averages of point samples along circles and lines about the centre.
#include "effects/radial_zoom_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/effect_framework.h"
#include "effects/param_declarations.h"

namespace {

// Blurs a picture by averaging point samples, along an arc through each pixel for the radial
// effect and along the line to the centre for the zoom. Each Apply function unpacks the settings
// array and calls its kernel, which works inside FilterInto on a source and a target image. The
// radial kernel builds sine and cosine tables, copies the source into the target, and then both
// reads and writes that target. The zoom kernel samples only the source, so its pixel order does
// not matter.
const double kPi = 3.14159265358979323846;

// The radius is half the frame's diagonal and the angle is in radians. The sample count is the
// length of the angle tables; a single pixel may use fewer entries.
struct RadialGeometry {
    double cx, cy, radius, angle;
    int32_t samples;
};

RadialGeometry RadialBlurGeometry(int32_t width, int32_t height, int32_t angle) {
    RadialGeometry g;
    g.cx = width * 0.5;
    g.cy = height * 0.5;
    g.radius = std::sqrt(g.cx * g.cx + g.cy * g.cy);
    g.angle = angle * kPi / 180;
    // For 640 x 480 at 5 degrees the radius is 400, so 4 * 0.0873 * 20 + 2 = 8.98 gives 8 samples.
    // Angle 0 gives 2.
    g.samples = (int32_t)(4 * g.angle * std::sqrt(g.radius) + 2);
    return g;
}

// Reads the result it writes: pixels above and to the left are already blurred.
template <class Pixels>
void RadialBlurPixels(const Pixels &result, const RadialGeometry &g, const double *cosines, const double *sines,
                      COLORREF background) {
    const int32_t n = g.samples;
    WriteEachPixel(result, [&](int32_t y) {
        // y is captured by value because this lambda is returned and runs after the outer call has
        // ended, when a reference to y would dangle.
        return [&, y](int32_t x) {
            const double dx = x - g.cx, dy = y - g.cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            int32_t stride = 1;
            if (d != 0) {
                // Arcs nearer the centre are shorter and skip table entries. With radius 400 and n
                // = 8, a pixel 100 away uses k = 0 and 4; one at distance 400 uses all eight.
                stride = (int32_t)(g.radius / d);
                if (stride == 0) stride = 1;
                // At this cap k takes 0 and n - 1, the two ends of the arc. n must be at least 2,
                // or the stride would be 0 and the loop below would not end.
                if (stride >= n) stride = n - 1;
            }
            uint32_t red = 0, green = 0, blue = 0, count = 0;
            for (int32_t k = 0; k < n; k += stride) {
                const int32_t xs = (int32_t)(cosines[k] * dx + g.cx - sines[k] * dy + 0.5);
                const int32_t ys = (int32_t)(sines[k] * dx + g.cy + cosines[k] * dy + 0.5);
                const uint32_t sample = result.Inside(xs, ys) ? (uint32_t)result.Get(xs, ys) : background;
                red += sample & 0xFF;
                green += sample >> 8 & 0xFF;
                blue += sample >> 16 & 0xFF;
                ++count;
            }
            return (uint32_t)RGB(red / count, green / count, blue / count);
        };
    });
}

// Sample i (i >= 1) of Zoom Blur along one axis, or -1 outside the frame.
inline int32_t ZoomSample(int32_t coordinate, int32_t centre, double scale, int32_t size) {
    // The cast truncates: with centre 320 and scale 0.904, column 620 gives 300 * 0.904 + 320 =
    // 591.2, so 591.
    const int32_t s = (int32_t)((double)(float)(coordinate - centre) * scale + centre);
    return s >= 0 && s < size ? s : -1;
}

// The count must not be zero; both callers deal with that case themselves.
inline uint32_t ZoomAverage(int32_t red, int32_t green, int32_t blue, int32_t count) {
    auto limit = [count](int32_t sum) { return (uint32_t)std::min(255, std::max(0, sum / count)); };
    return RGB(limit(red), limit(green), limit(blue));
}

void ZoomBlurReference(const DibCallPixels &from, const DibCallPixels &to, float step, int32_t cycles) {
    const int32_t cx = from.width / 2, cy = from.height / 2;
    for (int32_t y = 0; y < from.height; ++y)
        for (int32_t x = 0; x < from.width; ++x) {
            int32_t red = 0, green = 0, blue = 0, count = 0;
            for (int32_t i = 0; i < cycles; ++i) {
                int32_t xs = x, ys = y;
                if (i > 0) {
                    const float f = (float)i * step;
                    const double scale = 1 - (double)f / 100;
                    xs = ZoomSample(x, cx, scale, from.width);
                    ys = ZoomSample(y, cy, scale, from.height);
                    // Large settings push the scale below zero, so samples cross the centre and
                    // leave on the far side. Later ones lie farther out still, so the loop can
                    // stop.
                    if (xs < 0 || ys < 0) break;
                }
                const uint32_t sample = (uint32_t)from.Get(xs, ys);
                red += sample & 0xFF;
                green += sample >> 8 & 0xFF;
                blue += sample >> 16 & 0xFF;
                ++count;
            }
            // The count is zero only when cycles is below 1, since sample 0 is the pixel itself.
            to.Set(x, y, count ? ZoomAverage(red, green, blue, count) : (uint32_t)from.Get(x, y));
        }
}

// Sample columns depend only on x and i, sample rows only on y and i: tables of both.
bool ZoomBlurFast(const Row24Pixels &from, const Row24Pixels &to, float step, int32_t cycles) {
    const int32_t width = from.width, height = from.height, cx = width / 2, cy = height / 2;
    // With no cycles the averaging loop would divide by a zero count, so the picture bytes are
    // copied instead.
    if (cycles < 1) {
        for (int32_t y = 0; y < height; ++y) std::memcpy(to.At(0, y), from.At(0, y), 3 * (size_t)width);
        return true;
    }
    WorkBlock tables((SIZE_T)cycles * ((SIZE_T)width + height) * sizeof(int32_t));
    if (!tables.data()) return false;
    int32_t *columns = static_cast<int32_t *>(tables.data());  // [i][x]
    int32_t *rows = columns + (size_t)cycles * width;          // [i][y]
    for (int32_t i = 0; i < cycles; ++i) {
        // The product is formed in float and widened afterwards, as in ZoomBlurReference. Other
        // rounding here could move a truncated position and make the two forms differ.
        const double scale = 1 - (double)((float)i * step) / 100;
        for (int32_t x = 0; x < width; ++x) columns[(size_t)i * width + x] = i ? ZoomSample(x, cx, scale, width) : x;
        for (int32_t y = 0; y < height; ++y) rows[(size_t)i * height + y] = i ? ZoomSample(y, cy, scale, height) : y;
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *out = to.At(0, y);
        for (int32_t x = 0; x < width; ++x, out += 3) {
            int32_t red = 0, green = 0, blue = 0, count = 0;
            for (int32_t i = 0; i < cycles; ++i) {
                const int32_t xs = columns[(size_t)i * width + x], ys = rows[(size_t)i * height + y];
                if (xs < 0 || ys < 0) break;
                const uint8_t *sample = from.At(xs, ys);
                blue += sample[0];
                green += sample[1];
                red += sample[2];
                ++count;
            }
            WriteColour24(out, ZoomAverage(red, green, blue, count));
        }
    }
    return true;
}

HGLOBAL ApplyRadialBlur(HGLOBAL source, const int32_t *values) { return RadialBlurKernel(source, values[0]); }

HGLOBAL ApplyZoomBlur(HGLOBAL source, const int32_t *values) {
    // Values in declaration order: Cycles, Displacement; the kernel takes displacement first.
    return ZoomBlurKernel(source, values[1], values[0]);
}

}  // namespace

int32_t RadialBlurSamples(int32_t width, int32_t height, int32_t angle) {
    return RadialBlurGeometry(width, height, angle).samples;
}

HGLOBAL RadialBlurKernel(HGLOBAL image, int32_t angle) {
    return RadialBlurWithBackground(image, angle, EffectBackgroundColor());
}

HGLOBAL RadialBlurWithBackground(HGLOBAL image, int32_t angle, COLORREF background, KernelForm form) {
    return FilterInto(image, [&](void *source, void *target) {
        const BITMAPINFOHEADER *header = DibHeader(source);
        const RadialGeometry g = RadialBlurGeometry(header->biWidth, header->biHeight, angle);
        const int32_t n = g.samples;
        // This protects the division by n - 1 below and the stride in RadialBlurPixels.
        if (n < 2) return false;
        WorkBlock tables(2 * (SIZE_T)n * sizeof(double));
        if (!tables.data()) return false;
        double *cosines = static_cast<double *>(tables.data()), *sines = cosines + n;
        const double step = g.angle / (n - 1);
        for (int32_t k = 0; k < n; ++k) {
            // The angles are centred on zero: 5 degrees with 8 samples runs from -2.5 to 2.5 in
            // steps of 0.714.
            const double theta = k * step - (n - 1) * step * 0.5;
            cosines[k] = std::cos(theta);
            sines[k] = std::sin(theta);
        }
        const bool rows = UseRows(form, source);
        // The target must hold the whole source before the blur starts, because samples below or
        // to the right of the current pixel are read from it before they are written.
        if (rows)
            std::memcpy(DibPixels(target), DibPixels(source), DibPixelBytes(source));
        else
            CopyDibPixels(target, source, header->biWidth, header->biHeight);
        return WithPixels(rows, [&](auto tag) {
            RadialBlurPixels(typename decltype(tag)::Pixels(target), g, cosines, sines, background);
            return true;
        });
    });
}

HGLOBAL ZoomBlurKernel(HGLOBAL image, int32_t displacement, int32_t cycles, KernelForm form) {
    // The step is the percentage by which each cycle shrinks the distance to the centre: 240 gives
    // 2.4, so sample 4 lies at 90.4% of it.
    const float step = (float)((float)displacement / 100.0);
    return FilterInto(image, [&](void *source, void *target) {
        if (UseRows(form, source))
            return ZoomBlurFast(Row24Pixels(source), Row24Pixels(target), step, cycles);
        ZoomBlurReference(DibCallPixels(source), DibCallPixels(target), step, cycles);
        return true;
    });
}

// Settings of "Radial Blur", in settings-file order.
#define RADIAL_BLUR_PARAMS(PARAM)                                    \
    PARAM(Style003Angle, ScrollBar(0, "Angle", "Angle:", 1, 45, 5))
DECLARE_EFFECT_PARAMS(kRadialBlurParams, 118, RADIAL_BLUR_PARAMS);

const EffectEntry RadialBlurEffect = DeclaredEffect("Radial Blur", 3, kRadialBlurParams, ApplyRadialBlur);

// Settings of "Zoom Blur", in settings-file order.
#define ZOOM_BLUR_PARAMS(PARAM)                                                           \
    PARAM(Style007Cycles, ScrollBar(1, "Cycles", "Cycles:", 4, 40, 8))                    \
    PARAM(Style007Displacement, ScrollBar(0, "Displacement", "Radius:", 100, 1000, 240))
// The order of these settings fixes the indices read in ApplyZoomBlur; swapping them would
// exchange cycles and displacement.
DECLARE_EFFECT_PARAMS(kZoomBlurParams, 133, ZOOM_BLUR_PARAMS);

const EffectEntry ZoomBlurEffect = DeclaredEffect("Zoom Blur", 7, kZoomBlurParams, ApplyZoomBlur);
