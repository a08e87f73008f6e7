/* gaussian_blur.h - the Gaussian Blur kernel: a separable bell filter, or a box filter on
 * frames narrower than the tap list.
 *
 * GaussianBlurKernel(image, radius, depth): GaussianTapLength(depth) taps of a bell with
 * sigma radius / 10 pixels, run along the rows and then the columns (SeparableGaussian);
 * when the frame is narrower than that, BoxBlur. Returns a new image (the caller's) or null.
 * The source is not changed.
 *
 * GaussianTapLength(depth): the integer part of 2 * ceil(depth / 10) + 1 (single precision),
 * 3 when that is below 1.
 * GaussianTaps(count, sigma, taps): fills count weights (count < 1 is taken as 3, and the
 * count used is returned) that sum to 1 in single precision; taps holds at least
 * max(count, 3) floats.
 * BlurLine(taps, count, source, destination, length): one run of length three-byte pixels,
 * each byte filtered separately, the ends renormalised; nothing is written when count >
 * length.
 * SeparableGaussian(image, depth, radius): the two passes; null on failure or when the image
 * is not 24-bit. BoxBlur(image, depth): running means of radius depth / 6 with clamped
 * windows, rows then columns; null when that radius is below 1, the image is not 24-bit, or
 * on failure.
 */
#ifndef VORTICA_GAUSSIAN_BLUR_H
#define VORTICA_GAUSSIAN_BLUR_H

#include <stdint.h>

#include "effects/kernel_support.h"

HGLOBAL GaussianBlurKernel(HGLOBAL image, uint32_t radius, uint32_t depth, KernelForm form = KernelForm::Fast);
int32_t GaussianTapLength(uint32_t depth);
int32_t GaussianTaps(int32_t count, float sigma, float *taps);
void BlurLine(const float *taps, int32_t count, const uint8_t *source, uint8_t *destination, int32_t length);
HGLOBAL SeparableGaussian(HGLOBAL image, uint32_t depth, uint32_t radius, KernelForm form = KernelForm::Fast);
HGLOBAL BoxBlur(HGLOBAL image, uint32_t depth);

#endif /* VORTICA_GAUSSIAN_BLUR_H */
