// Gaussian Blur: separable bell filter with renormalised ends; box filter on narrow frames.
#include "effects/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/param_declarations.h"

namespace {

// One end value: taps first..last meet the pixels, pixel(t) giving the byte under tap t.
template <typename PixelFn>
inline uint8_t RenormalisedValue(const float *taps, int32_t first, int32_t last, PixelFn pixel) {
    // Taps outside the picture are skipped and the sum is divided by the weights that were used,
    // so the ends do not darken. The callers' ranges include the middle tap and one whole side,
    // which keeps the weights above one half and the added 0.5 below 1 after division: 255 with
    // weights 0.6 gives 153.5 / 0.6 = 255.8, still 255.
    float sum = 0, weights = 0;
    for (int32_t t = first; t <= last; ++t) {
        sum += taps[t] * (float)pixel(t);
        weights += taps[t];
    }
    return (uint8_t)(int32_t)(((double)sum + 0.5) / (double)weights);
}

// Used where the whole tap list fits; the taps already sum to 1, so no division is needed.
inline uint8_t RoundedValue(float sum) { return (uint8_t)(int32_t)((double)sum + 0.5); }

// out[k] = the rounded sum of taps[t] * sources[t][k] for k < count, tap by tap in order;
// every lane does the additions of the scalar form in the same order.
void SumTaps(const float *taps, int32_t tapCount, const float *const *sources, int32_t count, uint8_t *out) {
    int32_t k = 0;
#if defined(__SSE2__)
    // The half is added in double, as in RoundedValue, so vector and scalar values round the same
    // way.
    const __m128d half = _mm_set1_pd(0.5);
    for (; k + 16 <= count; k += 16) {
        __m128 a[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (int32_t t = 0; t < tapCount; ++t) {
            const __m128 weight = _mm_set1_ps(taps[t]);
            const float *s = sources[t] + k;
            for (int32_t v = 0; v < 4; ++v) a[v] = _mm_add_ps(a[v], _mm_mul_ps(weight, _mm_loadu_ps(s + 4 * v)));
        }
        __m128i words[4];
        for (int32_t v = 0; v < 4; ++v) {
            const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(a[v]), half));
            // The conversion to double takes just the two low floats, so the upper pair is moved
            // down first.
            const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(a[v], a[v])), half));
            // Each truncation leaves two integers in the low half of its register; this joins them
            // into four in order.
            words[v] = _mm_unpacklo_epi64(low, high);
        }
        // Narrows 32 to 16 to 8 bits with saturation; sums within 0..255 pass through unchanged.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words[0], words[1]), _mm_packs_epi32(words[2], words[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), bytes);
    }
#endif
    // Finishes the last values, at most fifteen after the vector loop.
    for (; k < count; ++k) {
        float sum = 0;
        for (int32_t t = 0; t < tapCount; ++t) sum += taps[t] * sources[t][k];
        out[k] = RoundedValue(sum);
    }
}

// The fast forms of the two passes over 24-bit rows, the same arithmetic as BlurLine.
// line: 3 W floats; ring: count rows of 3 W floats; sources: count pointers.
void BlurRowsFast(const KernelImages &images, const float *taps, int32_t count, float *line, const float **sources) {
    const int32_t w = images.width, h = count / 2, values = 3 * w;
    for (int32_t y = 0; y < images.height; ++y) {
        const uint8_t *from = PictureRow(images.source, y);
        uint8_t *to = PictureRow(images.result, y);
        // The float copy serves the middle of the row; the two ends read the source bytes
        // directly.
        for (int32_t k = 0; k < values; ++k) line[k] = from[k];
        for (int32_t i = 0; i < h; ++i)
            for (int32_t c = 0; c < 3; ++c)
                to[3 * i + c] = RenormalisedValue(taps, h - i, count - 1, [&](int32_t t) { return from[3 * (i - h + t) + c]; });
        // Output index 0 of SumTaps is pixel h, and tap t lies over pixel t there, so each pointer
        // is the line shifted by t pixels. With 5 taps and w = 100, 96 pixels are written from
        // pixel 2 on. An even count equal to w leaves no middle at all.
        for (int32_t t = 0; t < count; ++t) sources[t] = line + 3 * h + 3 * (t - h);
        SumTaps(taps, count, sources, 3 * (w - 2 * h), to + 3 * h);
        // Tap w - i + h - 1 is the one over the last pixel, w - 1; for i = w - 1 it is the middle
        // tap h.
        for (int32_t i = w - h; i < w; ++i)
            for (int32_t c = 0; c < 3; ++c)
                to[3 * i + c] = RenormalisedValue(taps, 0, w - i + h - 1, [&](int32_t t) { return from[3 * (i - h + t) + c]; });
    }
}

// The columns in place: output row y reads row-blurred rows y - h..y + h, so a ring of
// count rows, each taken from the result before it is overwritten, holds all it needs.
void BlurColumnsFast(const KernelImages &images, const float *taps, int32_t count, float *ring, const float **sources) {
    const int32_t height = images.height, h = count / 2, values = 3 * images.width;
    auto slot = [&](int32_t y) { return ring + (size_t)(y % count) * values; };
    int32_t taken = 0;  // rows 0..taken - 1 have been copied into the ring
    auto at = [&](int32_t y, int32_t k) { return slot(y)[k]; };
    for (int32_t y = 0; y < height; ++y) {
        for (; taken < height && taken <= y + h; ++taken) {
            const uint8_t *row = PictureRow(images.result, taken);
            float *into = slot(taken);
            for (int32_t k = 0; k < values; ++k) into[k] = row[k];
        }
        uint8_t *to = PictureRow(images.result, y);
        if (y < h) {
            for (int32_t k = 0; k < values; ++k)
                to[k] = RenormalisedValue(taps, h - y, count - 1, [&](int32_t t) { return at(y - h + t, k); });
        } else if (y >= height - h) {
            for (int32_t k = 0; k < values; ++k)
                to[k] = RenormalisedValue(taps, 0, height - y + h - 1, [&](int32_t t) { return at(y - h + t, k); });
        } else {
            for (int32_t t = 0; t < count; ++t) sources[t] = slot(y - h + t);
            SumTaps(taps, count, sources, values, to);
        }
    }
}

// The passes as written: rows with BlurLine, columns gathered through GetDibPixel and
// scattered through SetDibPixel. The columns are read from the row-blurred result.
void BlurPlain(const KernelImages &images, const float *taps, int32_t count, uint8_t *column, uint8_t *blurred) {
    const int32_t w = images.width, height = images.height;
    // Every row must be blurred before the first column is gathered, because a column takes values
    // from all rows of the result.
    for (int32_t y = 0; y < height; ++y) BlurLine(taps, count, PictureRow(images.source, y), PictureRow(images.result, y), w);
    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = 0; y < height; ++y) {
            const uint32_t c = (uint32_t)GetDibPixel(images.result, x, y);
            column[3 * y] = (uint8_t)c;
            column[3 * y + 1] = (uint8_t)(c >> 8);
            column[3 * y + 2] = (uint8_t)(c >> 16);
        }
        // Needs separate input and output buffers: BlurLine still reads the original neighbours of
        // pixels it has already written.
        BlurLine(taps, count, column, blurred, height);
        for (int32_t y = 0; y < height; ++y)
            SetDibPixel(images.result, x, y,
                        blurred[3 * y] | (uint32_t)blurred[3 * y + 1] << 8 | (uint32_t)blurred[3 * y + 2] << 16);
    }
}

}  // namespace

// Depth 15 gives 1.5, rounded up to 2, hence 5 taps; depth 50 gives 11.
int32_t GaussianTapLength(uint32_t depth) {
    const float tenths = (float)depth / 10.0f;
    const int32_t length = (int32_t)(2.0f * std::ceil(tenths) + 1.0f);
    return length < 1 ? 3 : length;
}

int32_t GaussianTaps(int32_t count, float sigma, float *taps) {
    if (count < 1) count = 3;
    // An even count has no middle tap. BlurLine puts tap count / 2 on the target pixel, so
    // the bell is sampled as for count + 1 taps, centred there, and the last tap dropped.
    const int32_t sampled = count % 2 == 0 ? count + 1 : count;
    for (int32_t i = 0; i < count; ++i) taps[i] = 0;
    // Each tap is the sum of three samples a third of a pixel apart. For sampled = 5, m is 7 and t
    // runs over 15 samples, of which -1, 0 and 1 form the middle tap 2. With count = 4 the loop
    // stops before the fifth tap.
    const int32_t m = (3 * sampled) / 2;
    // This is 2 * (3 * sigma)^2: sigma is in pixels while t counts thirds of a pixel.
    const double spread = 18.0 * (double)sigma * (double)sigma;
    for (int32_t t = -m, c = 0; t <= m && c / 3 < count; ++t, ++c)
        taps[c / 3] = (float)((double)taps[c / 3] + std::exp(-(double)(t * t) / spread));
    // The total covers the kept taps alone, so a list with its last tap dropped is also scaled to
    // 1.
    float total = 0;
    for (int32_t i = 0; i < count; ++i) total += taps[i];
    for (int32_t i = 0; i < count; ++i) taps[i] = taps[i] / total;
    return count;
}

void BlurLine(const float *taps, int32_t count, const uint8_t *source, uint8_t *destination, int32_t length) {
    // With count <= length, 2 * h also fits in length, so the two end loops do not overlap and no
    // tap range reaches past the opposite end.
    if (count > length) return;
    const int32_t h = count / 2;
    for (int32_t c = 0; c < 3; ++c) {
        auto byteAt = [&](int32_t pixel) { return source[3 * pixel + c]; };
        for (int32_t i = 0; i < h; ++i)
            destination[3 * i + c] = RenormalisedValue(taps, h - i, count - 1, [&](int32_t t) { return byteAt(i - h + t); });
        for (int32_t i = h; i < length - h; ++i) {
            float sum = 0;
            for (int32_t t = 0; t < count; ++t) sum += taps[t] * (float)byteAt(i - h + t);
            destination[3 * i + c] = RoundedValue(sum);
        }
        for (int32_t i = length - h; i < length; ++i)
            destination[3 * i + c] = RenormalisedValue(taps, 0, length - i + h - 1, [&](int32_t t) { return byteAt(i - h + t); });
    }
}

// The source is left as it was: the column pass reads the row-blurred picture from the
// result, which holds exactly what copying it back over the source would give.
HGLOBAL SeparableGaussian(HGLOBAL image, uint32_t depth, uint32_t radius, KernelForm form) {
    KernelImages images(image);
    if (!images) return nullptr;
    if (images.bits != 24) return nullptr;
    CopyPixelBytes(&images);
    const int32_t w = images.width, height = images.height;
    const int32_t count = std::min({w, height, GaussianTapLength(depth)});
    const size_t tapSlots = (size_t)std::max(count, 3);
    const WorkBlock tapBlock(tapSlots * sizeof(float));
    // Plain: a column and its blurred copy; fast: the row pass's line and then the column
    // pass's ring of count rows, and the ring's row pointers.
    const bool plain = form == KernelForm::Plain;
    const size_t ringBytes = 3 * (size_t)w * std::max<size_t>((size_t)count, 1) * sizeof(float);
    const WorkBlock firstBlock(plain ? 3 * (size_t)height : ringBytes);
    const WorkBlock secondBlock(plain ? 3 * (size_t)height : tapSlots * sizeof(float *));
    float *taps = tapBlock.as<float>();
    void *first = firstBlock.data(), *second = secondBlock.data();
    if (!taps || !first || !second) return nullptr;
    const int32_t used = GaussianTaps(count, (float)radius / 10.0f, taps);
    if (form == KernelForm::Plain) {
        BlurPlain(images, taps, used, static_cast<uint8_t *>(first), static_cast<uint8_t *>(second));
    } else if (used <= w && used <= height) {
        BlurRowsFast(images, taps, used, static_cast<float *>(first), static_cast<const float **>(second));
        BlurColumnsFast(images, taps, used, static_cast<float *>(first), static_cast<const float **>(second));
    }
    return images.Keep();
}

HGLOBAL BoxBlur(HGLOBAL image, uint32_t depth) {
    const int32_t r = (int32_t)(depth / 6);
    if (r < 1) return nullptr;
    KernelImages images(image, ResultShape::TrueColour);
    if (!images) return nullptr;
    if (images.bits != 24) return nullptr;
    CopyPixelBytes(&images);
    const int32_t w = images.width, height = images.height, window = 2 * r + 1;
    const size_t planeSize = (size_t)w * (size_t)height;
    const WorkBlock averageBlock(256 * (size_t)window * sizeof(int32_t));
    const WorkBlock planeBlock(3 * planeSize);
    int32_t *average = averageBlock.as<int32_t>();
    uint8_t *planes = planeBlock.as<uint8_t>();
    if (!average || !planes) return nullptr;
    for (int32_t s = 0; s < 256 * window; ++s) average[s] = s / window;
    const int32_t stride = DibStride(24, w);
    const uint8_t *from = DibPixels(images.source);
    uint8_t *to = DibPixels(images.result);
    auto plane = [&](int32_t c, int32_t x, int32_t y) -> uint8_t & { return planes[c * planeSize + (size_t)y * w + x]; };
    for (int32_t y = 0; y < height && w > 0; ++y) {
        const uint8_t *row = from + (size_t)y * stride;
        for (int32_t c = 0; c < 3; ++c) {
            int32_t sum = 0;
            for (int32_t i = -r; i <= r; ++i) sum += row[3 * std::clamp(i, 0, w - 1) + c];
            for (int32_t x = 0; x < w; ++x) {
                plane(c, x, y) = (uint8_t)average[sum];
                sum += row[3 * std::min(x + r + 1, w - 1) + c] - row[3 * std::max(x - r, 0) + c];
            }
        }
    }
    for (int32_t x = 0; x < w && height > 0; ++x)
        for (int32_t c = 0; c < 3; ++c) {
            int32_t sum = 0;
            for (int32_t i = -r; i <= r; ++i) sum += plane(c, x, std::clamp(i, 0, height - 1));
            for (int32_t y = 0; y < height; ++y) {
                to[(size_t)y * stride + 3 * x + c] = (uint8_t)average[sum];
                sum += plane(c, x, std::min(y + r + 1, height - 1)) - plane(c, x, std::max(y - r, 0));
            }
        }
    return images.Keep();
}

HGLOBAL GaussianBlurKernel(HGLOBAL image, uint32_t radius, uint32_t depth, KernelForm form) {
    int32_t width;
    {
        const LockedBlock locked(image);
        if (!locked) return nullptr;
        width = DibHeader(locked.data())->biWidth;
    }
    if (GaussianTapLength(depth) > width) return BoxBlur(image, depth);
    return SeparableGaussian(image, depth, radius, form);
}

namespace {

// Declared Depth first (the settings order); the kernel takes Radius, then Depth.
HGLOBAL ApplyGaussianBlur(HGLOBAL source, const int32_t *values) {
    return GaussianBlurKernel(source, (uint32_t)values[1], (uint32_t)values[0]);
}

}  // namespace

// Settings of "Gaussian Blur", in settings-file order; the pane's template starts Depth at 25.
#define GAUSSIAN_BLUR_PARAMS(PARAM)                                                        \
    PARAM(Style004Depth, ScrollBar(1, "Depth", "Depth:", 15, 50, 15).ControlDefault(25)) \
    PARAM(Style004Radius, ScrollBar(0, "Radius", "Radius:", 4, 45, 5))
DECLARE_EFFECT_PARAMS(kGaussianBlurParams, 121, GAUSSIAN_BLUR_PARAMS);

const EffectEntry GaussianBlurEffect = DeclaredEffect("Gaussian Blur", 4, kGaussianBlurParams, ApplyGaussianBlur);
