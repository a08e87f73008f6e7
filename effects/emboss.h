/* emboss.h - the Emboss kernel and the square convolution it runs on.
 *
 * EmbossKernel(image, radius, depth): an n x n relief matrix (n = depth, or depth + 1 when
 * depth is even; bell width radius / 10) applied with ConvolveSquare. Null when the matrix
 * cannot be allocated, n < 1, or ConvolveSquare fails.
 *
 * FillEmbossMatrix(matrix, n, radius): the n x n weights, stored row by row, the first row
 * being the offset dy = +h (farthest below the target), the last dy = -h; columns dx = -h..h.
 *
 * ConvolveSquare(image, n, matrix): a new image shaped after the source in which every
 * channel is the matrix-weighted sum of the source around the pixel, coordinates wrapping
 * round the edges, divided by the sum of the weights unless that is 0 or 1, rounded and
 * limited to 0..255. Null when the source cannot be locked, the result or scratch memory
 * cannot be made, n is even or below 1, or the picture is narrower or lower than n. The
 * source is not changed; the matrix stays the caller's. The fast form needs a 24-bit source;
 * other depths take the plain per-pixel form. path picks the vector width of the fast form
 * (KernelVectorPath() by default): every path gives the same bytes.
 */
#ifndef VORTICA_EMBOSS_H
#define VORTICA_EMBOSS_H

#include <stdint.h>

#include "effects/kernel_support.h"

HGLOBAL EmbossKernel(HGLOBAL image, uint32_t radius, int32_t depth, KernelForm form = KernelForm::Fast);
void FillEmbossMatrix(double *matrix, int32_t n, uint32_t radius);
HGLOBAL ConvolveSquare(HGLOBAL image, int32_t n, const double *matrix, KernelForm form = KernelForm::Fast,
                       VectorPath path = KernelVectorPath());

#endif /* VORTICA_EMBOSS_H */
