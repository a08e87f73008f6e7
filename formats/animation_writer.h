/* animation_writer.h - building AnimationObjects, as our hosts hand them to the plug-in.
 *
 * CreateAnimationObject lays out the header, one frame chunk per image (bitmap copied byte for
 * byte from each PackedDib, which must be valid) and the end chunk. The global palette is
 * written when paletteCount > 0 (flag 4), the background when hasBackground (flag 16). Width
 * and height of the header are those of the first frame unless given. Returns a new movable
 * block, or null when a frame cannot be locked or the block cannot be allocated.
 *
 * An AnimationStream writes the same layout piece by piece to a sink, so that a host can write
 * frames as they arrive and never hold them all: BeginAnimationStream writes the header for
 * frameCount frames (firstImage gives the width and height the header leaves at 0; value32
 * goes into header field 32, which the plug-in does not read),
 * AppendAnimationFrame one chunk, EndAnimationStream the end chunk. Each returns 0 when the
 * sink fails, an image cannot be locked or is shorter than its 40-byte header, a frame comes
 * beyond the count, or the object would pass 2^31 - 1 bytes; EndAnimationStream also when
 * fewer frames came than counted. After a 0 the stream stays failed.
 */
#ifndef VORTICA_ANIMATION_WRITER_H
#define VORTICA_ANIMATION_WRITER_H

#include <stddef.h>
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

typedef struct AnimationSink {
    void *context;
    int32_t (*write)(void *context, const void *bytes, size_t count); /* 1 when all were written */
} AnimationSink;

typedef struct AnimationStream {
    AnimationSink sink;
    uint64_t written;
    int32_t frameCount, appended;
    int32_t failed;
} AnimationStream;

int32_t BeginAnimationStream(AnimationStream *stream, const AnimationSink *sink, const AnimationHeaderSource *header,
                             int32_t frameCount, HGLOBAL firstImage, uint32_t value32);
int32_t AppendAnimationFrame(AnimationStream *stream, const AnimationFrameSource *frame);
int32_t EndAnimationStream(AnimationStream *stream);

#endif /* VORTICA_ANIMATION_WRITER_H */
