/* animation.h - the host's in-memory animation and the loaders that turn it into images.
 *
 * An AnimationObject is one movable block, little-endian: the "oMNA" header (first-chunk
 * offset at 4, flags at 12, frame count at 16, background COLORREF at 20, width and height
 * at 24 and 28, a global palette at 36 when flag 4 is set), then one "eMNA" chunk per frame
 * (bitmap offset at 4, bitmap size at 16, frame values at 24, 28, 32 and the 16-bit one at
 * 36), then the "xMNA" end chunk. A frame's bitmap is a 40-byte BITMAPINFOHEADER, a colour
 * table of exactly 2^bits entries at 8 bits or fewer, and bottom-up rows.
 *
 * Every offset, size, header field, colour table and pixel run is checked against the block
 * before it is read: a block that lies about any of them fails the validity test and the
 * loaders. A valid block holds its whole header: the fields to offset 36 and, with flag 4,
 * the 16-bit colour count at 36 and every 3-byte entry (red, green, blue) it counts. Code
 * outside this file reads the header only through ReadAnimationHeader and the frame chunks
 * only through ForEachAnimationFrame. Widths and heights must be positive, bit counts 1, 4,
 * 8, 24 or 32, and the pixel data must fit in int32.
 *
 * The loaders read SourceAnimation, the current source animation; its owner (the main window
 * or a host of ours) sets it and frees it. Each call locks it once and unlocks it before
 * returning. All images made here are 24-bit PackedDibs that belong to the caller.
 */
#ifndef VORTICA_ANIMATION_H
#define VORTICA_ANIMATION_H

#include <stdint.h>

#include "host/frame_list.h"
#include "image/dib.h"
#include "platform/platform.h"

enum : uint32_t {
    AnimationMagic = 0x414E4D6Fu, /* "oMNA" */
    FrameChunkMagic = 0x414E4D65u, /* "eMNA" */
    EndChunkMagic = 0x414E4D78u,  /* "xMNA" */
    AnimationHasPalette = 4u,     /* header flag: global palette at 36 */
    AnimationHasBackground = 16u, /* header flag: background colour at 20 is valid */
};

/* A frame chunk's header holds its fields up to offset 38; our hosts write 40 bytes. */
enum { FrameChunkMinimumHeader = 38, FrameChunkHeaderSize = 40 };

/* The header fields of an animation block. */
typedef struct AnimationHeader {
    uint32_t firstChunk;   /* offset 4 */
    uint32_t flags;        /* 12 */
    uint32_t frameCount;   /* 16 */
    COLORREF background;   /* 20, meaningful with flag 16 */
    uint32_t width, height; /* 24, 28 */
    uint32_t value32;      /* 32 */
    int32_t paletteCount;  /* 36 with flag 4 (as stored, up to 65535), else 0 */
    RgbTriple palette[256]; /* the first min(paletteCount, 256) entries */
} AnimationHeader;

/* The header of an animation block into *header: 1 when the block starts with the magic and
 * holds the whole header, else 0 (and *header zeroed). */
int32_t ReadAnimationHeader(HGLOBAL block, AnimationHeader *header);

/* One frame chunk as the loaders check it: offsets from the start of the block. */
typedef struct AnimationFrameChunk {
    uint64_t chunk;          /* the chunk */
    uint64_t bitmap;         /* its BITMAPINFOHEADER */
    uint64_t next;           /* the following chunk */
    uint32_t bitmapSize;     /* header, colour table and pixels lie within it */
    BITMAPINFOHEADER header; /* a copy of the bitmap's header */
    uint32_t value24, value28, value32, value36;
} AnimationFrameChunk;

/* Calls visit for each frame chunk of the block in order, while it returns non-zero, up to
 * the counted frames, the end chunk or the first chunk that fails the loaders' checks. The
 * block stays locked meanwhile. 0 when the header cannot be read, else 1. */
int32_t ForEachAnimationFrame(HGLOBAL block, int32_t (*visit)(void *context, const AnimationFrameChunk *frame),
                              void *context);

/* Sets value 32 of every frame chunk that ForEachAnimationFrame visits (the frame delay for
 * our hosts). 0 when the header cannot be read or the block cannot be locked, else 1. */
int32_t SetAnimationFrameDelays(HGLOBAL block, uint32_t delay);

/* The current source animation, or null. */
extern HGLOBAL SourceAnimation;

/* 1 when the block is an animation the loaders can read in full, else 0. */
int32_t IsValidAnimation(HGLOBAL block);

/* The first frame of SourceAnimation as a new 24-bit image, or null. */
HGLOBAL LoadPreviewFrame(void);

/* Appends every frame of SourceAnimation to the list. 1 on success (also when an end chunk
 * comes before the counted frames), 0 on failure; frames appended before a failure stay in
 * the list, which the caller frees in every case. */
int32_t LoadFrameList(FrameList *list);

/* A new 24-bit copy of any PackedDib (1 bit: 1 white, 0 black; 2..8 bits through the colour
 * table; above that the low 24 bits of the value). Null on failure. */
HGLOBAL ToTrueColour(HGLOBAL dib);

/* The header's background colour into *colour when flag 16 is set; 1 then, else 0. */
int32_t AnimationBackgroundColour(HGLOBAL block, COLORREF *colour);

#endif /* VORTICA_ANIMATION_H */
