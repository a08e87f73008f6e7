/* frame_list.h - the frames of one build.
 *
 * A FrameList is a movable block of FrameRecords, one after another, and a count. An empty
 * list has a null block and count 0. The images and masks belong to the list; FreeFrameList
 * (image/dib.h) releases them and the record block. Whoever changes a record copies it out
 * of the locked block, changes the copy and writes all 56 bytes back (ReadFrameRecord and
 * WriteFrameRecord do exactly that).
 */
#ifndef VORTICA_FRAME_LIST_H
#define VORTICA_FRAME_LIST_H

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

typedef struct FrameRecord {
    /* Handles in 8-byte slots, so 32-bit builds (WebAssembly) keep the 56-byte record. */
    union { HGLOBAL image; uint64_t imageSlot; }; /* 24-bit after loading and filtering; paletted after reduction */
    union { HGLOBAL unchangedMask; uint64_t unchangedMaskSlot; }; /* null until supercompression sets it */
    uint32_t chunkValue32;    /* the frame chunk's value at 32 (the frame delay for our hosts) */
    int32_t transparentIndex; /* -1 (none) until supercompression sets it */
    uint32_t chunkValue24;
    uint32_t chunkValue28;
    uint32_t chunkValue36;    /* the chunk's 16-bit value at 36, widened */
    uint8_t zero[20];
} FrameRecord;

static_assert(sizeof(FrameRecord) == 56, "FrameRecord is 56 bytes");
static_assert(offsetof(FrameRecord, unchangedMask) == 8, "FrameRecord layout");
static_assert(offsetof(FrameRecord, chunkValue32) == 16, "FrameRecord layout");
static_assert(offsetof(FrameRecord, transparentIndex) == 20, "FrameRecord layout");
static_assert(offsetof(FrameRecord, chunkValue24) == 24, "FrameRecord layout");
static_assert(offsetof(FrameRecord, chunkValue28) == 28, "FrameRecord layout");
static_assert(offsetof(FrameRecord, chunkValue36) == 32, "FrameRecord layout");

typedef struct FrameList {
    HGLOBAL records;
    int32_t count;
} FrameList;

/* Copies record index out of the list. 0 when the block is missing, cannot be locked or
 * index is outside the list. */
int32_t ReadFrameRecord(const FrameList *list, int32_t index, FrameRecord *out);

/* Writes all 56 bytes of record index back. 0 on the same failures. */
int32_t WriteFrameRecord(const FrameList *list, int32_t index, const FrameRecord *record);

#endif /* VORTICA_FRAME_LIST_H */
