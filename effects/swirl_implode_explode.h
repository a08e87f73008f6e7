/* swirl_implode_explode.h - geometric effects that move pixels inside an ellipse.
 *
 * SampleBilinear(source, x, y, fallback): the locked 24-bit source sampled at (x, y), picture
 * coordinates, shifted half a pixel right and down; pixels outside the picture read as the
 * fallback colour, and positions beyond it return the fallback itself.
 *
 * SwirlKernel(source, position 0..2880): turns the picture round its centre by
 * position - 1440 degrees at the centre, not at all at the rim.
 * ImplodeKernel / ExplodeKernel(source, strength 1..100, centre column %, centre row %):
 * pull the picture towards, or push it out from, the centre.
 * The ...WithFallback forms take the colour outside the picture in place of
 * EffectBackgroundColor. Each returns a new image shaped after the source (the caller's) or
 * null when the source cannot be locked or the result cannot be made. Swirl walks 24-bit rows
 * and returns null for other depths; Implode and Explode take the plain per-pixel form on
 * other depths. The source is not changed.
 */
#ifndef VORTICA_SWIRL_IMPLODE_EXPLODE_H
#define VORTICA_SWIRL_IMPLODE_EXPLODE_H

#include <stdint.h>

#include "effects/kernel_support.h"

COLORREF SampleBilinear(const void *source, double x, double y, COLORREF fallback);

HGLOBAL SwirlKernel(HGLOBAL source, int32_t position);
HGLOBAL ImplodeKernel(HGLOBAL source, int32_t strength, int32_t centreX, int32_t centreY);
HGLOBAL ExplodeKernel(HGLOBAL source, int32_t strength, int32_t centreX, int32_t centreY);

HGLOBAL SwirlKernelWithFallback(HGLOBAL source, int32_t position, COLORREF fallback, KernelForm form = KernelForm::Fast);
/* amount: strength / 100 for Implode, -strength / 100 for Explode. */
HGLOBAL PinchKernelWithFallback(HGLOBAL source, double amount, int32_t centreX, int32_t centreY, COLORREF fallback,
                                KernelForm form = KernelForm::Fast);

#endif /* VORTICA_SWIRL_IMPLODE_EXPLODE_H */
