// Separable resampling: one pass along the rows, one along the columns, through an
// intermediate image.
#include "image/resample.h"

#include <cmath>

#include "image/pixel_rows.h"
#include "platform/locked_block.h"

namespace {

const double Pi = 3.14159265358979323846;

// support is the distance from 0 beyond which kernel gives 0, in the kernel's own units.
// ResamplePass stretches both by its scale.
struct ResampleFilter {
    double (*kernel)(double);
    double support;
};

// The limit at 0 is returned directly, since the division would be 0 / 0.
double Sinc(double t) {
    if (t == 0.0) return 1.0;
    t = t * Pi;
    return std::sin(t) / t;
}

double Larger(double a, double b) { return a > b ? a : b; }
double Smaller(double a, double b) { return a < b ? a : b; }

// The taps of every output index of one pass: output i reads count[i] inputs from start[i]
// on, with weights weight[i * entries + j].
struct TapTable {
    int32_t *start, *count;
    double *weight;
    int32_t entries;
};

// Two doubles filtered side by side, written so that the compiler keeps them in one
// register: each lane's sum is the one-value form's sum, the same products added in the
// same order.
struct Lanes {
    struct Pair {
        double lo, hi;
    };
    static Pair Zero() { return {0.0, 0.0}; }
    static Pair Load(const double *p) { return {p[0], p[1]}; }
    static Pair AddProduct(Pair sum, double weight, Pair x) { return {sum.lo + weight * x.lo, sum.hi + weight * x.hi}; }
    static void Store(double *p, Pair v) { p[0] = v.lo, p[1] = v.hi; }
};

// Horizontal pass over one row held as doubles, four to a pixel (the fourth zero for 24-bit
// rows): two output pixels at a time so that two chains of additions are in flight.
template <int Channels>
void FilterRowAcross(const double *wide, const TapTable &taps, int32_t outLength, uint8_t *out) {
    using Pair = Lanes::Pair;
    double sums[8];
    int32_t i = 0;
    for (; i + 1 < outLength; i += 2) {
        const int32_t n0 = taps.count[i], n1 = taps.count[i + 1], both = n0 < n1 ? n0 : n1;
        const double *w0 = taps.weight + (size_t)i * taps.entries, *w1 = w0 + taps.entries;
        const double *p0 = wide + (size_t)taps.start[i] * 4, *p1 = wide + (size_t)taps.start[i + 1] * 4;
        Pair a0 = Lanes::Zero(), b0 = Lanes::Zero(), a1 = Lanes::Zero(), b1 = Lanes::Zero();
        int32_t j = 0;
        for (; j < both; ++j) {
            a0 = Lanes::AddProduct(a0, w0[j], Lanes::Load(p0 + 4 * j));
            b0 = Lanes::AddProduct(b0, w0[j], Lanes::Load(p0 + 4 * j + 2));
            a1 = Lanes::AddProduct(a1, w1[j], Lanes::Load(p1 + 4 * j));
            b1 = Lanes::AddProduct(b1, w1[j], Lanes::Load(p1 + 4 * j + 2));
        }
        for (int32_t k = j; k < n0; ++k) {
            a0 = Lanes::AddProduct(a0, w0[k], Lanes::Load(p0 + 4 * k));
            b0 = Lanes::AddProduct(b0, w0[k], Lanes::Load(p0 + 4 * k + 2));
        }
        for (int32_t k = j; k < n1; ++k) {
            a1 = Lanes::AddProduct(a1, w1[k], Lanes::Load(p1 + 4 * k));
            b1 = Lanes::AddProduct(b1, w1[k], Lanes::Load(p1 + 4 * k + 2));
        }
        Lanes::Store(sums, a0), Lanes::Store(sums + 2, b0), Lanes::Store(sums + 4, a1), Lanes::Store(sums + 6, b1);
        for (int32_t c = 0; c < Channels; ++c) {
            out[(size_t)i * Channels + c] = (uint8_t)ResampleChannelValue(sums[c]);
            out[(size_t)(i + 1) * Channels + c] = (uint8_t)ResampleChannelValue(sums[4 + c]);
        }
    }
    for (; i < outLength; ++i) {
        const double *w = taps.weight + (size_t)i * taps.entries, *p = wide + (size_t)taps.start[i] * 4;
        Pair a = Lanes::Zero(), b = Lanes::Zero();
        for (int32_t j = 0; j < taps.count[i]; ++j) {
            a = Lanes::AddProduct(a, w[j], Lanes::Load(p + 4 * j));
            b = Lanes::AddProduct(b, w[j], Lanes::Load(p + 4 * j + 2));
        }
        Lanes::Store(sums, a), Lanes::Store(sums + 2, b);
        for (int32_t c = 0; c < Channels; ++c) out[(size_t)i * Channels + c] = (uint8_t)ResampleChannelValue(sums[c]);
    }
}

// Horizontal pass of 8-bit rows: index values, one sum at a time.
void FilterIndexRowAcross(const double *wide, const TapTable &taps, int32_t outLength, uint8_t *out) {
    for (int32_t i = 0; i < outLength; ++i) {
        const double *w = taps.weight + (size_t)i * taps.entries, *p = wide + taps.start[i];
        double sum = 0.0;
        for (int32_t j = 0; j < taps.count[i]; ++j) sum += w[j] * p[j];
        out[i] = (uint8_t)ResampleChannelValue(sum);
    }
}

// Vertical pass of one output row: every stored byte of the row is a sum over the same
// input rows (held as doubles), eight bytes at a time in four pairs.
void FilterRowDown(const double *const *rows, const double *weight, int32_t n, int32_t bytes, uint8_t *out) {
    using Pair = Lanes::Pair;
    double sums[8];
    int32_t k = 0;
    for (; k + 8 <= bytes; k += 8) {
        Pair s0 = Lanes::Zero(), s1 = Lanes::Zero(), s2 = Lanes::Zero(), s3 = Lanes::Zero();
        for (int32_t j = 0; j < n; ++j) {
            const double *p = rows[j] + k;
            s0 = Lanes::AddProduct(s0, weight[j], Lanes::Load(p));
            s1 = Lanes::AddProduct(s1, weight[j], Lanes::Load(p + 2));
            s2 = Lanes::AddProduct(s2, weight[j], Lanes::Load(p + 4));
            s3 = Lanes::AddProduct(s3, weight[j], Lanes::Load(p + 6));
        }
        Lanes::Store(sums, s0), Lanes::Store(sums + 2, s1), Lanes::Store(sums + 4, s2), Lanes::Store(sums + 6, s3);
        for (int32_t b = 0; b < 8; ++b) out[k + b] = (uint8_t)ResampleChannelValue(sums[b]);
    }
    for (; k < bytes; ++k) {
        double sum = 0.0;
        for (int32_t j = 0; j < n; ++j) sum += weight[j] * rows[j][k];
        out[k] = (uint8_t)ResampleChannelValue(sum);
    }
}

// The largest ring of widened rows the vertical pass holds.
const size_t RingBytesAtMost = (size_t)4 << 20;

// Builds the taps of every output index of a pass along a line of inLength values.
void MakeTaps(TapTable &taps, int32_t inLength, int32_t outLength, double factor, double blur,
              const ResampleFilter &filter) {
    double scale = blur * Larger(1.0 / factor, 1.0);
    double support = scale * filter.support;
    if (support <= 0.5) {
        support = 0.500001;
        scale = 1.0;
    }
    for (int32_t i = 0; i < outLength; ++i) {
        const double centre = (i + 0.5) / factor;
        const int32_t start = (int32_t)Larger(centre - support + 0.5, 0.0);
        const int32_t stop = (int32_t)Smaller(centre + support + 0.5, (double)inLength);
        const int32_t n = stop - start;
        double *weight = taps.weight + (size_t)i * taps.entries;
        double density = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            weight[j] = filter.kernel((start + j - centre + 0.5) / scale);
            density += weight[j];
        }
        if (density != 0.0 && density != 1.0) {
            const double reciprocal = 1.0 / density;
            for (int32_t j = 0; j < n; ++j) weight[j] *= reciprocal;
        }
        taps.start[i] = start;
        taps.count[i] = n > 0 ? n : 0;
    }
}

// The pixel-by-pixel reference: every tap through GetDibPixel, every result through SetDibPixel.
void PlainPass(const void *in, void *out, bool horizontal, int32_t channels, const TapTable &taps, int32_t outLength,
               int32_t across) {
    for (int32_t i = 0; i < outLength; ++i) {
        const double *weight = taps.weight + (size_t)i * taps.entries;
        for (int32_t a = 0; a < across; ++a) {
            double sum[4] = {0.0, 0.0, 0.0, 0.0};
            for (int32_t j = 0; j < taps.count[i]; ++j) {
                const int32_t position = taps.start[i] + j;
                const uint32_t value =
                    (uint32_t)(horizontal ? GetDibPixel(in, position, a) : GetDibPixel(in, a, position));
                if (channels == 1) {
                    sum[0] += weight[j] * value;
                } else {
                    for (int32_t c = 0; c < channels; ++c) sum[c] += weight[j] * (double)(value >> (8 * c) & 0xFF);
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

// Row by row from the stored bytes: the same sums in the same order as the reference, so
// the same results. Horizontally each input row is widened to doubles once; vertically the
// input rows the current output row reads are held as doubles in a ring of taps.entries rows.
bool RowPass(const void *in, void *out, bool horizontal, int32_t channels, const TapTable &taps) {
    const BITMAPINFOHEADER *inHeader = DibHeader(in), *outHeader = DibHeader(out);
    const int32_t inWidth = inHeader->biWidth, outWidth = outHeader->biWidth, outHeight = outHeader->biHeight;
    if (horizontal) {
        const size_t perPixel = channels == 1 ? 1 : 4;
        const LockedBlock block = LockedBlock::Fresh(GlobalAlloc(GHND, sizeof(double) * perPixel * (size_t)inWidth));
        if (!block) return false;
        double *wide = block.as<double>();
        for (int32_t y = 0; y < outHeight; ++y) {
            const uint8_t *from = PictureRow(in, y);
            uint8_t *to = PictureRow(out, y);
            if (channels == 1) {
                for (int32_t x = 0; x < inWidth; ++x) wide[x] = from[x];
                FilterIndexRowAcross(wide, taps, outWidth, to);
                continue;
            }
            for (int32_t x = 0; x < inWidth; ++x)
                for (int32_t c = 0; c < channels; ++c) wide[4 * (size_t)x + c] = from[(size_t)x * channels + c];
            if (channels == 3)
                FilterRowAcross<3>(wide, taps, outWidth, to);
            else
                FilterRowAcross<4>(wide, taps, outWidth, to);
        }
        return true;
    }
    const int32_t bytes = outWidth * channels, ring = taps.entries > 0 ? taps.entries : 1;
    const bool ringFits = (size_t)bytes * (size_t)ring * sizeof(double) <= RingBytesAtMost;
    // Where the ring would be large (a steep reduction of wide rows), one row of sums
    // instead: each input row widened as it is read and added in, in the same order.
    const size_t held = ringFits ? (size_t)ring : 2;
    const LockedBlock block =
        LockedBlock::Fresh(GlobalAlloc(GHND, (sizeof(double) * (size_t)bytes + sizeof(int32_t) + sizeof(double *)) * held));
    if (!block) return false;
    double *values = block.as<double>();
    if (!ringFits) {
        double *sums = values + bytes;
        for (int32_t y = 0; y < outHeight; ++y) {
            const double *weight = taps.weight + (size_t)y * taps.entries;
            for (int32_t k = 0; k < bytes; ++k) sums[k] = 0.0;
            for (int32_t j = 0; j < taps.count[y]; ++j) {
                const uint8_t *from = PictureRow(in, taps.start[y] + j);
                for (int32_t k = 0; k < bytes; ++k) values[k] = from[k];
                for (int32_t k = 0; k < bytes; ++k) sums[k] += weight[j] * values[k];
            }
            uint8_t *to = PictureRow(out, y);
            for (int32_t k = 0; k < bytes; ++k) to[k] = (uint8_t)ResampleChannelValue(sums[k]);
        }
        return true;
    }
    const double **rows = reinterpret_cast<const double **>(values + (size_t)bytes * ring);
    int32_t *heldRow = reinterpret_cast<int32_t *>(rows + ring);
    for (int32_t r = 0; r < ring; ++r) heldRow[r] = -1;
    for (int32_t y = 0; y < outHeight; ++y) {
        for (int32_t j = 0; j < taps.count[y]; ++j) {
            const int32_t row = taps.start[y] + j, slot = row % ring;
            double *slotValues = values + (size_t)slot * bytes;
            if (heldRow[slot] != row) {
                const uint8_t *from = PictureRow(in, row);
                for (int32_t k = 0; k < bytes; ++k) slotValues[k] = from[k];
                heldRow[slot] = row;
            }
            rows[j] = slotValues;
        }
        FilterRowDown(rows, taps.weight + (size_t)y * taps.entries, taps.count[y], bytes, PictureRow(out, y));
    }
    return true;
}

// Filters along one direction: output index i (a column when horizontal, a row when not)
// from the input along the same direction; the other coordinate runs over `across` values.
bool ResamplePass(const void *in, void *out, bool horizontal, double factor, double blur, const ResampleFilter &filter,
                  int32_t entries, bool plain) {
    const BITMAPINFOHEADER *inHeader = DibHeader(in), *outHeader = DibHeader(out);
    const int32_t bits = inHeader->biBitCount;
    const int32_t inLength = horizontal ? inHeader->biWidth : inHeader->biHeight;
    const int32_t outLength = horizontal ? outHeader->biWidth : outHeader->biHeight;
    const int32_t across = horizontal ? outHeader->biHeight : outHeader->biWidth;
    const int32_t channels = bits == 32 ? 4 : bits == 24 ? 3 : bits == 8 ? 1 : 0;
    if (!channels) return true;

    const LockedBlock block =
        LockedBlock::Fresh(GlobalAlloc(GHND, (sizeof(double) * (size_t)entries + 2 * sizeof(int32_t)) * (size_t)outLength));
    if (!block) return false;
    TapTable taps;
    taps.weight = block.as<double>();
    taps.start = reinterpret_cast<int32_t *>(taps.weight + (size_t)entries * outLength);
    taps.count = taps.start + outLength;
    taps.entries = entries;
    MakeTaps(taps, inLength, outLength, factor, blur, filter);
    if (!plain) return RowPass(in, out, horizontal, channels, taps);
    PlainPass(in, out, horizontal, channels, taps, outLength, across);
    return true;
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
    const LockedBlock locked(source);
    if (!locked) return nullptr;
    const void *in = locked.data();
    const BITMAPINFOHEADER *header = DibHeader(in);
    const int32_t sourceWidth = header->biWidth, sourceHeight = header->biHeight, bits = header->biBitCount;
    RgbPalette table;
    DibColourTable(in, table);

    LockedBlock result = LockedBlock::Fresh(CreatePackedDib(width, height, table, bits));
    if (!result) return nullptr;
    if (width == sourceWidth && height == sourceHeight && blur == 1.0) {
        GlobalFree(result.Keep());  // gone before the copy is made
        return DuplicateBlock(source);
    }
    // Nothing to sample from: the result keeps its zero pixels (and no factor is infinite).
    if (sourceWidth < 1 || sourceHeight < 1) return result.Keep();
    void *out = result.data();

    double xf = (double)width / sourceWidth, yf = (double)height / sourceHeight;
    if (xf < 0.0001) xf = 0.0001;
    if (yf < 0.0001) yf = 0.0001;
    static const ResampleFilter Mitchell = {MitchellKernel, 2.0}, Lanczos = {LanczosKernel, 3.0};
    const ResampleFilter &filter = xf * yf > 1.0 ? Mitchell : Lanczos;

    const double widest = Larger(Larger(blur * Larger(1.0 / xf, 1.0) * filter.support,
                                        blur * Larger(1.0 / yf, 1.0) * filter.support),
                                 Larger(filter.support, 0.5));
    const int32_t entries = (int32_t)(2.0 * widest + 3.0);

    const bool rowsFirst = ResizeRowsFirst(sourceWidth, sourceHeight, width, height);
    const LockedBlock intermediate =
        LockedBlock::Fresh(CreatePackedDib(rowsFirst ? width : sourceWidth, rowsFirst ? sourceHeight : height, table, bits));
    void *between = intermediate.data();
    const bool done =
        between && (rowsFirst ? ResamplePass(in, between, true, xf, blur, filter, entries, plain) &&
                                    ResamplePass(between, out, false, yf, blur, filter, entries, plain)
                              : ResamplePass(in, between, false, yf, blur, filter, entries, plain) &&
                                    ResamplePass(between, out, true, xf, blur, filter, entries, plain));
    return done ? result.Keep() : nullptr;
}

}  // namespace

HGLOBAL ResizeDib(HGLOBAL source, int32_t width, int32_t height, double blur) {
    return Resize(source, width, height, blur, false);
}

HGLOBAL ResizeDibPlain(HGLOBAL source, int32_t width, int32_t height, double blur) {
    return Resize(source, width, height, blur, true);
}

HGLOBAL ResizeDibPercent(HGLOBAL source, int32_t px, int32_t py) {
    int32_t width = 0, height = 0;
    {
        const LockedBlock in(source);
        if (!in) return nullptr;
        width = (int32_t)((double)DibHeader(in.data())->biWidth * px / 100.0 + 0.5);
        height = (int32_t)((double)DibHeader(in.data())->biHeight * py / 100.0 + 0.5);
    }
    return ResizeDib(source, width, height, 1.0);
}
