// Bump and Neon: two fixed 3 x 3 filters.
#include "effects/bump_neon.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/effect.h"

namespace {

// A neighbourhood of one channel, rows from the top: n[0..2] above, n[3..5] the pixel's row,
// n[6..8] below; each row left, centre, right.
inline uint8_t BumpChannel(const int32_t n[9]) {
    // The weights add up to 1, so a flat area keeps its value, while the sum can run from -765 to
    // 1020 and needs the limits. With 50 in the left column and 100 elsewhere it is -200 + 400 =
    // 200.
    const int32_t sum = -n[0] - n[1] - n[3] + n[4] + n[5] + n[7] + n[8];
    return (uint8_t)(sum < 0 ? 0 : sum > 255 ? 255 : sum);
}

inline int32_t NeonSquare(const int32_t n[9]) {
    // The row below less the row above, then the right column less the left; the centre n[4]
    // counts in neither. Each difference stays within 765 either way, so the sum of squares fits
    // easily in 32 bits.
    const int32_t a = (n[6] + n[7] + n[8]) - (n[0] + n[1] + n[2]);
    const int32_t b = (n[2] + n[5] + n[8]) - (n[0] + n[3] + n[6]);
    return a * a + b * b;
}

inline uint8_t NeonLength(int32_t square) {
    // A step from 0 to 100 between the left and right columns gives a square of 90000, a root of
    // 300 and 300 / 1.8 = 166.67, stored as 166. The limit is tested before the narrowing to a
    // byte, which would otherwise wrap.
    const double length = std::sqrt((double)square) / 1.8;
    return (uint8_t)(length >= 255.0 ? 255 : (int32_t)length);
}

inline uint8_t NeonChannel(const int32_t n[9]) { return NeonLength(NeonSquare(n)); }

// NeonLength over a run; the same correctly rounded square root and division, two at a time.
void NeonLengths(const int32_t *squares, uint8_t *out, int32_t count) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128d divisor = _mm_set1_pd(1.8), limit = _mm_set1_pd(255.0);
    for (; k + 2 <= count; k += 2) {
        // Reads exactly two squares, with no alignment needed, so the loop condition keeps it
        // inside the run.
        const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(squares + k));
        const __m128d length = _mm_min_pd(_mm_div_pd(_mm_sqrt_pd(_mm_cvtepi32_pd(pair)), divisor), limit);
        // Truncates as the cast in NeonLength does. The lengths are already within 0..255, so the
        // saturating packs change nothing and leave the two results in the lowest two bytes.
        const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(_mm_cvttpd_epi32(length), _mm_setzero_si128()),
                                                                  _mm_setzero_si128()));
        out[k] = (uint8_t)packed;
        out[k + 1] = (uint8_t)(packed >> 8);
    }
#endif
    // Takes the odd last value after the pairs, or the whole run when SSE2 is not compiled in.
    for (; k < count; ++k) out[k] = NeonLength(squares[k]);
}

typedef uint8_t (*ChannelFn)(const int32_t n[9]);

// Every pixel through GetDibPixel and SetDibPixel; a neighbour outside the picture is
// replaced by the pixel's own column or row.
template <ChannelFn channel>
void FilterPixels(const KernelImages &images) {
    const int32_t w = images.width, h = images.height;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t colour[9];
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 3; ++i) {
                    int32_t nx = x + i - 1, ny = y + j - 1;
                    // Neighbours are at most one step outside, so falling back to x or y equals
                    // clamping to the edge.
                    if (nx < 0 || nx >= w) nx = x;
                    if (ny < 0 || ny >= h) ny = y;
                    colour[3 * j + i] = (uint32_t)GetDibPixel(images.source, nx, ny);
                }
            uint32_t value = 0;
            for (int32_t shift = 0; shift < 24; shift += 8) {
                int32_t n[9];
                // One channel of all nine colours at a time; the filtered byte returns to the same
                // shift.
                for (int32_t k = 0; k < 9; ++k) n[k] = (int32_t)((colour[k] >> shift) & 0xFF);
                value |= (uint32_t)channel(n) << shift;
            }
            SetDibPixel(images.result, x, y, value);
        }
}

// The same over one 24-bit row: each byte against the bytes three to its left and right.
template <typename T, T (*channel)(const int32_t n[9])>
inline T RowByte(const uint8_t *up, const uint8_t *mid, const uint8_t *down, int32_t left, int32_t k, int32_t right) {
    const int32_t n[9] = {up[left], up[k], up[right], mid[left], mid[k], mid[right], down[left], down[k], down[right]};
    return channel(n);
}

template <typename T, T (*channel)(const int32_t n[9])>
void FilterRow(const KernelImages &images, int32_t y, T *out) {
    // Byte offset of the last pixel, 1917 for a width of 640. At width 1 it is 0, so only the
    // first loop runs, with the pixel as its own left and right neighbour.
    const int32_t w = images.width, h = images.height, last = 3 * (w - 1);
    const uint8_t *up = PictureRow(images.source, y > 0 ? y - 1 : y);
    const uint8_t *mid = PictureRow(images.source, y);
    const uint8_t *down = PictureRow(images.source, y < h - 1 ? y + 1 : y);
    for (int32_t k = 0; k < 3; ++k) out[k] = RowByte<T, channel>(up, mid, down, k, k, w > 1 ? k + 3 : k);
    for (int32_t k = 3; k < last; ++k) out[k] = RowByte<T, channel>(up, mid, down, k - 3, k, k + 3);
    if (w > 1)
        for (int32_t k = last; k < last + 3; ++k) out[k] = RowByte<T, channel>(up, mid, down, k - 3, k, k);
}

Result BumpRows(const KernelImages &images) {
    for (int32_t y = 0; y < images.height; ++y) FilterRow<uint8_t, BumpChannel>(images, y, PictureRow(images.result, y));
    return Result::Ok;
}

Result NeonRows(const KernelImages &images) {
    // One square per channel byte of a row, reused for every row.
    const WorkBlock block(3 * (size_t)images.width * sizeof(int32_t));
    auto *squares = block.as<int32_t>();
    if (!squares) return Result::OutOfMemory;
    for (int32_t y = 0; y < images.height; ++y) {
        FilterRow<int32_t, NeonSquare>(images, y, squares);
        NeonLengths(squares, PictureRow(images.result, y), 3 * images.width);
    }
    return Result::Ok;
}

template <ChannelFn channel, Result (*rows)(const KernelImages &)>
HGLOBAL Filter3x3(HGLOBAL source, KernelForm form) {
    KernelImages images(source);
    if (!images) return nullptr;
    // Only 24-bit pictures suit the row walk, which steps three bytes per pixel.
    if (form == KernelForm::Plain || images.bits != 24)
        FilterPixels<channel>(images);
    else if (!rows(images))
        return nullptr;
    return images.Keep();
}

HGLOBAL ApplyBump(HGLOBAL source, const int32_t *) { return BumpKernel(source); }
HGLOBAL ApplyNeon(HGLOBAL source, const int32_t *) { return NeonKernel(source); }

}  // namespace

HGLOBAL BumpKernel(HGLOBAL source, KernelForm form) { return Filter3x3<BumpChannel, BumpRows>(source, form); }
HGLOBAL NeonKernel(HGLOBAL source, KernelForm form) { return Filter3x3<NeonChannel, NeonRows>(source, form); }

const EffectEntry BumpEffect = {"Bump", 13, 0, 0, nullptr, 0, ApplyBump, nullptr, nullptr};

const EffectEntry NeonEffect = {"Neon", 16, 0, 0, nullptr, 0, ApplyNeon, nullptr, nullptr};
