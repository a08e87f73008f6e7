// Emboss: a Gaussian relief matrix run through a wrap-around square convolution.
#include "effects/emboss.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/effect.h"

namespace {

inline int32_t Wrap(int32_t value, int32_t size) {
    const int32_t m = value % size;
    return m < 0 ? m + size : m;
}

inline uint8_t ConvolvedChannel(double sum, double weightSum) {
    if (weightSum != 0 && weightSum != 1) sum = sum / weightSum;
    if (sum < 0) return 0;
    if (sum > 255) return 255;
    return (uint8_t)(int32_t)(sum + 0.5);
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

// acc[k] += weight_j * source[k + 3 j] for every nonzero weight of one matrix row, in order.
// Each accumulator sees the same additions in the same order as the per-pixel form; a zero
// weight would only add a zero, so it is left out.
void AccumulateMatrixRow(double *acc, const double *source, int32_t count, const int32_t *offsets,
                         const double *weights, int32_t termCount) {
    int32_t k = 0;
#if defined(__SSE2__)
    for (; k + 8 <= count; k += 8) {
        __m128d a0 = _mm_loadu_pd(acc + k), a1 = _mm_loadu_pd(acc + k + 2);
        __m128d a2 = _mm_loadu_pd(acc + k + 4), a3 = _mm_loadu_pd(acc + k + 6);
        for (int32_t t = 0; t < termCount; ++t) {
            const __m128d weight = _mm_set1_pd(weights[t]);
            const double *s = source + k + offsets[t];
            a0 = _mm_add_pd(a0, _mm_mul_pd(weight, _mm_loadu_pd(s)));
            a1 = _mm_add_pd(a1, _mm_mul_pd(weight, _mm_loadu_pd(s + 2)));
            a2 = _mm_add_pd(a2, _mm_mul_pd(weight, _mm_loadu_pd(s + 4)));
            a3 = _mm_add_pd(a3, _mm_mul_pd(weight, _mm_loadu_pd(s + 6)));
        }
        _mm_storeu_pd(acc + k, a0);
        _mm_storeu_pd(acc + k + 2, a1);
        _mm_storeu_pd(acc + k + 4, a2);
        _mm_storeu_pd(acc + k + 6, a3);
    }
#endif
    for (; k < count; ++k) {
        double a = acc[k];
        for (int32_t t = 0; t < termCount; ++t) a += weights[t] * source[k + offsets[t]];
        acc[k] = a;
    }
}

// The same sums over 24-bit rows: the picture is widened by h wrapped pixels on either side
// and held as doubles, so that one matrix row is a run of shifted reads.
int32_t ConvolveRows(const KernelImages &images, int32_t n, const double *matrix, double weightSum) {
    const int32_t w = images.width, hgt = images.height, h = (n - 1) / 2;
    const size_t paddedRow = 3 * ((size_t)w + 2 * (size_t)h);
    const int32_t rowValues = 3 * w;
    HGLOBAL planeBlock, accBlock, termBlock;
    double *plane = static_cast<double *>(LockScratch(paddedRow * (size_t)hgt * sizeof(double), &planeBlock));
    double *acc = static_cast<double *>(LockScratch((size_t)rowValues * sizeof(double), &accBlock));
    // Per matrix row: the nonzero weights and their offsets into a padded row.
    uint8_t *terms = static_cast<uint8_t *>(LockScratch((size_t)n * n * (sizeof(double) + sizeof(int32_t)), &termBlock));
    if (!plane || !acc || !terms) {
        ReleaseLocked(planeBlock);
        ReleaseLocked(accBlock);
        ReleaseLocked(termBlock);
        return 0;
    }
    double *weights = reinterpret_cast<double *>(terms);
    int32_t *offsets = reinterpret_cast<int32_t *>(terms + (size_t)n * n * sizeof(double));
    int32_t termCounts[64];
    for (int32_t i = 0; i < n; ++i) {
        termCounts[i] = 0;
        for (int32_t j = 0; j < n; ++j)
            if (matrix[i * n + j] != 0) {
                weights[i * n + termCounts[i]] = matrix[i * n + j];
                offsets[i * n + termCounts[i]] = 3 * j;
                ++termCounts[i];
            }
    }
    for (int32_t y = 0; y < hgt; ++y) {
        const uint8_t *row = PictureRow(images.source, y);
        double *padded = plane + (size_t)y * paddedRow;
        for (int32_t q = 0; q < w + 2 * h; ++q) {
            const uint8_t *pixel = row + 3 * Wrap(q - h, w);
            padded[3 * q] = pixel[0];
            padded[3 * q + 1] = pixel[1];
            padded[3 * q + 2] = pixel[2];
        }
    }
    for (int32_t y = 0; y < hgt; ++y) {
        std::memset(acc, 0, (size_t)rowValues * sizeof(double));
        for (int32_t i = 0; i < n; ++i)
            AccumulateMatrixRow(acc, plane + (size_t)Wrap(y + h - i, hgt) * paddedRow, rowValues, offsets + i * n,
                                weights + i * n, termCounts[i]);
        uint8_t *out = PictureRow(images.result, y);
        for (int32_t k = 0; k < rowValues; ++k) out[k] = ConvolvedChannel(acc[k], weightSum);
    }
    ReleaseLocked(planeBlock);
    ReleaseLocked(accBlock);
    ReleaseLocked(termBlock);
    return 1;
}

}  // namespace

HGLOBAL ConvolveSquare(HGLOBAL image, int32_t n, const double *matrix, KernelForm form) {
    KernelImages images;
    if (!OpenKernelImages(image, &images)) return nullptr;
    if (n < 1 || n % 2 == 0 || images.width < n || images.height < n) return AbandonKernelImages(&images);
    double weightSum = 0;
    for (int32_t i = 0; i < n * n; ++i) weightSum += matrix[i];
    if (form == KernelForm::Plain || images.bits != 24 || n > 64)
        ConvolvePixels(images, n, matrix, weightSum);
    else if (!ConvolveRows(images, n, matrix, weightSum))
        return AbandonKernelImages(&images);
    return CloseKernelImages(&images);
}

void FillEmbossMatrix(double *matrix, int32_t n, uint32_t radius) {
    const int32_t h = (n - 1) / 2;
    const double r = (double)radius / 10;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            const int32_t dx = j - h, dy = h - i;
            double weight = 0;
            if (dx != dy) {
                const double e = std::exp(-(double)(dx * dx + dy * dy) / (r * r));
                weight = (dx >= 0 && dy <= 0) ? 8 * e : -8 * e;
            }
            matrix[i * n + j] = weight;
        }
}

HGLOBAL EmbossKernel(HGLOBAL image, uint32_t radius, int32_t depth, KernelForm form) {
    const int32_t n = depth % 2 != 0 ? depth : depth + 1;
    if (n < 1) return nullptr;
    HGLOBAL matrixBlock;
    double *matrix = static_cast<double *>(LockScratch((size_t)n * n * sizeof(double), &matrixBlock));
    if (!matrix) return nullptr;
    FillEmbossMatrix(matrix, n, radius);
    HGLOBAL result = ConvolveSquare(image, n, matrix, form);
    ReleaseLocked(matrixBlock);
    return result;
}

namespace {

// Declared Depth first (the settings order); the kernel takes Radius, then Depth.
HGLOBAL ApplyEmboss(HGLOBAL source, const int32_t *values) {
    return EmbossKernel(source, (uint32_t)values[1], values[0]);
}

}  // namespace

// Settings of "Emboss", in settings-file order.
uint32_t Style000Depth = 15;
uint32_t Style000Radius = 5;

static const EffectParam kEmbossParams[] = {
    {"Depth", ParamScrollBar, 103, &Style000Depth, "15,50,25", "Depth:", 0},
    {"Radius", ParamScrollBar, 100, &Style000Radius, "4,45,5", "Radius:", 0},
};

const EffectEntry EmbossEffect = {"Emboss", 0, 100, 105, kEmbossParams,
                              sizeof kEmbossParams / sizeof kEmbossParams[0], ApplyEmboss, nullptr, nullptr};
