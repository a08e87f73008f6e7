// The host side of a build: records one task and copies its frames.
#include "apps/common/task_recorder.h"

#include <algorithm>
#include <cstring>

#include "host/host_requests.h"
#include "image/dib.h"

namespace {

// Answers a build's host calls and records the task they describe. TaskRecorderCallback finds its
// recorder through this pointer, lets Serve check and carry out the call, then logs it with its
// result. InitTaskRecorder comes first and BindTaskRecorder before the build; CreateTask or
// CreateTestTask must precede the images and the comment, and EndTask closes the task. Frames are
// either copied into the recorder or passed to its frame sink. ResetTaskRecorder frees the copies
// and makes room for another task.
TaskRecorder *boundRecorder = nullptr;

// A block that holds a whole PackedDib: 40-byte header, a depth we read, the colour table
// and every row inside the block.
bool IsWholePackedDib(HGLOBAL image) {
    const SIZE_T size = GlobalSize(image);
    // Checked before the header is read, so that reading its fields stays inside the block.
    if (size < sizeof(BITMAPINFOHEADER)) return false;
    const void *p = GlobalLock(image);
    if (!p) return false;
    const BITMAPINFOHEADER *h = DibHeader(p);
    bool whole = false;
    const int32_t bits = h->biBitCount;
    // The positive height also refuses top-down DIBs, which store it as a negative number.
    if (h->biSize == 40 && h->biWidth > 0 && h->biHeight > 0 &&
        (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32)) {
        const int32_t stride = DibStride(bits, h->biWidth);
        // Summed in 64 bits so that large sizes cannot wrap. A stride of 32, a height of 2 and no
        // colour table need 40 + 0 + 64 = 104 bytes; a larger block passes too.
        const uint64_t needed = 40 + 4ull * (uint64_t)DibColourTableEntries(bits) +
                                (uint64_t)stride * (uint64_t)h->biHeight;
        whole = stride > 0 && needed <= size;
    }
    GlobalUnlock(image);
    return whole;
}

intptr_t Serve(TaskRecorder *r, TaskRecord *task, uint32_t code, int64_t a, void *b, RecordedCall *call) {
    // Comes before the switch, so a call made to fail changes nothing in the task.
    if (code == r->failCode) return 0;
    switch (code) {
    case CreateTask:
    case CreateTestTask: {
        const auto *record = static_cast<const TaskRecord *>(b);
        // A second task is refused until ResetTaskRecorder clears createdBy.
        if (r->createdBy || !record || record->recordSize != TaskRecordSize || record->tag != RecordTag) return 0;
        r->createdBy = code;
        r->bits = record->bits;
        r->width = record->width;
        r->height = record->height;
        r->declaredFrames = record->frameCount;
        std::memcpy(r->palette, record->palette, sizeof r->palette);
        return 1;
    }
    case AddImage: {
        const auto *record = static_cast<const ImageRecord *>(b);
        if (!r->createdBy || r->ended || !task || !record || record->recordSize != ImageRecordSize ||
            record->tag != RecordTag)
            return 0;
        // Compared with the number of frames accepted so far: a value of 2 lets two frames in and
        // refuses every later one, since the count then stops growing.
        if (r->failAddImageAt >= 0 && (int64_t)r->frames.size() == r->failAddImageAt) return 0;
        if (!IsWholePackedDib(record->image)) return 0;
        RecordedFrame frame{record->image, record->chunkValue32, record->frameIndex, record->transparentIndex};
        if (r->frameSink.take) {
            // At this moment the recorder's list does not yet contain the frame being handed over.
            if (!r->frameSink.take(r->frameSink.context, r, &frame)) return 0;
            frame.image = nullptr;
        } else if (!(frame.image = DuplicateBlock(record->image))) {
            return 0;
        }
        // Reached only by a frame that was copied or taken, so the length of the list counts
        // accepted frames, as TaskRecorderComplete requires.
        r->frames.push_back(frame);
        return 1;
    }
    case AddComment:
        if (!r->createdBy || r->ended || !b) return 0;
        r->hasComment = 1;
        // Copies the text; a further comment replaces the earlier one.
        r->comment = static_cast<const char *>(b);
        call->text = r->comment;
        return 1;
    case EndTask:
        if (!r->createdBy || r->ended) return 0;
        r->ended = 1;
        r->endResult = a;
        return 1;
    // Unlike the task calls, this and Progress are served whether or not a task exists or has
    // ended.
    case StatusText:
        if (!b) return 0;
        call->text = static_cast<const char *>(b);
        if (r->sink.status) r->sink.status(r->sink.context, call->text.c_str());
        return 1;
    case Progress:
        call->b = (int64_t)(intptr_t)b;
        if (r->sink.progress) r->sink.progress(r->sink.context, a, call->b);
        return 1;
    case FileDialogSize:
        if (!b) return 0;
        std::memset(b, 0, 2 * sizeof(int32_t));
        return 1;
    case OpenAnimation: {
        if (!r->animation || !b) return 0;
        HGLOBAL copy = DuplicateBlock(r->animation);
        if (!copy) return 0;
        char *path = static_cast<OpenRequest *>(b)->path;
        std::memset(path, 0, OpenRequestPathSize);
        // The zeroed buffer and the size less one leave a terminating zero even when a long path
        // is cut.
        std::strncpy(path, r->animationPath.c_str(), OpenRequestPathSize - 1);
        return (intptr_t)copy;
    }
    default: /* ShowHelp, PickColour and unknown codes: nothing shown, nothing chosen */
        return 0;
    }
}

}  // namespace

void InitTaskRecorder(TaskRecorder *recorder, const TaskSink *sink) {
    recorder->sink = sink ? *sink : TaskSink{nullptr, nullptr, nullptr};
    recorder->frameSink = TaskFrameSink{nullptr, nullptr};
    recorder->animation = nullptr;
    recorder->animationPath.clear();
    recorder->failCode = 0;
    recorder->failAddImageAt = -1;
    // Dropped without being freed, so a recorder that still holds copies must go through
    // ResetTaskRecorder first.
    recorder->frames.clear();
    ResetTaskRecorder(recorder);
}

void ResetTaskRecorder(TaskRecorder *recorder) {
    for (RecordedFrame &frame : recorder->frames)
        if (frame.image) GlobalFree(frame.image);
    recorder->frames.clear();
    recorder->createdBy = 0;
    recorder->ended = 0;
    recorder->endResult = 0;
    recorder->bits = recorder->width = recorder->height = recorder->declaredFrames = 0;
    std::memset(recorder->palette, 0, sizeof recorder->palette);
    recorder->hasComment = 0;
    recorder->comment.clear();
    recorder->calls.clear();
}

void BindTaskRecorder(TaskRecorder *recorder, HostRecord *host, uint8_t hostFlags) {
    std::memset(host, 0, sizeof *host);
    host->recordSize = sizeof *host;
    // The version goes above the low byte: 16 becomes 0x1000.
    host->interfaceVersion = (uint32_t)MinimumHostInterfaceVersion << 8;
    host->HostCallback = TaskRecorderCallback;
    host->HostFlags = hostFlags;
    // Only the pointer is kept, so the recorder must outlive the calls made through host. A later
    // bind redirects hosts filled earlier as well.
    boundRecorder = recorder;
}

intptr_t TaskRecorderCallback(TaskRecord *task, uint32_t code, int64_t a, void *b) {
    TaskRecorder *r = boundRecorder;
    if (!r) return 0;
    RecordedCall call{code, a, 0, std::string(), 0};
    call.result = Serve(r, task, code, a, b, &call);
    // Logged after serving, because Serve fills in text and b. Refused calls are logged too, with
    // result 0.
    r->calls.push_back(call);
    return call.result;
}

int32_t TaskRecorderComplete(const TaskRecorder *recorder) {
    // The count must match exactly: with 3 declared frames, neither 2 nor 4 recorded ones make a
    // complete task.
    return recorder->createdBy && recorder->ended && recorder->endResult == 1 &&
           recorder->frames.size() == recorder->declaredFrames;
}
