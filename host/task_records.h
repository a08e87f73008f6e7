/* task_records.h - the records a build hands to the host.
 *
 * TaskRecord goes with CreateTask or CreateTestTask and is the task argument of every later
 * call of the build; ImageRecord goes with each AddImage. Both belong to the build; the host
 * may read them only during the call that receives them. Every field not named is zero.
 */
#ifndef VORTICA_TASK_RECORDS_H
#define VORTICA_TASK_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "image/dib.h"
#include "platform/platform.h"

enum { TaskRecordSize = 1080, ImageRecordSize = 112 };

typedef struct TaskRecord {
    uint32_t recordSize;      /* 1080 */
    uint32_t tag;             /* RecordTag */
    union { void *mainWindow; uint64_t mainWindowSlot; }; /* 8 bytes on every target */
    uint32_t zero16;
    uint32_t bits;            /* bits of the palette */
    uint32_t width;           /* largest frame width */
    uint32_t height;          /* largest frame height */
    RgbPalette palette;
    uint32_t zero800;
    uint32_t frameCount;
    uint8_t zero808[272];
} TaskRecord;

static_assert(sizeof(TaskRecord) == TaskRecordSize, "TaskRecord is 1080 bytes");
static_assert(offsetof(TaskRecord, mainWindow) == 8, "TaskRecord layout");
static_assert(offsetof(TaskRecord, bits) == 20, "TaskRecord layout");
static_assert(offsetof(TaskRecord, width) == 24, "TaskRecord layout");
static_assert(offsetof(TaskRecord, height) == 28, "TaskRecord layout");
static_assert(offsetof(TaskRecord, palette) == 32, "TaskRecord layout");
static_assert(offsetof(TaskRecord, zero800) == 800, "TaskRecord layout");
static_assert(offsetof(TaskRecord, frameCount) == 804, "TaskRecord layout");
static_assert(offsetof(TaskRecord, zero808) == 808, "TaskRecord layout");

typedef struct ImageRecord {
    uint32_t recordSize;      /* 112 */
    uint32_t tag;             /* RecordTag */
    union { HGLOBAL image; uint64_t imageSlot; }; /* the frame's PackedDib; the build frees it after the call */
    uint8_t zero16[16];
    uint32_t chunkValue32;
    uint32_t frameIndex;      /* from 0 */
    int32_t transparentIndex; /* -1 for none */
    uint8_t zero44[68];
} ImageRecord;

static_assert(sizeof(ImageRecord) == ImageRecordSize, "ImageRecord is 112 bytes");
static_assert(offsetof(ImageRecord, image) == 8, "ImageRecord layout");
static_assert(offsetof(ImageRecord, chunkValue32) == 32, "ImageRecord layout");
static_assert(offsetof(ImageRecord, frameIndex) == 36, "ImageRecord layout");
static_assert(offsetof(ImageRecord, transparentIndex) == 40, "ImageRecord layout");
static_assert(offsetof(ImageRecord, zero44) == 44, "ImageRecord layout");

#endif /* VORTICA_TASK_RECORDS_H */
