/* resample.h - separable image scaling.
 *
 * ResizeDib(source, width, height, blur) -> a new PackedDib of the given size, the source's
 *   depth and colour table, or null. Two filtering passes (rows and columns) through an
 *   intermediate image; Mitchell-Netravali cubic (B = C = 1/3) when the area grows, three-
 *   lobed Lanczos otherwise. 24- and 32-bit images are filtered per channel, 8-bit images by
 *   index; 1- and 4-bit results stay zero. The same size with blur 1.0 returns an exact copy
 *   of the block; a source without pixels gives a zero image of the asked size. The source
 *   is not changed or freed. Null on any failure to lock or allocate, nothing left
 *   allocated. The result belongs to the caller.
 *
 * ResizeDibPlain: the same results through GetDibPixel and SetDibPixel for every tap, the
 *   reference form that ResizeDib's row walk is compared with.
 *
 * ResizeDibPercent(source, px, py) -> ResizeDib(source, trunc(width px / 100 + 0.5),
 *   trunc(height py / 100 + 0.5), 1.0).
 *
 * Exposed for tests: ResizeRowsFirst(sw, sh, w, h) -> 1 when the horizontal pass runs first
 *   (w (sh + h) > h (sw + w), unsigned 32-bit products); MitchellKernel, LanczosKernel;
 *   ResampleChannelValue(sum) -> 0 below 0, 255 above 255, else trunc(sum + 0.5).
 */
#ifndef VORTICA_RESAMPLE_H
#define VORTICA_RESAMPLE_H

#include <stdint.h>

#include "image/dib.h"

HGLOBAL ResizeDib(HGLOBAL source, int32_t width, int32_t height, double blur);
HGLOBAL ResizeDibPlain(HGLOBAL source, int32_t width, int32_t height, double blur);
HGLOBAL ResizeDibPercent(HGLOBAL source, int32_t px, int32_t py);

int32_t ResizeRowsFirst(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height);
double MitchellKernel(double x);
double LanczosKernel(double x);
uint32_t ResampleChannelValue(double sum);

#endif /* VORTICA_RESAMPLE_H */
