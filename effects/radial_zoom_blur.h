/* radial_zoom_blur.h - "Radial Blur" (along circles about the frame's centre) and "Zoom Blur"
 * (along lines toward it), both averages of point samples.
 *
 * RadialBlurKernel(image, angle in degrees, 1..45): a new image the caller owns, or null
 *   (nothing left allocated). Samples come from the result while it is written, in row order,
 *   and from the background colour outside the frame: EffectBackgroundColor for the public
 *   kernel, the given colour for RadialBlurWithBackground. A negative angle small enough to
 *   leave fewer than two samples gives null.
 * RadialBlurSamples: the number of angular samples N for a frame and angle.
 * ZoomBlurKernel(image, displacement 100..1000, cycles 4..40): a new image or null. Cycles
 *   below 1 copy the frame.
 *
 * form: KernelForm::Plain goes through GetDibPixel/SetDibPixel (Zoom Blur also computes
 * every sample position per pixel); the fast form walks 24-bit rows (Zoom Blur from tables of
 * sample columns and rows): the same bytes.
 */
#ifndef VORTICA_RADIAL_ZOOM_BLUR_H
#define VORTICA_RADIAL_ZOOM_BLUR_H

#include <stdint.h>

#include "effects/kernel_support.h"

int32_t RadialBlurSamples(int32_t width, int32_t height, int32_t angle);
HGLOBAL RadialBlurKernel(HGLOBAL image, int32_t angle);
HGLOBAL RadialBlurWithBackground(HGLOBAL image, int32_t angle, COLORREF background,
                                 KernelForm form = KernelForm::Fast);
HGLOBAL ZoomBlurKernel(HGLOBAL image, int32_t displacement, int32_t cycles, KernelForm form = KernelForm::Fast);

#endif /* VORTICA_RADIAL_ZOOM_BLUR_H */
