/* oil_painting.h - "Oil Painting": every pixel takes the colour of the most frequent
 * brightness level in a diamond around it; near the border the diamond reaches into a
 * margin of the background colour.
 *
 * OilPaintingKernel(image, radius 100..400): a new image the caller owns, or null (nothing
 *   left allocated; also for a radius of -100 or less, which leaves no diamond). The margin
 *   has EffectBackgroundColor; OilPaintingWithBackground takes the colour given.
 * OilPaintingReach(radius): n, the diamond's half-width: 2 x ceil(radius / 100) + 1.
 * OilPaintingVisitOrder(n, columns, rows): the diamond's offsets (rows count downward) in the
 *   order they are counted, into arrays of OilPaintingDiamondSize(n) entries.
 * PadDib(image, width, height, left, top, fill): a new image of that size with the image's
 *   depth and colour table, every pixel fill, the image's pixels copied to (x + left,
 *   y + top); null on failure.
 * BrightnessLevel(colour): (blue x 3735 + green x 19235 + red x 9798) >> 15.
 *
 * form: KernelForm::Plain walks the diamond's loops through GetDibPixel/SetDibPixel
 * into a padded result that is cut out at the end; the fast form counts a plane of
 * precomputed levels (the frame's in a margin of the background's, a byte a cell: the only
 * copy it makes), slid one column at a time, and writes the result directly: the same bytes.
 */
#ifndef VORTICA_OIL_PAINTING_H
#define VORTICA_OIL_PAINTING_H

#include <stdint.h>

#include "effects/kernel_support.h"

int32_t OilPaintingReach(int32_t radius);
int32_t OilPaintingDiamondSize(int32_t n);
void OilPaintingVisitOrder(int32_t n, int32_t *columns, int32_t *rows);
uint32_t BrightnessLevel(uint32_t colour);
HGLOBAL PadDib(HGLOBAL image, int32_t width, int32_t height, int32_t left, int32_t top, COLORREF fill,
               KernelForm form = KernelForm::Fast);
HGLOBAL OilPaintingKernel(HGLOBAL image, int32_t radius);
HGLOBAL OilPaintingWithBackground(HGLOBAL image, int32_t radius, COLORREF background,
                                  KernelForm form = KernelForm::Fast);

#endif /* VORTICA_OIL_PAINTING_H */
