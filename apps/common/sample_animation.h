/* sample_animation.h - the built-in sample animation of our hosts.
 *
 * Drawn by our own code, in whole numbers only, so that every platform draws the same bytes:
 * a smooth diagonal gradient, a static checkerboard and a strip of flat colours (hard edges,
 * flat areas, and pixels that stay unchanged from frame to frame), a shaded disc bouncing
 * across the picture and a bar sweeping over it (motion). Every frame is a 24-bit image; the
 * frame delay, in hundredths of a second, is in chunkValue32. No global palette; the
 * background colour (flag 16) is mid grey.
 *
 * CreateSampleAnimation returns a new AnimationObject block that belongs to the caller, or
 * null when width or height is below 16, frames below 1, or memory runs out.
 */
#ifndef VORTICA_SAMPLE_ANIMATION_H
#define VORTICA_SAMPLE_ANIMATION_H

#include <stdint.h>

#include "platform/platform.h"

enum { SampleWidth = 320, SampleHeight = 240, SampleFrames = 32, SampleDelay = 6 };

HGLOBAL CreateSampleAnimation(int32_t width, int32_t height, int32_t frames);

/* Frame index of the sample, drawn as a new 24-bit image; null on failure. */
HGLOBAL DrawSampleFrame(int32_t width, int32_t height, int32_t index, int32_t frames);

#endif /* VORTICA_SAMPLE_ANIMATION_H */
