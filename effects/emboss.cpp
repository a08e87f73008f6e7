// Emboss: a Gaussian relief matrix run through a wrap-around square convolution.
#include "effects/emboss.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/param_declarations.h"

namespace {

// Builds a relief matrix from a Gaussian bell and convolves a picture with it, the coordinates
// wrapping at the edges. EmbossKernel makes the matrix size odd, fills the matrix and hands it to
// ConvolveSquare, which opens source and result, sums the weights and picks a route:
// ConvolvePixels goes pixel by pixel, ConvolveRows works on padded rows of doubles. Both routes
// take the weights in the same order and end in ConvolvedChannel, so they round alike.
inline int32_t Wrap(int32_t value, int32_t size) {
    // The remainder takes the sign of the dividend: with size 10, -3 gives -3 and is lifted to 7,
    // while 12 gives 2 directly.
    const int32_t m = value % size;
    return m < 0 ? m + size : m;
}

inline bool DividesBy(double weightSum) { return weightSum != 0 && weightSum != 1; }

// Below 0 gives 0 and above 255 gives 255, else rounded: limiting first and rounding after
// gives the same for every finite value, without a branch.
inline uint8_t LimitedChannel(double value) {
    const double limited = std::min(std::max(value, 0.0), 255.0);
    return (uint8_t)(int32_t)(limited + 0.5);
}

inline uint8_t ConvolvedChannel(double sum, double weightSum) {
    return LimitedChannel(DividesBy(weightSum) ? sum / weightSum : sum);
}

// Every pixel through GetDibPixel with wrapped coordinates, the sums in storage order.
void ConvolvePixels(const KernelImages &images, int32_t n, const double *matrix, double weightSum) {
    const int32_t w = images.width, hgt = images.height, h = (n - 1) / 2;
    for (int32_t y = 0; y < hgt; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double red = 0, green = 0, blue = 0;
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j < n; ++j) {
                    const double weight = matrix[i * n + j];
                    const uint32_t c = (uint32_t)GetDibPixel(images.source, Wrap(x + j - h, w), Wrap(y + h - i, hgt));
                    red += weight * (double)(c & 0xFF);
                    green += weight * (double)((c >> 8) & 0xFF);
                    blue += weight * (double)((c >> 16) & 0xFF);
                }
            SetDibPixel(images.result, x, y,
                        ConvolvedChannel(red, weightSum) | (uint32_t)ConvolvedChannel(green, weightSum) << 8 |
                            (uint32_t)ConvolvedChannel(blue, weightSum) << 16);
        }
}

// The nonzero weights of each matrix row, with their offsets into a widened row of values;
// a zero weight would only add a zero, so it is left out.
struct MatrixTerms {
    const double *weights;
    const int32_t *offsets;
    const int32_t *counts;  // per matrix row; row i's terms start at i * n
    int32_t n;
};

// Count blocks of Width values, out[k...] from rows[i][k + offset] summed matrix row by matrix
// row and term by term: each value sees the same additions in the same order as the
// per-pixel form, whatever the width, so every width gives the same bytes.
template <int Width, int Count>
inline __attribute__((always_inline)) void ConvolveBlock(const double *const *rows, const MatrixTerms &terms,
                                                         int32_t k, double weightSum, uint8_t *out) {
    typedef double Lanes __attribute__((vector_size(8 * Width)));
    Lanes acc[Count];
#pragma GCC unroll 16
    for (int32_t c = 0; c < Count; ++c) acc[c] = Lanes{};
    for (int32_t i = 0; i < terms.n; ++i) {
        const double *row = rows[i] + k;
        const double *weights = terms.weights + i * terms.n;
        const int32_t *offsets = terms.offsets + i * terms.n;
        for (int32_t t = 0; t < terms.counts[i]; ++t) {
            const Lanes weight = Lanes{} + weights[t];
            const double *from = row + offsets[t];
#pragma GCC unroll 16
            for (int32_t c = 0; c < Count; ++c) {
                Lanes values;
                std::memcpy(&values, from + c * Width, sizeof values);
                acc[c] = acc[c] + weight * values;
            }
        }
    }
    if (DividesBy(weightSum))  // the same division lane by lane
#pragma GCC unroll 16
        for (int32_t c = 0; c < Count; ++c) acc[c] = acc[c] / weightSum;
    double values[Width * Count];
    std::memcpy(values, acc, sizeof values);
    for (int32_t m = 0; m < Width * Count; ++m) out[k + m] = LimitedChannel(values[m]);
}

// One output row of count values, Width x Count at a time and the rest one by one.
template <int Width, int Count>
inline __attribute__((always_inline)) void ConvolveRowWith(const double *const *rows, const MatrixTerms &terms,
                                                           int32_t count, double weightSum, uint8_t *out) {
    int32_t k = 0;
    for (; k + Width * Count <= count; k += Width * Count) ConvolveBlock<Width, Count>(rows, terms, k, weightSum, out);
    for (; k < count; ++k) ConvolveBlock<1, 1>(rows, terms, k, weightSum, out);
}

typedef void (*ConvolveRowFn)(const double *const *, const MatrixTerms &, int32_t, double, uint8_t *);

void ConvolveRowScalar(const double *const *rows, const MatrixTerms &terms, int32_t count, double weightSum,
                       uint8_t *out) {
    ConvolveRowWith<1, 1>(rows, terms, count, weightSum, out);
}

// Twelve blocks of two: enough sums in flight that the additions do not wait on each other.
void ConvolveRowPairs(const double *const *rows, const MatrixTerms &terms, int32_t count, double weightSum,
                      uint8_t *out) {
    ConvolveRowWith<2, 12>(rows, terms, count, weightSum, out);
}

#if defined(VORTICA_X86_DISPATCH)
__attribute__((target("avx2"))) void ConvolveRowQuads(const double *const *rows, const MatrixTerms &terms,
                                                      int32_t count, double weightSum, uint8_t *out) {
    ConvolveRowWith<4, 12>(rows, terms, count, weightSum, out);
}
#endif

ConvolveRowFn ConvolveRowFor(VectorPath path) {
#if defined(VORTICA_X86_DISPATCH)
    if (path == VectorPath::Avx2) return ConvolveRowQuads;
#endif
    return path == VectorPath::Scalar ? ConvolveRowScalar : ConvolveRowPairs;
}

// The same sums over 24-bit rows: each source row is widened by h wrapped pixels on either
// side and held as doubles, so that one matrix row is a run of shifted reads. Only the n rows
// the current output row reads are held, in a ring: n widened rows of doubles, about a
// frame or less for frames at least 8 n rows high.
Result ConvolveRows(const KernelImages &images, int32_t n, const double *matrix, double weightSum, VectorPath path) {
    const int32_t w = images.width, hgt = images.height, h = (n - 1) / 2;
    const size_t paddedRow = 3 * ((size_t)w + 2 * (size_t)h);
    const int32_t rowValues = 3 * w;
    const WorkBlock ringBlock(paddedRow * (size_t)n * sizeof(double));
    const size_t termBytes = (size_t)n * n * (sizeof(double) + sizeof(int32_t)) + (size_t)n * (sizeof(int32_t) * 2 + sizeof(double *));
    const WorkBlock termBlock(termBytes);
    if (!ringBlock || !termBlock) return Result::OutOfMemory;
    double *ring = ringBlock.as<double>();
    uint8_t *terms = termBlock.as<uint8_t>();
    double *weights = reinterpret_cast<double *>(terms);
    const double **rows = reinterpret_cast<const double **>(weights + (size_t)n * n);
    int32_t *offsets = reinterpret_cast<int32_t *>(rows + n);
    int32_t *termCounts = offsets + (size_t)n * n, *held = termCounts + n;
    for (int32_t i = 0; i < n; ++i) {
        termCounts[i] = 0;
        held[i] = -1;
        for (int32_t j = 0; j < n; ++j)
            if (matrix[i * n + j] != 0) {
                weights[i * n + termCounts[i]] = matrix[i * n + j];
                offsets[i * n + termCounts[i]] = 3 * j;
                ++termCounts[i];
            }
    }
    const MatrixTerms matrixTerms = {weights, offsets, termCounts, n};
    const ConvolveRowFn convolveRow = ConvolveRowFor(path);
    for (int32_t y = 0; y < hgt; ++y) {
        for (int32_t i = 0; i < n; ++i) {
            // n rows in a row of the frame fall on n different slots, wrapped or not.
            const int32_t source = Wrap(y + h - i, hgt), slot = Wrap(y + h - i, n);
            double *widened = ring + (size_t)slot * paddedRow;
            if (held[slot] != source) {
                const uint8_t *row = PictureRow(images.source, source);
                for (int32_t q = 0; q < w + 2 * h; ++q) {
                    const uint8_t *pixel = row + 3 * Wrap(q - h, w);
                    widened[3 * q] = pixel[0];
                    widened[3 * q + 1] = pixel[1];
                    widened[3 * q + 2] = pixel[2];
                }
                held[slot] = source;
            }
            rows[i] = widened;
        }
        convolveRow(rows, matrixTerms, rowValues, weightSum, PictureRow(images.result, y));
    }
    return Result::Ok;
}

}  // namespace

HGLOBAL ConvolveSquare(HGLOBAL image, int32_t n, const double *matrix, KernelForm form, VectorPath path) {
    KernelImages images(image);
    if (!images) return nullptr;
    if (n < 1 || n % 2 == 0 || images.width < n || images.height < n) return nullptr;
    double weightSum = 0;
    for (int32_t i = 0; i < n * n; ++i) weightSum += matrix[i];
    if (form == KernelForm::Plain || images.bits != 24)
        ConvolvePixels(images, n, matrix, weightSum);
    else if (!ConvolveRows(images, n, matrix, weightSum, path))
        return nullptr;
    return images.Keep();
}

void FillEmbossMatrix(double *matrix, int32_t n, uint32_t radius) {
    const int32_t h = (n - 1) / 2;
    const double r = (double)radius / 10;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            const int32_t dx = j - h, dy = h - i;
            double weight = 0;
            // The zero diagonal includes the centre, so the exponent is not 0 / 0 even for radius
            // 0; there it is minus infinity and all weights become zero.
            if (dx != dy) {
                const double e = std::exp(-(double)(dx * dx + dy * dy) / (r * r));
                // The quadrant dx >= 0, dy <= 0 is positive and the rest negative. For n = 5 that
                // makes 8 positive and 12 negative weights, so the sum falls below zero.
                weight = (dx >= 0 && dy <= 0) ? 8 * e : -8 * e;
            }
            matrix[i * n + j] = weight;
        }
}

HGLOBAL EmbossKernel(HGLOBAL image, uint32_t radius, int32_t depth, KernelForm form) {
    const int32_t n = depth % 2 != 0 ? depth : depth + 1;
    if (n < 1) return nullptr;
    const WorkBlock matrixBlock((size_t)n * n * sizeof(double));
    double *matrix = matrixBlock.as<double>();
    if (!matrix) return nullptr;
    FillEmbossMatrix(matrix, n, radius);
    return ConvolveSquare(image, n, matrix, form);
}

namespace {

// Declared Depth first (the settings order); the kernel takes Radius, then Depth.
HGLOBAL ApplyEmboss(HGLOBAL source, const int32_t *values) {
    return EmbossKernel(source, (uint32_t)values[1], values[0]);
}

}  // namespace

// Settings of "Emboss", in settings-file order; the pane's template starts Depth at 25.
#define EMBOSS_PARAMS(PARAM)                                                               \
    PARAM(Style000Depth, ScrollBar(1, "Depth", "Depth:", 15, 50, 15).ControlDefault(25)) \
    PARAM(Style000Radius, ScrollBar(0, "Radius", "Radius:", 4, 45, 5))
DECLARE_EFFECT_PARAMS(kEmbossParams, 100, EMBOSS_PARAMS);

const EffectEntry EmbossEffect = DeclaredEffect("Emboss", 0, kEmbossParams, ApplyEmboss);
