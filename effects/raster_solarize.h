/* raster_solarize.h - the Raster and Solarize kernels.
 *
 * RasterKernel(source, density 1..255, size 1..8): a new 24-bit image in which rows 0..size-1,
 * 2*size..3*size-1, ... (from the top) are blended with the background colour
 * (EffectBackgroundColor) at the given density. RasterKernelWithTint is the same with the
 * tint given. Null when the source cannot be locked, the result cannot be made, or size < 1.
 *
 * SolarizeKernel(source, threshold 1..255): a new image shaped after the 24-bit source in
 * which every byte below the threshold is inverted. Null on failure or a source that is not
 * 24-bit (its rows are walked three bytes a pixel).
 *
 * Neither kernel changes or frees its source; the result belongs to the caller.
 */
#ifndef VORTICA_RASTER_SOLARIZE_H
#define VORTICA_RASTER_SOLARIZE_H

#include <stdint.h>

#include "effects/kernel_support.h"

HGLOBAL RasterKernel(HGLOBAL source, int32_t density, int32_t size);
HGLOBAL RasterKernelWithTint(HGLOBAL source, int32_t density, int32_t size, COLORREF tint,
                             KernelForm form = KernelForm::Fast);
HGLOBAL SolarizeKernel(HGLOBAL source, int32_t threshold);

#endif /* VORTICA_RASTER_SOLARIZE_H */
