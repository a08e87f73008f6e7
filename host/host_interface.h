/* host_interface.h - the record and the callback through which the host serves the plug-in.
 *
 * The host owns the HostRecord and everything its callback returns, except the animation
 * block of OpenAnimation, which becomes the plug-in's. Every call goes through
 * HostCallback(task, code, a, b); a null (0) result means failure. task is null or the
 * TaskRecord of the build in progress. Records passed in b live only for the call.
 *
 * Calling order of one build: Progress and StatusText calls, then CreateTask or
 * CreateTestTask, one AddImage per frame in frame order, AddComment when asked for, and
 * EndTask with 1. A failed AddImage ends the sequence with EndTask 0; a failed CreateTask
 * ends it with no further call.
 */
#ifndef VORTICA_HOST_INTERFACE_H
#define VORTICA_HOST_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

struct TaskRecord;

typedef intptr_t (*HostCallbackFn)(struct TaskRecord *task, uint32_t code, int64_t a, void *b);

enum HostCallbackCode : uint32_t {
    CreateTask = 1,       /* b: TaskRecord; nonzero: a file object is ready for frames */
    AddImage = 2,         /* task; b: ImageRecord; nonzero: the host took a copy */
    AddComment = 3,       /* task; b: zero-terminated text */
    EndTask = 4,          /* task; a: 1 complete, 0 abandoned */
    CreateTestTask = 5,   /* as CreateTask, for a build started by Test */
    ShowHelp = 9,         /* b: document name; nonzero: shown */
    StatusText = 10,      /* b: zero-terminated text */
    PickColour = 11,      /* b: ColourRequest; nonzero: the colour field holds the choice */
    Progress = 13,        /* a: step, b: total; step 0 of total 0 between stages */
    OpenAnimation = 16,   /* b: OpenRequest; result: a movable AnimationObject block or null */
    FileDialogSize = 21,  /* b: two int32 (width, height) that the host fills */
};

/* Host flag bits (HostRecord.HostFlags). */
enum : uint8_t {
    HostAllowsSupercompression = 1u << 0,
    HostAllowsTrueColour = 1u << 1,
};

/* The lowest interface version (the byte at offset 5) the plug-in runs with. */
enum { MinimumHostInterfaceVersion = 16 };

/* The tag that follows the size in every record the plug-in passes to the host. */
enum { RecordTag = 0x1000 };

typedef struct HostRecord {
    uint32_t recordSize;        /* 0: not read */
    uint32_t interfaceVersion;  /* 4: bits 8..15 (the byte at offset 5) are the version */
    uint32_t ButtonLook;        /* 8: 0 plain push buttons, else a self-painted style */
    uint32_t reserved12;
    /* Pointer fields sit in 8-byte slots, so 32-bit builds (WebAssembly) keep the layout. */
    union { HostCallbackFn HostCallback; uint64_t HostCallbackSlot; }; /* 16: never null */
    union { void *reserved24; uint64_t reserved24Slot; };
    uint8_t HostFlags;          /* 32: HostAllowsSupercompression, HostAllowsTrueColour */
    uint8_t reserved33[7];
} HostRecord;

static_assert(offsetof(HostRecord, interfaceVersion) == 4, "HostRecord layout");
static_assert(offsetof(HostRecord, ButtonLook) == 8, "HostRecord layout");
static_assert(offsetof(HostRecord, HostCallback) == 16, "HostRecord layout");
static_assert(offsetof(HostRecord, HostFlags) == 32, "HostRecord layout");
static_assert(sizeof(HostRecord) == 40, "HostRecord layout");
static_assert(sizeof(void *) <= 8, "the host interface keeps pointers in 8-byte slots");

/* The interface version byte at offset 5. */
static inline uint32_t HostInterfaceVersion(const HostRecord *host) {
    return (host->interfaceVersion >> 8) & 0xFFu;
}

#endif /* VORTICA_HOST_INTERFACE_H */
