/* animation_writer.h - building AnimationObjects, as our hosts hand them to the plug-in.
 *
 * CreateAnimationObject lays out the header, one frame chunk per image (bitmap copied byte for
 * byte from each PackedDib, which must be valid) and the end chunk. The global palette is
 * written when paletteCount > 0 (flag 4), the background when hasBackground (flag 16). Width
 * and height of the header are those of the first frame unless given. Returns a new movable
 * block, or null when a frame cannot be locked or the block cannot be allocated.
 */
#ifndef VORTICA_ANIMATION_WRITER_H
#define VORTICA_ANIMATION_WRITER_H

#include <stdint.h>

#include "image/dib.h"

typedef struct AnimationFrameSource {
    HGLOBAL image;
    uint32_t value24, value28, value32, value36;
} AnimationFrameSource;

typedef struct AnimationHeaderSource {
    uint32_t width, height;     /* 0: the first frame's */
    const RgbTriple *palette;   /* global palette, or null */
    int32_t paletteCount;       /* 0..256 */
    int32_t hasBackground;
    COLORREF background;
} AnimationHeaderSource;

HGLOBAL CreateAnimationObject(const AnimationHeaderSource *header, const AnimationFrameSource *frames,
                              int32_t frameCount);

#endif /* VORTICA_ANIMATION_WRITER_H */
