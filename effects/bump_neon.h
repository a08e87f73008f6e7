/* bump_neon.h - the Bump and Neon kernels (3 x 3 neighbourhoods, edge pixels repeated).
 *
 * BumpKernel(source): relief from the fixed weights -1 -1 0 / -1 1 1 / 0 1 1 (rows from the
 * top), limited to 0..255. NeonKernel(source): each channel becomes the Prewitt gradient
 * length sqrt(a^2 + b^2) / 1.8, truncated and limited to 255.
 *
 * Both return a new image shaped after the source (the caller owns it) or null when the
 * source cannot be locked or the result cannot be made. The source is not changed. The fast
 * form walks 24-bit rows; other depths take the plain per-pixel form.
 */
#ifndef VORTICA_BUMP_NEON_H
#define VORTICA_BUMP_NEON_H

#include "effects/kernel_support.h"

HGLOBAL BumpKernel(HGLOBAL source, KernelForm form = KernelForm::Fast);
HGLOBAL NeonKernel(HGLOBAL source, KernelForm form = KernelForm::Fast);

#endif /* VORTICA_BUMP_NEON_H */
