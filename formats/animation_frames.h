/* animation_frames.h - the frames of an AnimationObject as our hosts take them from a file:
 * with their opacity, or composed onto a background (animation_frames.cpp).
 *
 * None of these takes ownership of the animation it is given; each block it returns is new
 * and belongs to the caller.
 */
#ifndef VORTICA_ANIMATION_FRAMES_H
#define VORTICA_ANIMATION_FRAMES_H

#include <stdint.h>

#include <vector>

#include "host/animation.h"
#include "host/frame_list.h"
#include "image/dib.h"
#include "platform/platform.h"

/* A copy of an animation with every 32-bit frame composed onto background, as 24-bit frames;
 * other frames, header, chunk values and loop count are kept. Null when memory runs out. */
HGLOBAL ComposeOntoBackground(HGLOBAL animation, COLORREF background);

/* A 32-bit pixel (opacity in the top byte) composed onto background, rounded: a COLORREF. */
uint32_t ComposePixel(uint32_t pixel, COLORREF background);

/* Whether any frame of the animation is 32-bit (carries opacity). */
bool AnimationHasOpacity(HGLOBAL animation);

/* A frame list of count zeroed records (images null), or an empty list and 0 when count is
 * 0 or memory runs out. */
int32_t AllocateFrameList(FrameList *list, int32_t count);

/* The frames of an animation as LoadFrameList gives them (24-bit), except that 32-bit frames
 * keep their opacity: copied as they are stored; and that a paletted frame after the first
 * whose chunk keeps a transparent index (index + 1 in its value at 36, as our .anm files
 * store a build's frames) shows the frame before it wherever it holds that index, as the GIF
 * of the same build shows it. Appended to list; 0 on failure (the caller frees the list in
 * every case). */
int32_t FrameListKeepingOpacity(HGLOBAL animation, FrameList *list);

/* For writing the frames again as a GIF, without making them 24-bit first: when every frame
 * is stored at 8 bits and none after the first keeps a transparent index, each frame as an
 * 8-bit one whose table holds the colours it shows, each once, in the order they first show
 * (top row first; (*entries)[i] of them): the indexes a 24-bit frame of the same picture is
 * written with, into list, an empty one (records as LoadFrameList makes them). 0 when a frame
 * is otherwise or memory runs out (the caller frees the list in every case). */
int32_t PalettedFramesInOrder(HGLOBAL animation, FrameList *list, std::vector<int32_t> *entries);

/* One frame chunk of a locked animation, as the loaders check it; its bitmap may lie at any
 * byte offset, so its header is read from the copy, never through the pointer. */
typedef struct FrameChunk {
    const void *bitmap;
    AnimationFrameChunk stored;
} FrameChunk;

/* The frame chunks of a locked animation (p its first byte), in order, as far as they pass
 * the loaders' checks (ForEachAnimationFrame). The pointers live while the block is locked. */
std::vector<FrameChunk> FrameChunks(HGLOBAL animation, const uint8_t *p);

#endif /* VORTICA_ANIMATION_FRAMES_H */
