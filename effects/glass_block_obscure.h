/* glass_block_obscure.h - "Glass Block" (each square brick shows a half-size view of its
 * surroundings) and "Obscure" (each square block filled with its average colour).
 *
 * GlassBlockKernel(image, size S 4..64): a new image the caller owns, or null (also for
 *   S below 1). GlassBlockSourceColumn / GlassBlockSourceRow: the source column of result
 *   column x in a frame W wide, the source row of result row y in a frame H high.
 * ObscureKernel(image, level L 2..64): a new image or null (also for L below 1); blocks of
 *   L x L from the top-left corner, cut off at the right and bottom.
 *
 * form: KernelForm::Plain goes through GetDibPixel/SetDibPixel; the fast form uses the
 * 24-bit rows: the same bytes.
 */
#ifndef VORTICA_GLASS_BLOCK_OBSCURE_H
#define VORTICA_GLASS_BLOCK_OBSCURE_H

#include <stdint.h>

#include "effects/kernel_support.h"

int32_t GlassBlockSourceColumn(int32_t x, int32_t size, int32_t width);
int32_t GlassBlockSourceRow(int32_t y, int32_t size, int32_t height);
HGLOBAL GlassBlockKernel(HGLOBAL image, int32_t size, KernelForm form = KernelForm::Fast);
HGLOBAL ObscureKernel(HGLOBAL image, int32_t level, KernelForm form = KernelForm::Fast);

#endif /* VORTICA_GLASS_BLOCK_OBSCURE_H */
