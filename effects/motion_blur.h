/* motion_blur.h - "Motion Blur": every pixel becomes a weighted mean of the pixels on a line
 * that starts at it and runs in a chosen direction, the weights falling off like half a
 * Gaussian bell.
 *
 * MotionBlurKernel(image, depth 5..50, radius 5..300, angle 0..359 degrees clockwise from
 *   straight up; depth above 0): a new image the caller owns, or null (nothing left
 *   allocated). Taps outside the frame take EffectBackgroundColor; MotionBlurWithBackground
 *   takes the colour given.
 * MotionBlurWeights(n, sigma, &weights): the tap count (3 when n is below 1) and a new GHND
 *   block of that many doubles adding up to 1, which the caller frees; 0 and a null block
 *   when it cannot be allocated.
 * MotionBlurOffsets(n, angle, columns, rows): the n tap offsets (column, row; rows count
 *   upward) into the two arrays.
 *
 * form: KernelForm::Plain reads taps with GetDibPixel and writes with SetDibPixel; the
 * fast form uses the 24-bit rows: the same bytes.
 */
#ifndef VORTICA_MOTION_BLUR_H
#define VORTICA_MOTION_BLUR_H

#include <stdint.h>

#include "effects/kernel_support.h"

int32_t MotionBlurWeights(int32_t n, double sigma, HGLOBAL *weights);
void MotionBlurOffsets(int32_t n, int32_t angle, int32_t *columns, int32_t *rows);
HGLOBAL MotionBlurKernel(HGLOBAL image, int32_t depth, int32_t radius, int32_t angle);
HGLOBAL MotionBlurWithBackground(HGLOBAL image, int32_t depth, int32_t radius, int32_t angle, COLORREF background,
                                 KernelForm form = KernelForm::Fast);

#endif /* VORTICA_MOTION_BLUR_H */
