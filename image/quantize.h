/* quantize.h - one adaptive palette for all frames of a build.
 *
 * QuantizeFrames(count, palette, frames) -> Ok, or why it failed.
 *   *count is the requested number of colours (1..256; 0 or above 256 is taken as 256) and
 *   is replaced on success by the number of colours made (never more than requested).
 *   The frames are the images of the list's records, 24-bit PackedDibs; they are read, not
 *   changed. If all frames together use no more colours than requested, the palette is
 *   those colours in order of first appearance (top row of the first frame first);
 *   otherwise an octree over all pixels gives the colours. The frames are read side by side
 *   on the workers (platform/workers.h); the result is the same for every worker count. palette (256 triples) receives
 *   them in entries 0..count-1, the rest zero. An empty list or frames without pixels
 *   succeed with 0 colours. Failure (OutOfMemory: a node-pool block cannot be allocated, a
 *   record or image cannot be locked; BadInput: a frame is not 24-bit) frees everything the
 *   call made; the palette is then undefined and *count unchanged.
 */
#ifndef VORTICA_QUANTIZE_H
#define VORTICA_QUANTIZE_H

#include <stdint.h>

#include "host/frame_list.h"
#include "image/dib.h"
#include "platform/result.h"

Result QuantizeFrames(uint32_t *count, RgbTriple *palette, const FrameList *frames);

/* Test and benchmark hook: 1 makes the octree walk its whole tree for every threshold, the
 * reference for the walk that skips subtrees with nothing to prune. */
extern int QuantizePlainReduction;

/* Test and benchmark hook: 1 makes the colours be counted and classified frame after frame,
 * pixel after pixel, on the calling thread, the reference for the frames taken side by side
 * (workers' sums joined in frame order), which give the very same palette. */
extern int QuantizeInOrder;

#endif /* VORTICA_QUANTIZE_H */
