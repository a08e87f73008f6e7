/* water_drops_ripple.h - "Water Drops" (every pixel from a small random offset) and "Ripple"
 * (every pixel from an offset that is a sine of its distance from a centre, sampled
 * bilinearly).
 *
 * WaterDropsKernel(image, radius A 3..12): a new image the caller owns, or null (also for A
 *   below 1). Seeds the standard library's generator (srand) with the clock's seconds at
 *   every call, so frames filtered within one second share a pattern; offsets leaving the
 *   frame keep the pixel's own colour.
 * SetWaterDropsClock(clock): the seconds Water Drops seeds with; null restores time().
 * RippleKernel(image, centerX 0..200, centerY 0..200, amplitude 70..8000, wavelength
 *   400..5000, phase 0..360, energy 1..100, dissipate): a new image or null.
 * RippleCentre(size, center): the centre along one axis, (size x (center - 100)) / 100 (an
 *   integer division) + size x 0.5; Center 100 is the middle of the frame.
 * BilinearMix(fx, fy, c00, c10, c01, c11): the four bytes of the pixel values mixed
 *   separately, in single precision, each truncated.
 *
 * form: KernelForm::Plain goes through GetDibPixel/SetDibPixel; the fast form uses the
 * 24-bit rows: the same bytes.
 */
#ifndef VORTICA_WATER_DROPS_RIPPLE_H
#define VORTICA_WATER_DROPS_RIPPLE_H

#include <stdint.h>

#include "effects/kernel_support.h"

typedef int64_t (*WaterDropsClock)(void);
void SetWaterDropsClock(WaterDropsClock clock);
HGLOBAL WaterDropsKernel(HGLOBAL image, int32_t radius, KernelForm form = KernelForm::Fast);

double RippleCentre(int32_t size, int32_t center);
uint32_t BilinearMix(float fx, float fy, uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11);
HGLOBAL RippleKernel(HGLOBAL image, int32_t centerX, int32_t centerY, int32_t amplitude, int32_t wavelength,
                     int32_t phase, int32_t energy, bool dissipate, KernelForm form = KernelForm::Fast);

#endif /* VORTICA_WATER_DROPS_RIPPLE_H */
