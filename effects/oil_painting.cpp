// Oil Painting: the most frequent brightness level of a diamond-shaped neighbourhood.
#include "effects/oil_painting.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/effect_framework.h"
#include "effects/param_declarations.h"

namespace {

// The literal walk: rows d below then d above (centred one column right), the centre row last.
void OilPaintingReference(void *padded, void *painted, int32_t n, int32_t width, int32_t height, int32_t *histogram) {
    // Both images include the margin, so one (x, y) addresses the same pixel in each;
    // OilPaintingPlain cuts the margin off afterwards.
    const DibCallPixels from(padded), to(painted);
    // Starting n pixels in keeps the diamond inside the padded image: its columns reach from x - n
    // to x + n and its rows from y - n to y + n.
    for (int32_t y = n; y < n + height; ++y)
        for (int32_t x = n; x < n + width; ++x) {
            std::memset(histogram, 0, 256 * sizeof(int32_t));
            int32_t best = 0;
            auto visit = [&](int32_t column, int32_t row) {
                const int32_t colour = from.Get(column, row);
                const int32_t count = ++histogram[BrightnessLevel((uint32_t)colour)];
                // A level has to beat the best count, not just equal it, so on a tie the level
                // that got there first wins. The visiting order is therefore part of the result.
                // The pixel takes the colour of the visit that last raised the best count, not a
                // mean of that level's colours.
                if (count > best) {
                    to.Set(x, y, (uint32_t)colour);
                    best = count;
                }
            };
            // For n = 3 the rows at distance 3, 2 and 1 hold 1, 3 and 5 pixels on each side, and
            // the centre row holds 7, 25 in all.
            for (int32_t d = n; d >= 1; --d) {
                const int32_t j = n - d;
                for (int32_t column = x + 1 - j; column <= x + 1 + j; ++column) visit(column, y + d);
                for (int32_t column = x + 1 - j; column <= x + 1 + j; ++column) visit(column, y - d);
            }
            for (int32_t column = x - n; column <= x + n; ++column) visit(column, y);
        }
}

// The largest count of a histogram of 256 levels and how many levels hold it; counts of
// one byte (diamonds of at most 255 cells) or of two. Two bytes side by side or one by one
// (vector false): the same numbers.
template <class Count>
inline void LargestCountPlain(const Count *histogram, int32_t *largest, int32_t *holders) {
    int32_t value = 0, count = 0;
    for (int32_t i = 0; i < 256; ++i)
        if (histogram[i] > value) value = histogram[i], count = 1;
        else if (histogram[i] == value) ++count;
    *largest = value;
    *holders = count;
}

inline void LargestCount(const uint8_t *histogram, int32_t *largest, int32_t *holders, bool vector) {
#if defined(__SSE2__)
    if (!vector) return LargestCountPlain(histogram, largest, holders);
    auto at = [histogram](int32_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(histogram + i)); };
    __m128i top = at(0);
    for (int32_t i = 16; i < 256; i += 16) top = _mm_max_epu8(top, at(i));
    top = _mm_max_epu8(top, _mm_srli_si128(top, 8));
    top = _mm_max_epu8(top, _mm_srli_si128(top, 4));
    top = _mm_max_epu8(top, _mm_srli_si128(top, 2));
    top = _mm_max_epu8(top, _mm_srli_si128(top, 1));
    const int32_t value = _mm_cvtsi128_si32(top) & 0xFF;
    const __m128i wanted = _mm_set1_epi8((char)value);
    __m128i matches = _mm_setzero_si128();  // at most 16 a byte
    for (int32_t i = 0; i < 256; i += 16) matches = _mm_sub_epi8(matches, _mm_cmpeq_epi8(wanted, at(i)));
    const __m128i sums = _mm_sad_epu8(matches, _mm_setzero_si128());
    *largest = value;
    *holders = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
#else
    (void)vector;
    LargestCountPlain(histogram, largest, holders);
#endif
}

inline void LargestCount(const uint16_t *histogram, int32_t *largest, int32_t *holders, bool vector) {
#if defined(__SSE2__)
    if (!vector) return LargestCountPlain(histogram, largest, holders);
    __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i *>(histogram));
    for (int32_t i = 8; i < 256; i += 8)
        top = _mm_max_epi16(top, _mm_loadu_si128(reinterpret_cast<const __m128i *>(histogram + i)));
    top = _mm_max_epi16(top, _mm_srli_si128(top, 8));
    top = _mm_max_epi16(top, _mm_srli_si128(top, 4));
    top = _mm_max_epi16(top, _mm_srli_si128(top, 2));
    const int32_t value = _mm_cvtsi128_si32(top) & 0xFFFF;
    const __m128i wanted = _mm_set1_epi16((int16_t)value);
    __m128i matches = _mm_setzero_si128();
    for (int32_t i = 0; i < 256; i += 8)
        matches = _mm_sub_epi16(matches, _mm_cmpeq_epi16(wanted, _mm_loadu_si128(reinterpret_cast<const __m128i *>(histogram + i))));
    matches = _mm_add_epi16(matches, _mm_srli_si128(matches, 8));
    matches = _mm_add_epi16(matches, _mm_srli_si128(matches, 4));
    matches = _mm_add_epi16(matches, _mm_srli_si128(matches, 2));
    *largest = value;
    *holders = _mm_cvtsi128_si32(matches) & 0xFFFF;
#else
    (void)vector;
    LargestCountPlain(histogram, largest, holders);
#endif
}

// One output row's sliding counts; two rows run side by side.
template <class Count>
struct SlidingRow {
    Count *histogram;
    const uint8_t *rowCentre;
    uint8_t *out;
    int32_t y;
};

// Counts over a plane of levels, slid along each row: a step right removes the left edge of
// every diamond row and adds the cell past its right edge. The walk in visit order keeps the
// first cell whose level reaches the largest count; a level's last cell is where it reaches
// its final count, so the winner is, of the levels holding the largest count, the one whose
// last cell comes first: a walk back from the end that stops at the last such level met.
template <class Count>
bool OilPaintingFast(void *source, void *result, int32_t n, COLORREF background) {
    const Row24Pixels image(source), to(result);
    const int32_t size = OilPaintingDiamondSize(n);
    const int32_t paddedWidth = image.width + 2 * n, paddedHeight = image.height + 2 * n;
    const SIZE_T planeBytes = (SIZE_T)paddedWidth * paddedHeight;
    const SIZE_T words = 2 * (256 / 2) + (SIZE_T)size * 3;
    WorkBlock work(words * sizeof(int32_t) + planeBytes);
    if (!work.data()) return false;
    Count *histograms = static_cast<Count *>(work.data());
    int32_t *columns = reinterpret_cast<int32_t *>(static_cast<uint16_t *>(work.data()) + 2 * 256), *rows = columns + size, *steps = rows + size;
    // The levels of the frame in a margin of n cells of the background's level, rows from the top.
    uint8_t *levels = reinterpret_cast<uint8_t *>(steps + size);
    OilPaintingVisitOrder(n, columns, rows);
    for (int32_t i = 0; i < size; ++i) steps[i] = rows[i] * paddedWidth + columns[i];
    std::memset(levels, (int)BrightnessLevel(background), planeBytes);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *p = image.At(0, y);
        uint8_t *level = levels + (size_t)(y + n) * paddedWidth + n;
        for (int32_t x = 0; x < image.width; ++x, p += 3)
            level[x] = (uint8_t)BrightnessLevel(ReadColour24(p));
    }
    uint8_t fill[3];
    WriteColour24(fill, background);
    const bool vector = KernelVectorPath() != VectorPath::Scalar;
    auto start = [&](SlidingRow<Count> &row, int32_t y) {
        row.y = y;
        std::memset(row.histogram, 0, 256 * sizeof(Count));
        row.rowCentre = levels + (size_t)(y + n) * paddedWidth + n;
        for (int32_t i = 0; i < size; ++i) ++row.histogram[row.rowCentre[steps[i]]];
        row.out = to.At(0, y);
    };
    auto update = [&](SlidingRow<Count> &row, int32_t x) __attribute__((always_inline)) {
        const uint8_t *centre = row.rowCentre + x;
        Count *const counts = row.histogram;
        // The centre row's ends, then the rows d below and d above: their cells (centred
        // one column right) at d - n and n + 1 - d step diagonally as d grows.
        --counts[centre[-n - 1]];
        ++counts[centre[n]];
        const ptrdiff_t down = paddedWidth;
        const uint8_t *leaveBelow = centre - n, *leaveAbove = centre - n;
        const uint8_t *reachBelow = centre + n + 1, *reachAbove = centre + n + 1;
        for (int32_t d = 1; d <= n; ++d) {
            leaveBelow += down + 1;
            leaveAbove += 1 - down;
            reachBelow += down - 1;
            reachAbove -= down + 1;
            --counts[*leaveBelow];
            ++counts[*reachBelow];
            --counts[*leaveAbove];
            ++counts[*reachAbove];
        }
    };
    auto choose = [&](SlidingRow<Count> &row, int32_t x) __attribute__((always_inline)) {
        const uint8_t *centre = row.rowCentre + x;
        Count *const counts = row.histogram;
        int32_t largest, pending;
        LargestCount(counts, &largest, &pending, vector);
        // A level met is set to 0 (never the largest, which is at least 1) until the walk ends.
        uint8_t met[256];
        int32_t metCount = 0, winner = size - 1;
        for (int32_t i = size - 1; i >= 0; --i) {
            const uint8_t level = centre[steps[i]];
            if (counts[level] != largest) continue;
            counts[level] = 0;
            met[metCount++] = level;
            if (--pending == 0) {
                winner = i;
                break;
            }
        }
        for (int32_t m = 0; m < metCount; ++m) counts[met[m]] = (Count)largest;
        const int32_t wx = x + columns[winner], wy = row.y + rows[winner];
        std::memcpy(row.out + 3 * x, image.Inside(wx, wy) ? image.At(wx, wy) : fill, 3);
    };
    SlidingRow<Count> upper = {histograms, nullptr, nullptr, 0};
    SlidingRow<Count> lower = {histograms + 256, nullptr, nullptr, 0};
    // A scan of the counts straight after their updates waits for those stores: each row's
    // choice comes after the other row's updates instead.
    int32_t y = 0;
    for (; y + 1 < to.height; y += 2) {
        start(upper, y);
        start(lower, y + 1);
        choose(upper, 0);
        for (int32_t x = 1; x < to.width; ++x) {
            update(upper, x);
            choose(lower, x - 1);
            update(lower, x);
            choose(upper, x);
        }
        choose(lower, to.width - 1);
    }
    if (y < to.height) {
        start(upper, y);
        for (int32_t x = 0; x < to.width; ++x) {
            if (x > 0) update(upper, x);
            choose(upper, x);
        }
    }
    return true;
}

// The image padded by n on every side and painted, at the padded size; null on failure.
HGLOBAL PaintPadded(HGLOBAL image, int32_t n, int32_t width, int32_t height, COLORREF background) {
    const LockedBlock padded =
        LockedBlock::Fresh(PadDib(image, width + 2 * n, height + 2 * n, n, n, background, KernelForm::Plain));
    if (!padded) return nullptr;
    LockedBlock painted = LockedBlock::Fresh(CreateDibShapedAfter(padded.data()));
    const WorkBlock histogram(256 * sizeof(int32_t));
    if (!painted || !histogram) return nullptr;
    const DibCallPixels q(painted.data());
    for (int32_t y = 0; y < q.height; ++y)
        for (int32_t x = 0; x < q.width; ++x) q.Set(x, y, background);
    OilPaintingReference(padded.data(), painted.data(), n, width, height, histogram.as<int32_t>());
    return painted.Keep();
}

HGLOBAL OilPaintingPlain(HGLOBAL image, int32_t n, int32_t width, int32_t height, COLORREF background) {
    HGLOBAL painted = PaintPadded(image, n, width, height, background);
    if (!painted) return nullptr;
    const RECT inside = {n, n, n + width, n + height};
    HGLOBAL result = CropDib(painted, inside);
    GlobalFree(painted);
    return result;
}

HGLOBAL ApplyOilPainting(HGLOBAL source, const int32_t *values) { return OilPaintingKernel(source, values[0]); }

}  // namespace

// Radius counts in hundredths and is rounded up: 201 to 300 all give 2 * 3 + 1 = 7. At -100 the
// result is -1, which OilPaintingWithBackground rejects.
int32_t OilPaintingReach(int32_t radius) { return 2 * (int32_t)std::ceil(radius / 100.0) + 1; }

// The rows above and below hold 2 * (1 + 3 + ... + (2n - 1)) = 2 * n * n pixels, and the centre
// row adds 2n + 1.
int32_t OilPaintingDiamondSize(int32_t n) { return 2 * n * n + 2 * n + 1; }

// Must list the offsets exactly as OilPaintingReference visits them: for each distance the row
// below, then the row above, both centred on column 1, and finally the centre row centred on
// column 0. A different order would settle ties differently in the two forms.
void OilPaintingVisitOrder(int32_t n, int32_t *columns, int32_t *rows) {
    int32_t i = 0;
    for (int32_t d = n; d >= 1; --d) {
        const int32_t j = n - d;
        for (int32_t side = 0; side < 2; ++side)
            for (int32_t column = 1 - j; column <= 1 + j; ++column) {
                columns[i] = column;
                rows[i++] = side == 0 ? d : -d;
            }
    }
    for (int32_t column = -n; column <= n; ++column) {
        columns[i] = column;
        rows[i++] = 0;
    }
}

// The weights add up to 32768, which is 2 to the 15th, so white gives exactly 255 and the level
// fits a histogram of 256.
uint32_t BrightnessLevel(uint32_t colour) {
    return ((colour >> 16 & 0xFF) * 3735 + (colour >> 8 & 0xFF) * 19235 + (colour & 0xFF) * 9798) >> 15;
}

HGLOBAL PadDib(HGLOBAL image, int32_t width, int32_t height, int32_t left, int32_t top, COLORREF fill,
               KernelForm form) {
    const LockedBlock source(image);
    if (!source) return nullptr;
    RgbPalette palette;
    DibColourTable(source.data(), palette);
    const int32_t bits = DibHeader(source.data())->biBitCount;
    LockedBlock result = LockedBlock::Fresh(CreatePackedDib(width, height, palette, bits));
    if (!result) return nullptr;
    WithPixels(UseRows(form, source.data()) && UseRows(form, result.data()), [&](auto tag) {
        using Pixels = typename decltype(tag)::Pixels;
        const Pixels from(source.data()), to(result.data());
        for (int32_t y = 0; y < to.height; ++y)
            for (int32_t x = 0; x < to.width; ++x) to.Set(x, y, fill);
        for (int32_t y = 0; y < from.height; ++y)
            for (int32_t x = 0; x < from.width; ++x) {
                const int32_t colour = from.Get(x, y);
                if (colour != -1) to.Set(x + left, y + top, (uint32_t)colour);
            }
        return true;
    });
    return result.Keep();
}

HGLOBAL OilPaintingKernel(HGLOBAL image, int32_t radius) {
    return OilPaintingWithBackground(image, radius, EffectBackgroundColor());
}

HGLOBAL OilPaintingWithBackground(HGLOBAL image, int32_t radius, COLORREF background, KernelForm form) {
    const int32_t n = OilPaintingReach(radius);
    if (n < 1) return nullptr;
    int32_t width, height;
    bool rows;
    {
        const LockedBlock source(image);
        if (!source) return nullptr;
        width = DibHeader(source.data())->biWidth;
        height = DibHeader(source.data())->biHeight;
        rows = UseRows(form, source.data());
    }
    // The sliding counts are 16-bit: a diamond of more cells takes the plain walk.
    if (!rows || OilPaintingDiamondSize(n) > 32767) return OilPaintingPlain(image, n, width, height, background);
    return FilterInto(image, [&](void *source, void *target) {
        return OilPaintingDiamondSize(n) <= 255 ? OilPaintingFast<uint8_t>(source, target, n, background)
                                                 : OilPaintingFast<uint16_t>(source, target, n, background);
    });
}

// Settings of "Oil Painting", in settings-file order.
#define OIL_PAINTING_PARAMS(PARAM)                                           \
    PARAM(Style006Radius, ScrollBar(0, "Radius", "Radius:", 100, 400, 250))
DECLARE_EFFECT_PARAMS(kOilPaintingParams, 130, OIL_PAINTING_PARAMS);

const EffectEntry OilPaintingEffect = DeclaredEffect("Oil Painting", 6, kOilPaintingParams, ApplyOilPainting);
