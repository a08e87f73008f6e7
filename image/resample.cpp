// Separable resampling: one pass along the rows, one along the columns, through an
// intermediate image.
#include "image/resample.h"

#include <cmath>

#include "image/pixel_rows.h"

namespace {

const double Pi = 3.14159265358979323846;

// support is the distance from 0 beyond which kernel gives 0, in the kernel's own units.
// ResamplePass stretches both by its scale.
struct ResampleFilter {
    double (*kernel)(double);
    double support;
};

// One tap of an output pixel: the input index along the filtered direction and its share of the
// sum.
struct Contribution {
    int32_t position;
    double weight;
};

// The limit at 0 is returned directly, since the division would be 0 / 0.
double Sinc(double t) {
    if (t == 0.0) return 1.0;
    t = t * Pi;
    return std::sin(t) / t;
}

double Larger(double a, double b) { return a > b ? a : b; }
double Smaller(double a, double b) { return a < b ? a : b; }

// Stored byte of channel c (red, green, blue, then the fourth byte) of a pixel, as
// GetDibPixel packs them: 0x00BBGGRR from the bytes blue, green, red.
const int kChannelByte[4] = {2, 1, 0, 3};

// Output line i of a pass straight from the stored bytes: the same sums in the same order
// as the pixel-by-pixel form, so the same results, without a call per tap.
template <int Channels, bool Horizontal>
void FilterLine(const void *in, void *out, int32_t i, int32_t across, const Contribution *list, int32_t n) {
    const BITMAPINFOHEADER *inHeader = DibHeader(in);
    // The stride is signed and pointer-sized because moving down the picture means stepping
    // backwards through memory.
    const ptrdiff_t inStride = (ptrdiff_t)DibStride(inHeader->biBitCount, inHeader->biWidth);
    // Picture row y is stored row height - 1 - y.
    const uint8_t *topRow = DibPixels(in) + (ptrdiff_t)(inHeader->biHeight - 1) * inStride;
    for (int32_t a = 0; a < across; ++a) {
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        // base is the input pixel at position 0 of line a, so the tap position alone moves along
        // the filtered direction: by pixels when horizontal, by rows when vertical.
        const uint8_t *base = Horizontal ? topRow - (ptrdiff_t)a * inStride : topRow + (ptrdiff_t)a * Channels;
        for (int32_t j = 0; j < n; ++j) {
            const uint8_t *p = Horizontal ? base + (ptrdiff_t)list[j].position * Channels
                                          : base - (ptrdiff_t)list[j].position * inStride;
            const double weight = list[j].weight;
            if (Channels == 1) {
                sum[0] += weight * (uint32_t)p[0];
            } else {
                for (int32_t c = 0; c < Channels; ++c) sum[c] += weight * (double)p[kChannelByte[c]];
            }
        }
        uint8_t *q = Horizontal ? PictureRow(out, a) + (size_t)i * Channels : PictureRow(out, i) + (size_t)a * Channels;
        for (int32_t c = 0; c < Channels; ++c) q[Channels == 1 ? 0 : kChannelByte[c]] = (uint8_t)ResampleChannelValue(sum[c]);
    }
}

void FilterLineFromBytes(const void *in, void *out, bool horizontal, int32_t i, int32_t across, int32_t channels,
                         const Contribution *list, int32_t n) {
    // Turns the run-time depth and direction into template arguments, so the inner loop tests
    // constants. Three channels horizontally give 3 * 2 + 1 = 7.
    switch (channels * 2 + (horizontal ? 1 : 0)) {
    case 2: FilterLine<1, false>(in, out, i, across, list, n); break;
    case 3: FilterLine<1, true>(in, out, i, across, list, n); break;
    case 6: FilterLine<3, false>(in, out, i, across, list, n); break;
    case 7: FilterLine<3, true>(in, out, i, across, list, n); break;
    case 8: FilterLine<4, false>(in, out, i, across, list, n); break;
    case 9: FilterLine<4, true>(in, out, i, across, list, n); break;
    }
}

// Filters along one direction: output index i (a column when horizontal, a row when not)
// from the input along the same direction; the other coordinate runs over `across` values.
void ResamplePass(const void *in, void *out, bool horizontal, double factor, double blur,
                  const ResampleFilter &filter, Contribution *list, bool plain) {
    // Each output line gets one set of weights, built once in list and used for all pixels across
    // it. The caller must supply a list long enough for the widest span.
    const BITMAPINFOHEADER *inHeader = DibHeader(in), *outHeader = DibHeader(out);
    const int32_t bits = inHeader->biBitCount;
    const int32_t inLength = horizontal ? inHeader->biWidth : inHeader->biHeight;
    const int32_t outLength = horizontal ? outHeader->biWidth : outHeader->biHeight;
    const int32_t across = horizontal ? outHeader->biHeight : outHeader->biWidth;
    const int32_t channels = bits == 32 ? 4 : bits == 24 ? 3 : bits == 8 ? 1 : 0;
    if (!channels) return;

    // When shrinking, the kernel is widened so that every input pixel still contributes. At factor
    // 0.25 and blur 1.0 the scale is 4, and a support of 3 becomes 12 input pixels either side.
    double scale = blur * Larger(1.0 / factor, 1.0);
    double support = scale * filter.support;
    // A reach of half a pixel or less could fall between two pixel centres and find no tap, so it
    // is raised to just over half and the kernel is left unstretched.
    if (support <= 0.5) {
        support = 0.500001;
        scale = 1.0;
    }
    for (int32_t i = 0; i < outLength; ++i) {
        // Maps the centre of output pixel i into input coordinates, where pixel k has its centre
        // at k + 0.5. At factor 0.5, i = 5 gives 11.
        const double centre = (i + 0.5) / factor;
        // Takes the pixels whose centres lie within the support, clipped to the image. With centre
        // 11 and support 6, start is 5 and stop is 17, so 12 taps run from 5 to 16. At scale 2 the
        // first is weighed at (5 - 11 + 0.5) / 2 = -2.75.
        const int32_t start = (int32_t)Larger(centre - support + 0.5, 0.0);
        const int32_t stop = (int32_t)Smaller(centre + support + 0.5, (double)inLength);
        const int32_t n = stop - start;
        double density = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            list[j].position = start + j;
            list[j].weight = filter.kernel((start + j - centre + 0.5) / scale);
            density += list[j].weight;
        }
        // Scaling the weights to a sum of 1 keeps flat areas at their value, also at the borders
        // where clipping has removed taps. A zero sum is left alone because it has no reciprocal.
        if (density != 0.0 && density != 1.0) {
            const double reciprocal = 1.0 / density;
            for (int32_t j = 0; j < n; ++j) list[j].weight *= reciprocal;
        }
        if (!plain) {
            FilterLineFromBytes(in, out, horizontal, i, across, channels, list, n);
            continue;
        }
        for (int32_t a = 0; a < across; ++a) {
            double sum[4] = {0.0, 0.0, 0.0, 0.0};
            for (int32_t j = 0; j < n; ++j) {
                const uint32_t value = (uint32_t)(horizontal ? GetDibPixel(in, list[j].position, a)
                                                             : GetDibPixel(in, a, list[j].position));
                if (channels == 1) {
                    sum[0] += list[j].weight * value;
                } else {
                    // Channel c sits at bit 8 * c of the packed pixel, and the result is packed
                    // below in the same order. An 8-bit pixel is summed whole, as its index.
                    for (int32_t c = 0; c < channels; ++c) sum[c] += list[j].weight * (double)(value >> (8 * c) & 0xFF);
                }
            }
            uint32_t packed = 0;
            for (int32_t c = 0; c < channels; ++c) packed |= ResampleChannelValue(sum[c]) << (8 * c);
            if (horizontal)
                SetDibPixel(out, i, a, packed);
            else
                SetDibPixel(out, a, i, packed);
        }
    }
}

}  // namespace

// The two cubics meet at 1 with the value 1/18, and the outer one reaches 0 at 2. The outer part
// dips below zero, so weighted sums can leave the range 0 to 255.
double MitchellKernel(double x) {
    const double ax = std::fabs(x);
    if (ax < 1.0) return (7.0 / 6.0) * ax * ax * ax - 2.0 * x * x + 8.0 / 9.0;
    if (ax < 2.0) return -(7.0 / 18.0) * ax * ax * ax + 2.0 * x * x - (10.0 / 3.0) * ax + 16.0 / 9.0;
    return 0.0;
}

// The wider sinc tapers the narrower one to 0 at distance 3. Its lobes go negative too, which
// sharpens edges but can overshoot.
double LanczosKernel(double x) {
    if (std::fabs(x) < 3.0) return Sinc(x) * Sinc(x / 3.0);
    return 0.0;
}

// Clamping comes before the cast because converting a negative double to unsigned is undefined. A
// sum of 254.5 gives 255, and -0.3 gives 0.
uint32_t ResampleChannelValue(double sum) {
    if (sum < 0.0) return 0;
    if (sum > 255.0) return 255;
    return (uint32_t)(sum + 0.5);
}

// While the products fit in 32 bits, width * height cancels from both sides and the axis with the
// larger scale factor goes first. For 100 by 50 to 200 by 50, 20000 > 15000 picks the horizontal
// pass. The order affects pixels, since values are rounded to bytes between the passes.
int32_t ResizeRowsFirst(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height) {
    return (uint32_t)width * (uint32_t)(sourceHeight + height) > (uint32_t)height * (uint32_t)(sourceWidth + width);
}

namespace {

HGLOBAL Resize(HGLOBAL source, int32_t width, int32_t height, double blur, bool plain) {
    const void *in = GlobalLock(source);
    if (!in) return nullptr;
    const BITMAPINFOHEADER *header = DibHeader(in);
    const int32_t sourceWidth = header->biWidth, sourceHeight = header->biHeight, bits = header->biBitCount;
    RgbPalette table;
    DibColourTable(in, table);

    HGLOBAL result = CreatePackedDib(width, height, table, bits);
    void *out = LockFresh(&result);
    if (!out) {
        GlobalUnlock(source);
        return nullptr;
    }
    // Filtering would gain nothing here, so the prepared result is dropped for a duplicate of the
    // source block. With any other blur, an image of the same size is still filtered.
    if (width == sourceWidth && height == sourceHeight && blur == 1.0) {
        ReleaseLocked(result);
        GlobalUnlock(source);
        return DuplicateBlock(source);
    }
    // Nothing to sample from: the result keeps its zero pixels (and no factor is infinite).
    if (sourceWidth < 1 || sourceHeight < 1) {
        GlobalUnlock(result);
        GlobalUnlock(source);
        return result;
    }

    double xf = (double)width / sourceWidth, yf = (double)height / sourceHeight;
    // A target width or height of 0 would make 1 / factor infinite. The floor holds it to about
    // 10000, which also bounds the tap list.
    if (xf < 0.0001) xf = 0.0001;
    if (yf < 0.0001) yf = 0.0001;
    static const ResampleFilter Mitchell = {MitchellKernel, 2.0}, Lanczos = {LanczosKernel, 3.0};
    // The product is the change in area, and one filter serves both passes even if one axis
    // shrinks. Going from 100 by 100 to 300 by 50 gives 1.5, so Mitchell is used both ways.
    const ResampleFilter &filter = xf * yf > 1.0 ? Mitchell : Lanczos;

    // One list serves both passes, so it is sized for the wider one. Lanczos at factor 0.25 and
    // blur 1.0 reaches 12, giving 27 entries for a span of 24 taps; the spare ones absorb rounding
    // at the two ends.
    const double widest = Larger(Larger(blur * Larger(1.0 / xf, 1.0) * filter.support,
                                        blur * Larger(1.0 / yf, 1.0) * filter.support),
                                 Larger(filter.support, 0.5));
    const int32_t entries = (int32_t)(2.0 * widest + 3.0);
    HGLOBAL listBlock = GlobalAlloc(GHND, sizeof(Contribution) * (size_t)entries);
    auto *list = static_cast<Contribution *>(LockFresh(&listBlock));

    const bool rowsFirst = ResizeRowsFirst(sourceWidth, sourceHeight, width, height);
    // Only the axis filtered first has its final size here; the other keeps the source's size
    // until the second pass.
    HGLOBAL intermediate =
        list ? CreatePackedDib(rowsFirst ? width : sourceWidth, rowsFirst ? sourceHeight : height, table, bits)
             : nullptr;
    void *between = LockFresh(&intermediate);
    if (!between) {
        ReleaseLocked(listBlock);
        ReleaseLocked(result);
        GlobalUnlock(source);
        return nullptr;
    }
    if (rowsFirst) {
        ResamplePass(in, between, true, xf, blur, filter, list, plain);
        ResamplePass(between, out, false, yf, blur, filter, list, plain);
    } else {
        ResamplePass(in, between, false, yf, blur, filter, list, plain);
        ResamplePass(between, out, true, xf, blur, filter, list, plain);
    }
    ReleaseLocked(intermediate);
    ReleaseLocked(listBlock);
    GlobalUnlock(result);
    GlobalUnlock(source);
    return result;
}

}  // namespace

HGLOBAL ResizeDib(HGLOBAL source, int32_t width, int32_t height, double blur) {
    return Resize(source, width, height, blur, false);
}

HGLOBAL ResizeDibPlain(HGLOBAL source, int32_t width, int32_t height, double blur) {
    return Resize(source, width, height, blur, true);
}

// Halves round up: 50 percent of width 25 is 12.5, giving 13. The lock is held only to read the
// size, as the resize takes its own.
HGLOBAL ResizeDibPercent(HGLOBAL source, int32_t px, int32_t py) {
    const void *in = GlobalLock(source);
    if (!in) return nullptr;
    const int32_t width = (int32_t)((double)DibHeader(in)->biWidth * px / 100.0 + 0.5);
    const int32_t height = (int32_t)((double)DibHeader(in)->biHeight * py / 100.0 + 0.5);
    GlobalUnlock(source);
    return ResizeDib(source, width, height, 1.0);
}
