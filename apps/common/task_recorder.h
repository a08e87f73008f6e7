/* task_recorder.h - the host side of a build, shared by our hosts.
 *
 * A TaskRecorder serves the HostCallback as a real host would: it receives one task (palette,
 * bits, largest size, frames in order with their chunkValue32 and transparentIndex, the
 * comment) and takes a copy of every frame during AddImage, since the build frees its images
 * afterwards. StatusText and Progress go to the recorder's sink. Every call is logged in
 * `calls` for hosts that want to check the order.
 *
 * The HostCallback has no context argument, so one recorder at a time is bound to the
 * callback: BindTaskRecorder fills a HostRecord whose HostCallback reaches that recorder.
 * The copies in `frames` belong to the recorder; ResetTaskRecorder frees them (call it before
 * the recorder goes away, or before a new build). The recorder checks what it is handed: a
 * record of the wrong size or tag, an AddImage without a task, or an image block that is not
 * a whole PackedDib is refused with 0, as is any call once the task has ended.
 *
 * A host that writes frames as they arrive sets `frameSink`: AddImage then hands the frame
 * (still the build's, valid only during the call) to frameSink.take instead of copying it,
 * and records it with a null image; take's 0 refuses the frame.
 *
 * Answers besides the build's codes: OpenAnimation returns a copy of `animation` (null when
 * none) and writes `animationPath` into the request; FileDialogSize reports 0 x 0; ShowHelp
 * and PickColour report that nothing was shown or chosen.
 */
#ifndef VORTICA_TASK_RECORDER_H
#define VORTICA_TASK_RECORDER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "host/task_records.h"
#include "host/host_interface.h"
#include "platform/platform.h"

typedef struct TaskSink {
    void *context;
    void (*status)(void *context, const char *text);                 /* may be null */
    void (*progress)(void *context, int64_t step, int64_t total);    /* may be null */
} TaskSink;

typedef struct RecordedFrame {
    HGLOBAL image;             /* the host's copy of the frame (null when a frame sink took it) */
    uint32_t chunkValue32;
    uint32_t frameIndex;
    int32_t transparentIndex;
} RecordedFrame;

struct TaskRecorder;

typedef struct TaskFrameSink {
    void *context;
    /* 1 when the frame was taken; recorder holds the task it belongs to. */
    int32_t (*take)(void *context, const struct TaskRecorder *recorder, const RecordedFrame *frame);
} TaskFrameSink;

typedef struct RecordedCall {
    uint32_t code;
    int64_t a;
    int64_t b;                 /* Progress: the total; other codes 0 */
    std::string text;          /* StatusText and AddComment */
    intptr_t result;
} RecordedCall;

typedef struct TaskRecorder {
    TaskSink sink;
    TaskFrameSink frameSink;   /* take null: frames are copied into `frames` */
    /* What the host holds to open (OpenAnimation); not owned. */
    HGLOBAL animation;
    std::string animationPath;
    /* Test hooks: the call of this code fails; AddImage fails at this frame index (-1 never). */
    uint32_t failCode;
    int32_t failAddImageAt;

    /* The task: 0 before CreateTask, else the code that created it (CreateTask or CreateTestTask). */
    uint32_t createdBy;
    int32_t ended;             /* EndTask was called */
    int64_t endResult;         /* its argument: 1 complete, 0 abandoned */
    uint32_t bits, width, height, declaredFrames;
    RgbPalette palette;
    std::vector<RecordedFrame> frames;
    int32_t hasComment;
    std::string comment;
    std::vector<RecordedCall> calls;
} TaskRecorder;

/* An empty recorder with the given sink (null for none). */
void InitTaskRecorder(TaskRecorder *recorder, const TaskSink *sink);

/* Frees the frame copies and forgets the task and the call log; keeps sinks, animation and
 * hooks. */
void ResetTaskRecorder(TaskRecorder *recorder);

/* Fills host (interface version 16, the callback, flags) and makes recorder the one the
 * callback serves. */
void BindTaskRecorder(TaskRecorder *recorder, HostRecord *host, uint8_t hostFlags);

/* The HostCallback that serves the bound recorder; 0 for every call while none is bound. */
intptr_t TaskRecorderCallback(TaskRecord *task, uint32_t code, int64_t a, void *b);

/* 1 when the task was created, every declared frame arrived and EndTask said complete. */
int32_t TaskRecorderComplete(const TaskRecorder *recorder);

#endif /* VORTICA_TASK_RECORDER_H */
